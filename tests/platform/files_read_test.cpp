// Reading files on fixture drives and host files through the file services.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/fake.h"
#include "platform/files.h"
#include "platform/files_support.h"
#include "support/fixtures.h"

namespace {

using namespace filetest;

// Takes two hex digits for each byte; an odd digit at the end is ignored. The listing carries
// paths this way so that bytes outside ASCII pass through a text line unchanged.
std::vector<uint8_t> unhex(const std::string& h) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

std::string text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(DriveFileRead, EveryFixtureFileMatchesItsContent) {
    REQUIRE_IMAGE(img, "floppy144.img");
    std::string dir = fixtures::dir();
    std::string tmp = makeTempDir();
    std::string listing;
    // The script prints one tab-separated line for each file and leaves the expected contents in
    // tmp as numbered .bin files, which the loop below compares with what the file services read.
    int st = fixtures::run("python3 " + quote(std::string(TORV_SOURCE_DIR) + "/tests/platform/manifest_files.py") + " " +
                               quote(dir + "/MANIFEST.json") + " " + quote(tmp) +
                               " floppy144.img floppy720.img fat16-32m.img fat16-1fat.img fat16-big-sector.img"
                               " hdd-mbr.img sjis-5c.img lost-chain.img",
                           &listing);
    ASSERT_EQ(st, 0) << listing;
    std::istringstream lines(listing);
    std::string line, mounted;
    plat::FakeScope scope;
    int files = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string image, offset, pathHex, index, size;
        std::getline(fields, image, '\t');
        std::getline(fields, offset, '\t');
        std::getline(fields, pathHex, '\t');
        std::getline(fields, index, '\t');
        std::getline(fields, size, '\t');
        // An image is mounted only when the name changes. The old drive is cleared first so that
        // the new one becomes drive 0 again, which the "A:" paths rely on.
        if (image != mounted) {
            scope.fake.drives.clear();
            ASSERT_EQ(mountImage(scope.fake, dir + "/" + image, std::stoul(offset)), 0);
            ASSERT_TRUE(scope.fake.drives[0].valid) << image;
            mounted = image;
        }
        std::vector<uint8_t> path = unhex(pathHex);
        std::string full = "A:" + std::string(path.begin(), path.end());
        std::vector<uint8_t> got;
        EXPECT_TRUE(readThrough(full, got)) << image << " " << full;
        std::vector<uint8_t> want = readHostFile(tmp + "/" + index + ".bin");
        EXPECT_EQ(got.size(), std::stoul(size)) << image << " " << full;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files byte by byte.
        EXPECT_TRUE(got == want) << image << " " << full;
        ++files;
    }
    // Guards against a listing that is empty or too short, with which the loop would pass having
    // compared little or nothing.
    EXPECT_GT(files, 100);
    removeDir(tmp);
}

TEST(DriveFileRead, PathForms) {
    REQUIRE_IMAGE(img, "floppy144.img");
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    struct Case {
        const char* path;
        const char* starts;  // nullptr: must not open
    } cases[] = {
        {"A:\\DOC\\INDEX.TXT", "DOC index"},
        {"a:\\doc\\index.txt", "DOC index"},
        {"A:/DOC/INDEX.TXT", "DOC index"},
        {"A:README.TXT", "FLOPPY144 fixture"},
        {"A:\\DOC\\SUB\\..\\INDEX.TXT", "DOC index"},
        {"A:\\..\\README.TXT", "FLOPPY144 fixture"},
        {"A:\\.\\DOC\\.\\SUB\\NOTES.TXT", "Notes two levels"},
        {"A:\\HIDDEN.SYS", "This file is hidden"},
        {"A:\\READONLY.TXT", "This file is read-only"},
        {"A:\\NOSUCH.TXT", nullptr},
        {"A:\\DOC", nullptr},               // a directory is no file
        {"A:\\FLOPPY144", nullptr},         // nor is the volume label
        {"A:\\DELETED.TXT", nullptr},       // a deleted record
        {"A:\\README.TXT\\X", nullptr},     // a file is no directory
        {"A:\\DOC\\", nullptr},
        {"A:", nullptr},
        {"B:\\README.TXT", nullptr},        // not mounted: an invalid drive
        {"Q:README.TXT", nullptr},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> got;
        bool ok = readThrough(c.path, got);
        // Opening has to succeed exactly for the rows that name a beginning. Letter case, either
        // slash and a missing slash after the colon make no difference.
        EXPECT_EQ(ok, c.starts != nullptr) << c.path;
        if (ok && c.starts) {
            // rfind with position 0 looks only at the start, so this is a test for a prefix.
            EXPECT_EQ(text(got).rfind(c.starts, 0), 0u) << c.path;
        }
    }
}

TEST(DriveFileRead, TextModeTellSeekAndLines) {
    REQUIRE_IMAGE(img, "floppy144.img");
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    plat::File* f = plat::fileOpen("A:\\DOC\\INDEX.TXT", "r");
    ASSERT_NE(f, nullptr);
    char line[80];
    ASSERT_NE(plat::fileGets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "DOC index\n");
    // The line has ten characters in memory, but in the file it ends in CR LF: 9 + 2 = 11 bytes.
    EXPECT_EQ(plat::fileTell(f), 11);  // positions count the bytes in the file
    // A size of 5 leaves room for four characters and the terminating zero, so the line is cut in
    // the middle.
    ASSERT_NE(plat::fileGets(line, 5, f), nullptr);
    EXPECT_STREQ(line, "CHAP");
    // Going back to 11 must also discard what was read ahead; the next character is the 'C' of
    // CHAP again.
    EXPECT_EQ(plat::fileSeek(f, 11, 0), 0);
    EXPECT_EQ(plat::fileGetc(f), 'C');
    std::string rest;
    int c;
    while ((c = plat::fileGetc(f)) >= 0) rest += static_cast<char>(c);
    EXPECT_EQ(rest, "HAPTER1.TXT\nCHAPTER2.TXT\nSUB\n");
    EXPECT_TRUE(plat::fileEof(f));
    EXPECT_FALSE(plat::fileError(f));
    EXPECT_EQ(plat::fileGets(line, sizeof line, f), nullptr);
    // Four bytes before the end of "SUB\r\n" is the 'U'. The seek also has to clear the
    // end-of-file state that the loop above left.
    EXPECT_EQ(plat::fileSeek(f, -4, 2), 0);
    EXPECT_FALSE(plat::fileEof(f));
    EXPECT_EQ(plat::fileGetc(f), 'U');
    // The position is 41 here, so moving back by 100 would fall before the start and is refused.
    EXPECT_EQ(plat::fileSeek(f, -100, 1), -1);
    EXPECT_EQ(plat::fileWrite(f, "x", 1), 0u);  // opened for reading only
    EXPECT_TRUE(plat::fileError(f));
    EXPECT_EQ(plat::fileClose(f), 0);
    // Binary mode keeps the carriage returns.
    std::vector<uint8_t> raw;
    ASSERT_TRUE(readThrough("A:\\HELLO.TXT", raw, "rb"));
    EXPECT_EQ(text(raw), "Hello, world!\r\n");
    ASSERT_TRUE(readThrough("A:\\HELLO.TXT", raw, "rt"));
    EXPECT_EQ(text(raw), "Hello, world!\n");
}

TEST(DriveFileRead, UnreadableSectorsFailWhatNeedsThem) {
    REQUIRE_IMAGE(img, "floppy144.img");
    plat::FakeScope scope;
    auto& f = scope.fake;
    mountImage(f, img);
    // CHAPTER2.TXT: clusters 10-14, sectors 41-45 (first data sector 33).
    f.drives[0].badSectors = {43};
    std::vector<uint8_t> got;
    // Opening needs only the directory and succeeds; the bad sector shows when the data is read.
    plat::File* file = plat::fileOpen("A:\\DOC\\CHAPTER2.TXT", "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> buf(4096);
    size_t n = plat::fileRead(file, buf.data(), buf.size());
    // Cluster 10 is sector 33 + 10 - 2 = 41, so sectors 41 and 42 are delivered before 43 fails: 2
    // * 512 bytes. A short count alone could mean end of file, which is why the error flag is
    // checked as well.
    EXPECT_EQ(n, 1024u);  // the two sectors before the bad one
    EXPECT_TRUE(plat::fileError(file));
    plat::fileClose(file);
    // The root directory's first sector holds README.TXT's record.
    f.drives[0].badSectors = {19};
    EXPECT_FALSE(readThrough("A:\\README.TXT", got));
    // The DOC directory's first cluster (5 = sector 36).
    f.drives[0].badSectors = {36};
    EXPECT_FALSE(readThrough("A:\\DOC\\INDEX.TXT", got));
    // The bad sector belongs to the DOC directory, so a file in the root is still readable.
    EXPECT_TRUE(readThrough("A:\\HELLO.TXT", got));
}

TEST(DriveFileRead, LoopedChainEndsInAnError) {
    REQUIRE_IMAGE(img, "corrupt-loop.img");
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    std::vector<uint8_t> got;
    EXPECT_FALSE(readThrough("A:\\BIGFILE.BIN", got));
    // The bytes read before the error are kept even though the read as a whole reports failure.
    EXPECT_EQ(got.size(), 3u * 512);  // the three clusters before the loop
    // Writing on such a chain would reach other files' clusters.
    EXPECT_EQ(plat::fileOpen("A:\\BIGFILE.BIN", "r+b"), nullptr);
    EXPECT_EQ(plat::fileOpen("A:\\BIGFILE.BIN", "ab"), nullptr);
}

TEST(DriveFileRead, DosThreeParameterBlock) {
    REQUIRE_IMAGE(img, "fat16-32m.img");
    plat::FakeScope scope;
    // The version is set before mounting, so every later call in this test runs as under DOS 3.
    scope.fake.dosVersion = 3;
    mountImage(scope.fake, img);
    std::vector<uint8_t> got;
    ASSERT_TRUE(readThrough("A:\\README.TXT", got));
    EXPECT_EQ(text(got).rfind("FAT16-32M fixture", 0), 0u) << text(got);
}

// ---- Host files ---------------------------------------------------------

TEST(HostFileRead, PathsAreConvertedForTheHost) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.files["dir/\xE8\xA1\xA8.txt"].data = {'o', 'k', '\r', '\n'};  // dir/表.txt in UTF-8
    std::vector<uint8_t> got;
    // The backslash after dir is a separator and becomes a slash, but the 0x5C inside the
    // character must not. Replacing every 0x5C would break the name before its conversion to
    // UTF-8.
    ASSERT_TRUE(readThrough("dir\\\x95\x5C.txt", got, "rb"));  // 表 with its 0x5C trail byte
    EXPECT_EQ(text(got), "ok\r\n");
    ASSERT_TRUE(readThrough("dir/\x95\x5C.txt", got, "r"));
    EXPECT_EQ(text(got), "ok\n");
    EXPECT_FALSE(readThrough("dir\\missing.txt", got));
    EXPECT_EQ(plat::fileOpen("dir/\x95\x5C.txt", "x"), nullptr);  // not a mode
}

}  // namespace
