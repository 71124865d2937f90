// Writing files on fixture drives, checked with mtools and fsck.fat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "platform/fake.h"
#include "platform/files.h"
#include "platform/files_support.h"
#include "support/fixtures.h"
#include "support/testvolume.h"

namespace {

using namespace filetest;

// Turns bytes into a string so that contents can be compared with literals and searched.
std::string text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Writes data in uneven pieces (partial sectors, sector and cluster edges).
size_t writePieces(plat::File* f, const std::vector<uint8_t>& data) {
    // The running offsets are 1, 511, 513, 1213, 5309, 5642 and 38410, after which the sizes
    // repeat. The third piece therefore crosses the first 512-byte sector edge with one byte on
    // either side.
    static const size_t pieces[] = {1, 510, 2, 700, 4096, 333, 32768};
    size_t done = 0, k = 0;
    while (done < data.size()) {
        // The last piece is cut to what remains: for 7000 bytes the seventh write asks for 7000 -
        // 5642 = 1358 instead of 32768.
        size_t n = std::min(pieces[k++ % 7], data.size() - done);
        size_t w = plat::fileWrite(f, data.data() + done, n);
        done += w;
        // A short write ends the loop, but its bytes are already counted, so the result is the
        // exact number the file accepted. The full-disk test relies on this.
        if (w < n) break;
    }
    return done;
}

// The test's scratch space: images written back from the fake drives.
struct Scratch {
    std::string dir = makeTempDir();
    // Cleaning up in the destructor also covers tests that an ASSERT leaves early.
    ~Scratch() { removeDir(dir); }
    // The tools work on host files, so the drive's current bytes are written out and the path is
    // returned for them. Later changes to the drive do not reach a saved image.
    std::string save(const plat::FakePlatform& f, int drive, const std::string& name) {
        std::string p = dir + "/" + name;
        writeHostFile(p, f.drives[drive].data);
        return p;
    }
};

// The mdir line of one file ("NEW      BIN      3000 2001-02-03  12:34").
std::string mdirLine(const std::string& image, const std::string& dir, const std::string& padded) {
    std::string out;
    sh("MTOOLS_SKIP_CHECK=1 mdir -a -i " + quote(image) + " " + quote(dir), &out);
    std::istringstream in(out);
    std::string line;
    // rfind with position 0 only matches at the start of the line, so a name that appears further
    // along does not count.
    while (std::getline(in, line))
        if (line.rfind(padded, 0) == 0) return line;
    // The whole listing goes into the result, so a failed expectation prints what mdir really
    // said.
    return "(not listed) " + out;
}

bool fatCopiesEqual(const plat::FakeDrive& d) {
    const uint8_t* b = d.data.data();
    // Boot sector fields, low byte first: bytes per sector at 11, reserved sectors at 14, number
    // of FATs at 16, sectors per FAT at 22. Bytes 00 02 at 11 give 512.
    size_t bps = b[11] | b[12] << 8, reserved = b[14] | b[15] << 8, fats = b[16], per = b[22] | b[23] << 8;
    // Copies 1 and up are compared with copy 0. A volume with a single FAT has nothing to compare
    // and counts as equal.
    for (size_t k = 1; k < fats; ++k)
        if (std::memcmp(b + reserved * bps, b + (reserved + k * per) * bps, per * bps) != 0) return false;
    return true;
}

// A FAT date holds the years since 1980 from bit 9, the month from bit 5 and the day below: 21
// stands for 2001, and the whole is 0x2A43.
constexpr uint16_t kDate = (21 << 9) | (2 << 5) | 3;      // 2001-02-03
// Seconds are kept in units of two, so 28 stands for 56; the whole is 0x645C.
constexpr uint16_t kTime = (12 << 11) | (34 << 5) | 28;   // 12:34:56

TEST(DriveFileWrite, NewFileReadsBackWithTheTools) {
    // The rows vary the spelling as well as the volume: lower case, a path that climbs back to the
    // root through "..", and a drive letter without a backslash. Sizes such as 513 and 4097 end
    // one byte past a sector edge.
    struct Case {
        const char* image;
        const char* path;      // on the drive
        const char* mpath;     // for mtools
        const char* mdir;      // directory for mdir
        size_t size;
    } cases[] = {
        {"floppy144.img", "A:\\DOC\\new.bin", "::/DOC/NEW.BIN", "::/DOC", 7000},
        {"floppy144.img", "A:\\DOC\\SUB\\..\\..\\OUT.BIN", "::/OUT.BIN", "::/", 513},
        {"floppy720.img", "A:OUT.BIN", "::/OUT.BIN", "::/", 3000},
        {"fat16-32m.img", "A:\\OUT.BIN", "::/OUT.BIN", "::/", 70000},
        {"fat16-1fat.img", "A:\\OUT.BIN", "::/OUT.BIN", "::/", 4097},
        {"fat16-big-sector.img", "A:\\OUT.BIN", "::/OUT.BIN", "::/", 9000},
    };
    Scratch scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " " + c.path);
        REQUIRE_IMAGE(img, c.image);
        plat::FakeScope scope;
        int d = mountImage(scope.fake, img);
        std::vector<uint8_t> data = lcg(static_cast<uint32_t>(c.size), c.size);
        // The plus is needed because the same handle reads the data back before it is closed.
        plat::File* f = plat::fileOpen(c.path, "w+b");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(writePieces(f, data), data.size());
        EXPECT_FALSE(plat::fileError(f));
        // The stamp is set after the last write and before the close, and must still be there once
        // the file is closed and its attributes are changed.
        EXPECT_EQ(plat::fileSetDateTime(f, kDate, kTime), 0);
        // Read back through the same handle.
        EXPECT_EQ(plat::fileSeek(f, 0, 0), 0);
        // Ten spare bytes let a read that runs past the end of the file show up as too large a
        // count.
        std::vector<uint8_t> back(c.size + 10);
        EXPECT_EQ(plat::fileRead(f, back.data(), back.size()), c.size);
        back.resize(c.size);
        EXPECT_TRUE(back == data);
        EXPECT_EQ(plat::fileClose(f), 0);
        // 0x21 is the read-only bit 0x01 plus the archive bit 0x20, which mattrib shows below as R
        // and A. It comes last because a read-only file refuses to be opened for writing.
        EXPECT_EQ(plat::fileSetAttributes(c.path, 0x21), 0);
        EXPECT_TRUE(fatCopiesEqual(scope.fake.drives[d]));

        std::string out = scratch.save(scope.fake, d, c.image);
        std::vector<uint8_t> typed;
        ASSERT_TRUE(mtype(out, c.mpath, typed));
        EXPECT_TRUE(typed == data) << "mtype gave " << typed.size() << " bytes";
        // Builds the name the way mdir prints it: "::/DOC/NEW.BIN" becomes "NEW.BIN", then "NEW"
        // padded to nine characters, then "BIN".
        std::string name = std::string(c.mpath).substr(std::string(c.mpath).rfind('/') + 1);
        std::string padded = name.substr(0, name.find('.'));
        padded.resize(9, ' ');
        padded += name.substr(name.find('.') + 1);
        std::string line = mdirLine(out, c.mdir, padded);
        // Size and date stand side by side in the listing, so one search checks both. mdir shows
        // no seconds, so the 56 is not checked here.
        EXPECT_NE(line.find(std::to_string(c.size) + " 2001-02-03  12:34"), std::string::npos) << line;
        std::string attrs;
        sh("MTOOLS_SKIP_CHECK=1 mattrib -i " + quote(out) + " " + quote(c.mpath), &attrs);
        EXPECT_EQ(attrs.substr(0, 8), "  A    R") << attrs;
        std::string report;
        EXPECT_EQ(fsck(out, &report), 0) << report;
    }
}

TEST(DriveFileWrite, TruncateAppendAndUpdate) {
    REQUIRE_IMAGE(img, "floppy144.img");
    Scratch scratch;
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    // w+b over a 40-cluster file: the chain is freed, the new data takes the lowest free clusters.
    std::vector<uint8_t> small = lcg(7, 600);
    plat::File* f = plat::fileOpen("A:\\BIGFILE.BIN", "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileWrite(f, small.data(), small.size()), small.size());
    EXPECT_EQ(plat::fileClose(f), 0);
    // "ab" adds at the end, whatever the position says.
    f = plat::fileOpen("A:\\HELLO.TXT", "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileSeek(f, 0, 0), 0);
    // The seek to 0 succeeds, yet these bytes must land after the 15 already there; the text read
    // by mtype below shows it.
    EXPECT_EQ(plat::fileWrite(f, "More.\r\n", 7), 7u);
    EXPECT_EQ(plat::fileClose(f), 0);
    // Text mode writes CR LF for LF.
    f = plat::fileOpen("A:\\NOTE.TXT", "w");
    ASSERT_NE(f, nullptr);
    // The count is in the caller's bytes: 4 are reported although 6 reach the disk, one CR being
    // added for each LF.
    EXPECT_EQ(plat::fileWrite(f, "a\nb\n", 4), 4u);
    EXPECT_EQ(plat::fileClose(f), 0);
    // r+b writes in place in the middle of a file, across a sector edge.
    f = plat::fileOpen("A:\\DOC\\CHAPTER1.TXT", "r+b");
    ASSERT_NE(f, nullptr);
    // The four bytes cover offsets 510 to 513, two in the first sector and two in the second. Both
    // sectors must keep their other bytes.
    EXPECT_EQ(plat::fileSeek(f, 510, 0), 0);
    EXPECT_EQ(plat::fileWrite(f, "XXXX", 4), 4u);
    EXPECT_EQ(plat::fileClose(f), 0);
    // An empty file by "wb" and nothing written.
    f = plat::fileOpen("A:\\EMPTY.DAT", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileClose(f), 0);
    // Growing a file by seeking past its end.
    f = plat::fileOpen("A:\\FRAGA.BIN", "r+b");
    ASSERT_NE(f, nullptr);
    // Origin 2 is the end of the file. Its 2048 bytes fill four 512-byte clusters exactly, so the
    // four new bytes need a fifth cluster linked to the chain.
    EXPECT_EQ(plat::fileSeek(f, 0, 2), 0);
    EXPECT_EQ(plat::fileTell(f), 2048);
    EXPECT_EQ(plat::fileWrite(f, "tail", 4), 4u);
    EXPECT_EQ(plat::fileClose(f), 0);

    // One image is saved after all six changes, so fsck also judges how they share the FAT and the
    // directories.
    std::string out = scratch.save(scope.fake, 0, "f.img");
    std::string report;
    EXPECT_EQ(fsck(out, &report), 0) << report;
    std::vector<uint8_t> got;
    ASSERT_TRUE(mtype(out, "::/BIGFILE.BIN", got));
    EXPECT_TRUE(got == small);
    ASSERT_TRUE(mtype(out, "::/HELLO.TXT", got));
    EXPECT_EQ(text(got), "Hello, world!\r\nMore.\r\n");
    ASSERT_TRUE(mtype(out, "::/NOTE.TXT", got));
    EXPECT_EQ(text(got), "a\r\nb\r\n");
    ASSERT_TRUE(mtype(out, "::/DOC/CHAPTER1.TXT", got));
    // The size must be right before the pieces are cut out, as substr throws when it starts past
    // the end. It also shows that the update did not shorten the file.
    ASSERT_EQ(got.size(), 1500u);
    EXPECT_EQ(text(got).substr(508, 8), text(got).substr(508, 2) + "XXXX" + text(got).substr(514, 2));
    EXPECT_EQ(text(got).substr(0, 6), "S=1440");
    ASSERT_TRUE(mtype(out, "::/EMPTY.DAT", got));
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(mtype(out, "::/FRAGA.BIN", got));
    EXPECT_EQ(got.size(), 2052u);
    EXPECT_EQ(text(got).substr(2048), "tail");
}

TEST(DriveFileWrite, FullSubdirectoryGrowsByACluster) {
    REQUIRE_IMAGE(img, "floppy144.img");
    Scratch scratch;
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    // DOC\SUB: one 512-byte cluster of 16 records, 7 in use.
    for (int i = 0; i < 20; ++i) {
        std::string path = "A:\\DOC\\SUB\\F" + std::to_string(i) + ".TXT";
        std::string body = "file " + std::to_string(i) + "\r\n";
        plat::File* f = plat::fileOpen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(plat::fileWrite(f, body.data(), body.size()), body.size());
        EXPECT_EQ(plat::fileClose(f), 0);
    }
    std::string out = scratch.save(scope.fake, 0, "f.img");
    std::string report;
    EXPECT_EQ(fsck(out, &report), 0) << report;
    // The tools find the later files only if the new cluster is linked to the directory's chain. A
    // first byte of 0 ends a directory, so its unused records must be zero as well.
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> got;
        ASSERT_TRUE(mtype(out, "::/DOC/SUB/F" + std::to_string(i) + ".TXT", got)) << i;
        EXPECT_EQ(text(got), "file " + std::to_string(i) + "\r\n");
    }
}

TEST(DriveFileWrite, FullRootDirectoryFailsTheCreate) {
    REQUIRE_IMAGE(img, "floppy720.img");
    Scratch scratch;
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    int made = 0;
    // Files are made until an open fails; made then holds the number of successes, not counting
    // the refused one.
    for (;; ++made) {
        std::string path = "A:\\R" + std::to_string(made) + ".TXT";
        plat::File* f = plat::fileOpen(path.c_str(), "wb");
        if (!f) break;
        EXPECT_EQ(plat::fileWrite(f, "x", 1), 1u);
        EXPECT_EQ(plat::fileClose(f), 0);
        // Stops the loop if creates are never refused; the root directory of this image has 112
        // records.
        ASSERT_LT(made, 112);
    }
    EXPECT_EQ(made, 112 - 5);  // five records were in use
    // The snapshot is taken once the directory is full, so the comparison covers just the two
    // creates that follow.
    std::vector<uint8_t> before = scope.fake.drives[0].data;
    EXPECT_EQ(plat::fileOpen("A:\\ONEMORE.TXT", "w+b"), nullptr);
    EXPECT_EQ(plat::fileOpen("A:\\ONEMORE.TXT", "ab"), nullptr);
    EXPECT_TRUE(scope.fake.drives[0].data == before);  // nothing written by the failed creates
    // Subdirectories still take new files.
    plat::File* f = plat::fileOpen("A:\\GAMES\\NEW.TXT", "wb");
    EXPECT_NE(f, nullptr);
    if (f) plat::fileClose(f);
    std::string out = scratch.save(scope.fake, 0, "f.img");
    std::string report;
    EXPECT_EQ(fsck(out, &report), 0) << report;
}

TEST(DriveFileWrite, RootRecordsBeyondTheirNumberAreNeverUsed) {
    REQUIRE_IMAGE(img, "floppy720.img");
    plat::FakeScope scope;
    std::vector<uint8_t> image = readHostFile(img);
    // Bytes 17 and 18 hold the number of root records, low byte first. 100 records of 32 bytes
    // take 3200 bytes, still 7 sectors when rounded up, so the data area does not move.
    image[17] = 100;  // 100 root records in the 7 sectors that hold 112
    image[18] = 0;
    scope.fake.addDrive(image);
    int made = 0;
    for (;; ++made) {
        std::string path = "A:\\R" + std::to_string(made) + ".TXT";
        plat::File* f = plat::fileOpen(path.c_str(), "wb");
        if (!f) break;
        plat::fileClose(f);
        ASSERT_LT(made, 112);
    }
    EXPECT_EQ(made, 100 - 5);
    const auto& data = scope.fake.drives[0].data;
    // The root starts at sector 7, so records 100 to 111 are bytes 6784 to 7167. They share a
    // sector with records 96 to 99, which are in use, so a search by whole sectors would run into
    // them.
    for (size_t off = 7 * 512 + 100 * 32; off < 14 * 512; ++off) ASSERT_EQ(data[off], 0) << off;
}

TEST(DriveFileWrite, FullDiskFailsTheWriteAndKeepsTheVolumeConsistent) {
    REQUIRE_IMAGE(img, "floppy720.img");
    Scratch scratch;
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    // 696 free clusters of 1024 bytes.
    std::vector<uint8_t> data = lcg(99, 800 * 1024);
    plat::File* f = plat::fileOpen("A:\\HUGE.BIN", "wb");
    ASSERT_NE(f, nullptr);
    size_t written = writePieces(f, data);
    EXPECT_EQ(written, 696u * 1024);
    EXPECT_TRUE(plat::fileError(f));
    EXPECT_EQ(plat::fileWrite(f, data.data(), 1), 0u);  // still full
    // The failed write does not make the close fail: the record can still be written and gets the
    // size that was accepted.
    EXPECT_EQ(plat::fileClose(f), 0);
    // A second file cannot get a cluster either; its record stays, empty.
    f = plat::fileOpen("A:\\MORE.BIN", "wb");
    // Creating a file takes a directory record but no cluster, so the open succeeds on a full disk
    // and only the write fails.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileWrite(f, data.data(), 100), 0u);
    EXPECT_TRUE(plat::fileError(f));
    EXPECT_EQ(plat::fileClose(f), 0);
    EXPECT_TRUE(fatCopiesEqual(scope.fake.drives[0]));
    std::string out = scratch.save(scope.fake, 0, "f.img");
    std::string report;
    EXPECT_EQ(fsck(out, &report), 0) << report;
    std::vector<uint8_t> got;
    ASSERT_TRUE(mtype(out, "::/HUGE.BIN", got));
    // The file must hold exactly the bytes that were reported as written, no more and no fewer.
    EXPECT_TRUE(got == std::vector<uint8_t>(data.begin(), data.begin() + static_cast<long>(written)));
    ASSERT_TRUE(mtype(out, "::/MORE.BIN", got));
    EXPECT_TRUE(got.empty());
    // Freeing by truncation makes room again.
    f = plat::fileOpen("A:\\HUGE.BIN", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileWrite(f, data.data(), 5000), 5000u);
    EXPECT_EQ(plat::fileClose(f), 0);
    out = scratch.save(scope.fake, 0, "g.img");
    EXPECT_EQ(fsck(out, &report), 0) << report;
}

TEST(DriveFileWrite, TruncatingAFileThatIsOpenIsRefused) {
    REQUIRE_IMAGE(img, "floppy144.img");
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    // A copy onto itself: the source is open for update, the destination names the same file.
    plat::File* src = plat::fileOpen("A:\\DOC\\INDEX.TXT", "r+b");
    ASSERT_NE(src, nullptr);
    // The path is spelled differently on purpose, so the match has to be made on the file and not
    // on the text of the path.
    EXPECT_EQ(plat::fileOpen("A:\\DOC\\..\\doc\\index.txt", "w+b"), nullptr);
    plat::File* other = plat::fileOpen("A:\\DOC\\CHAPTER1.TXT", "w+b");  // another file is fine
    EXPECT_NE(other, nullptr);
    if (other) plat::fileClose(other);
    std::vector<uint8_t> got;
    EXPECT_TRUE(readThrough("A:\\DOC\\INDEX.TXT", got));
    // The old contents are still there, so the refusal came before anything was cut off.
    EXPECT_EQ(text(got).rfind("DOC index", 0), 0u);
    plat::fileClose(src);
    // With the source closed, the same truncating open is accepted.
    plat::File* dst = plat::fileOpen("A:\\DOC\\INDEX.TXT", "w+b");
    EXPECT_NE(dst, nullptr);
    if (dst) plat::fileClose(dst);
}

TEST(DriveFileWrite, StampingThroughAReadHandleKeepsWhatAnotherHandleWrote) {
    REQUIRE_IMAGE(img, "floppy144.img");
    Scratch scratch;
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    // The reader is opened first and given a date; meanwhile a writer grows the file.
    plat::File* reader = plat::fileOpen("A:\\HELLO.TXT", "rb");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(plat::fileSetDateTime(reader, kDate, kTime), 0);
    std::vector<uint8_t> more = lcg(3, 3000);
    plat::File* writer = plat::fileOpen("A:\\HELLO.TXT", "ab");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(plat::fileWrite(writer, more.data(), more.size()), more.size());
    // The order of the closes matters. The reader closes last and still knows the file as 15 bytes
    // long; if it wrote back its whole old record, the 3000 new bytes would be lost.
    EXPECT_EQ(plat::fileClose(writer), 0);
    EXPECT_EQ(plat::fileClose(reader), 0);
    std::string out = scratch.save(scope.fake, 0, "stamp.img");
    std::vector<uint8_t> want = {'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\r', '\n'};
    want.insert(want.end(), more.begin(), more.end());
    std::vector<uint8_t> got;
    ASSERT_TRUE(mtype(out, "::/HELLO.TXT", got));
    EXPECT_TRUE(got == want) << "got " << got.size() << " bytes";
    // The date given through the reader must be in the record too, although the writer stored its
    // own changes in between.
    EXPECT_NE(mdirLine(out, "::/", "HELLO    TXT").find(" 2001-02-03  12:34"), std::string::npos);
    std::string report;
    EXPECT_EQ(fsck(out, &report), 0) << report;
}

TEST(DriveFileWrite, ReadOnlyFileRefusesEveryWriteOpen) {
    REQUIRE_IMAGE(img, "floppy144.img");
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    std::vector<uint8_t> before = scope.fake.drives[0].data;
    for (const char* mode : {"r+b", "wb", "w+b", "ab", "r+", "a+b"})
        EXPECT_EQ(plat::fileOpen("A:\\READONLY.TXT", mode), nullptr) << mode;
    // The truncating modes must look at the attribute before they free any cluster, or the file
    // would be damaged by an open that fails.
    EXPECT_TRUE(scope.fake.drives[0].data == before);
    std::vector<uint8_t> got;
    EXPECT_TRUE(readThrough("A:\\READONLY.TXT", got));
    // Directories and the label are no files to write either.
    EXPECT_EQ(plat::fileOpen("A:\\DOC", "wb"), nullptr);
    // FLOPPY144 is the volume label, which has a record in the root directory like a file.
    EXPECT_EQ(plat::fileOpen("A:\\FLOPPY144", "r+b"), nullptr);
    // 0x10 is the directory bit, which may not be given to a file.
    EXPECT_EQ(plat::fileSetAttributes("A:\\HELLO.TXT", 0x10), -1);
    // Without the read-only bit the update opens.
    EXPECT_EQ(plat::fileSetAttributes("A:\\READONLY.TXT", 0x20), 0);
    plat::File* f = plat::fileOpen("A:\\READONLY.TXT", "r+b");
    EXPECT_NE(f, nullptr);
    if (f) plat::fileClose(f);
}

TEST(DriveFileWrite, ReadOnlyDriveFailsEveryWrite) {
    REQUIRE_IMAGE(img, "floppy144.img");
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    scope.fake.drives[0].readOnly = true;
    std::vector<uint8_t> before = scope.fake.drives[0].data;
    // Creating and truncating have to write during the open, so they fail there. "r+b" and "ab" on
    // an existing file open normally and fail at the first write.
    EXPECT_EQ(plat::fileOpen("A:\\NEW.TXT", "wb"), nullptr);
    EXPECT_EQ(plat::fileOpen("A:\\HELLO.TXT", "w+b"), nullptr);
    plat::File* f = plat::fileOpen("A:\\HELLO.TXT", "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileWrite(f, "x", 1), 0u);
    EXPECT_TRUE(plat::fileError(f));
    // Setting the stamp succeeds because nothing is written yet; the failure appears when the
    // close tries to store the record.
    EXPECT_EQ(plat::fileSetDateTime(f, kDate, kTime), 0);
    EXPECT_EQ(plat::fileClose(f), -1);  // the record could not be written
    f = plat::fileOpen("A:\\HELLO.TXT", "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileWrite(f, "x", 1), 0u);
    plat::fileClose(f);
    EXPECT_EQ(plat::fileSetAttributes("A:\\HELLO.TXT", 0x21), -1);
    EXPECT_TRUE(scope.fake.drives[0].data == before);
}

TEST(DriveFileWrite, UnwritableSectorFailsTheWriteWithoutLosingClusters) {
    REQUIRE_IMAGE(img, "floppy144.img");
    Scratch scratch;
    plat::FakeScope scope;
    auto& f = scope.fake;
    mountImage(f, img);
    // The lowest free cluster is 19 (sector 50): a write that needs it fails.
    f.drives[0].badSectors = {50};
    plat::File* file = plat::fileOpen("A:\\BAD.BIN", "wb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> data = lcg(5, 2000);
    // The 2000 bytes would need four clusters, but the first already fails, so nothing counts as
    // written. The cluster must not stay marked as used, which fsck checks at the end.
    EXPECT_EQ(plat::fileWrite(file, data.data(), data.size()), 0u);
    EXPECT_TRUE(plat::fileError(file));
    EXPECT_EQ(plat::fileClose(file), 0);
    // A bad sector in the first FAT copy: the FAT cannot be read, nothing is allocated.
    f.drives[0].badSectors = {1};
    file = plat::fileOpen("A:\\BAD2.BIN", "wb");
    // The open may succeed or fail here; only a write that reports bytes would be wrong.
    if (file) {
        EXPECT_EQ(plat::fileWrite(file, data.data(), data.size()), 0u);
        plat::fileClose(file);
    }
    f.drives[0].badSectors.clear();
    std::string out = scratch.save(f, 0, "f.img");
    std::string report;
    EXPECT_EQ(fsck(out, &report), 0) << report;
    std::vector<uint8_t> got;
    ASSERT_TRUE(mtype(out, "::/BAD.BIN", got));
    EXPECT_TRUE(got.empty());
}

TEST(DriveFileWrite, ShiftJisNames) {
    REQUIRE_IMAGE(img, "sjis-5c.img");
    plat::FakeScope scope;
    mountImage(scope.fake, img);
    // A new file in the directory 表 (95 5C), named ソ (83 5C).
    plat::File* f = plat::fileOpen("A:\\\x95\x5C\\\x83\x5C.txt", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileWrite(f, "so", 2), 2u);
    EXPECT_EQ(plat::fileClose(f), 0);
    std::vector<uint8_t> got;
    // Read back with forward slashes and an upper-case extension, so both separators and the
    // folding of ASCII letters are covered.
    ASSERT_TRUE(readThrough("A:/\x95\x5C/\x83\x5C.TXT", got));
    EXPECT_EQ(text(got), "so");
    ASSERT_TRUE(readThrough("A:\\\x95\x5C\\FILE.TXT", got));  // still there

    // ャ.TXT (83 62) is no match for ツ... (83 42): trail bytes are never folded.
    f = plat::fileOpen("A:\\\x83\x62.TXT", "wb");
    ASSERT_NE(f, nullptr);
    plat::fileClose(f);
    EXPECT_FALSE(readThrough("A:\\\x83\x42.TXT", got));
    // A name that starts with 0xE5 is stored with 0x05 and found again.
    f = plat::fileOpen("A:\\\xE5\x40.txt", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileWrite(f, "e5", 2), 2u);
    plat::fileClose(f);
    ASSERT_TRUE(readThrough("A:\\\xE5\x40.TXT", got));
    EXPECT_EQ(text(got), "e5");
    const auto& data = scope.fake.drives[0].data;
    // Find the record in the root directory (sectors 19-32).
    bool stored05 = false, storedE5 = false;
    // Walks the raw 32-byte records and compares the 11 name bytes, because reading through the
    // file services would hide which byte is stored.
    for (size_t off = 19 * 512; off < 33 * 512; off += 32) {
        if (std::memcmp(&data[off], "\x05\x40      TXT", 11) == 0) stored05 = true;
        if (std::memcmp(&data[off], "\xE5\x40      TXT", 11) == 0) storedE5 = true;
    }
    EXPECT_TRUE(stored05);
    EXPECT_FALSE(storedE5);
    // Created names are cut to 8.3 and upper-cased in ASCII only.
    f = plat::fileOpen("A:\\longername.text", "wb");
    ASSERT_NE(f, nullptr);
    plat::fileClose(f);
    EXPECT_TRUE(readThrough("A:\\LONGERNA.TEX", got));
}

TEST(DriveFileWrite, WritingPastTheEndFillsTheGapWithZeros) {
    REQUIRE_IMAGE(img, "floppy144.img");
    // The lowest free clusters (19-21) still hold the deleted OLDDRA~1.TXT's data.
    struct Case {
        const char* path;
        const char* mpath;
        const char* mode;
        // In the last row the gap ends inside the first sector, but the three bytes written at 511
        // run on into a second one, so the file also needs another cluster.
        long at;            // where the write starts
        size_t oldSize;     // bytes before the gap
    } cases[] = {
        {"A:\\GAP.BIN", "::/GAP.BIN", "w+b", 3000, 0},              // whole sectors of gap
        {"A:\\GAP.BIN", "::/GAP.BIN", "wb", 700, 0},                // a sector and a part
        {"A:\\HELLO.TXT", "::/HELLO.TXT", "r+b", 1000, 15},         // the tail of the last sector, then more
        {"A:\\DOC\\INDEX.TXT", "::/DOC/INDEX.TXT", "r+b", 511, 44}, // within the last sector
    };
    Scratch scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.at));
        plat::FakeScope scope;
        mountImage(scope.fake, img);
        std::vector<uint8_t> before;
        // The old bytes are read before the file is opened for writing; the GAP.BIN rows start
        // without a file, on a fresh drive each time.
        if (c.oldSize) {
            ASSERT_TRUE(readThrough(c.path, before));
        }
        plat::File* f = plat::fileOpen(c.path, c.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(plat::fileSeek(f, c.at, 0), 0);
        EXPECT_EQ(plat::fileWrite(f, "end", 3), 3u);
        EXPECT_EQ(plat::fileClose(f), 0);
        std::string out = scratch.save(scope.fake, 0, "gap.img");
        std::vector<uint8_t> want = before;
        // Resizing pads the old bytes with zeros up to the start of the write: HELLO.TXT gets 985
        // of them after its 15 bytes. Leftovers of a deleted file in the gap would break the
        // comparison.
        want.resize(static_cast<size_t>(c.at), 0);
        want.insert(want.end(), {'e', 'n', 'd'});
        std::vector<uint8_t> got;
        ASSERT_TRUE(mtype(out, c.mpath, got));
        EXPECT_TRUE(got == want) << "got " << got.size() << " bytes";
        std::string report;
        EXPECT_EQ(fsck(out, &report), 0) << report;
    }
}

// Writes at random places through every write mode, on three geometries,
// against a model of each file's bytes; the tools read the result.
TEST(DriveFileWrite, RandomWritesMatchAModel) {
    struct Geometry {
        const char* image;
        const char* names[3];
    } images[] = {
        {"floppy144.img", {"A:\\P1.BIN", "A:\\DOC\\P2.BIN", "A:\\DOC\\SUB\\P3.BIN"}},
        {"floppy720.img", {"A:\\P1.BIN", "A:\\P2.BIN", "A:\\GAMES\\P3.BIN"}},
        {"fat16-big-sector.img", {"A:\\P1.BIN", "A:\\P2.BIN", "A:\\P3.BIN"}},
    };
    Scratch scratch;
    for (const auto& g : images) {
        REQUIRE_IMAGE(img, g.image);
        // The seed decides the run and is part of the trace, so a failing sequence can be
        // repeated.
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(g.image) + " seed " + std::to_string(seed));
            plat::FakeScope scope;
            mountImage(scope.fake, img);
            std::mt19937 rng(seed);
            std::map<std::string, std::vector<uint8_t>> model;
            for (int op = 0; op < 40; ++op) {
                // With only three names the files are reopened and grown in turns, which mixes
                // their clusters on the disk.
                std::string name = g.names[rng() % 3];
                static const char* modes[] = {"wb", "ab", "r+b", "w+b"};
                int kind = static_cast<int>(rng() % 4);
                plat::File* f = plat::fileOpen(name.c_str(), modes[kind]);
                // "r+b" does not create, so the open must fail until the model knows the file. The
                // check comes before model[name], which would add an entry.
                if (kind == 2 && !model.count(name)) {
                    EXPECT_EQ(f, nullptr);
                    continue;
                }
                ASSERT_NE(f, nullptr) << name << " " << modes[kind];
                std::vector<uint8_t>& m = model[name];
                if (kind == 0 || kind == 3) m.clear();
                for (int w = 0; w < 3; ++w) {
                    // Appends go to the end without a seek. Other writes start anywhere from 0 to
                    // 2999 bytes past the end, so gaps occur as well as overwrites.
                    size_t pos = kind == 1 ? m.size() : rng() % (m.size() + 3000);
                    std::vector<uint8_t> data = lcg(rng(), rng() % 5000);
                    if (kind != 1) {
                        EXPECT_EQ(plat::fileSeek(f, static_cast<long>(pos), 0), 0);
                    }
                    ASSERT_EQ(plat::fileWrite(f, data.data(), data.size()), data.size());
                    // The model grows with zeros: with 1000 bytes held, 200 written at 1500 give a
                    // size of 1700 and zeros from 1000 to 1499.
                    if (pos + data.size() > m.size()) m.resize(pos + data.size(), 0);
                    std::copy(data.begin(), data.end(), m.begin() + static_cast<long>(pos));
                }
                // Kinds 2 and 3 are the modes with a plus, the ones whose handle can also read.
                if (kind >= 2) {  // read back through the same handle
                    EXPECT_EQ(plat::fileSeek(f, 0, 0), 0);
                    std::vector<uint8_t> back(m.size() + 5);
                    back.resize(plat::fileRead(f, back.data(), back.size()));
                    EXPECT_TRUE(back == m) << name << " op " << op;
                }
                EXPECT_EQ(plat::fileClose(f), 0);
            }
            EXPECT_TRUE(fatCopiesEqual(scope.fake.drives[0]));
            std::string out = scratch.save(scope.fake, 0, "random.img");
            std::string report;
            EXPECT_EQ(fsck(out, &report), 0) << report;
            for (const auto& [name, m] : model) {
                // Drops the drive letter and turns the separators: "A:\DOC\P2.BIN" becomes
                // "::/DOC/P2.BIN".
                std::string mpath = "::" + name.substr(2);
                std::replace(mpath.begin(), mpath.end(), '\\', '/');
                std::vector<uint8_t> got;
                ASSERT_TRUE(mtype(out, mpath, got)) << mpath;
                EXPECT_TRUE(got == m) << mpath << ": " << got.size() << " bytes, want " << m.size();
            }
        }
    }
}

}  // namespace

namespace {

// A file the file services would create under a DOS device name is refused
// before the directory is touched, with every mode that creates; a name
// that only begins like one is made.
TEST(DriveFileWrite, DeviceNamesAreNeverCreated) {
    plat::FakeScope scope;
    testvol::Geometry g;
    // The volume is built in memory, so this test needs no image file.
    scope.fake.addDrive(testvol::makeVolume(g));
    const std::vector<uint8_t> before = scope.fake.drives[0].data;
    // The names come with and without an extension, in both cases and without a backslash: the
    // part before the dot decides.
    for (const char* path : {"A:\\CON", "A:\\con.txt", "A:PRN.BIN", "A:\\AUX.X", "A:\\NUL", "A:\\COM3.DAT", "A:\\lpt1"}) {
        for (const char* mode : {"wb", "w+b", "ab", "w"}) {
            plat::File* f = plat::fileOpen(path, mode);
            EXPECT_EQ(f, nullptr) << path << " " << mode;
            if (f) plat::fileClose(f);
        }
    }
    EXPECT_TRUE(scope.fake.drives[0].data == before);
    // CONS differs from CON by one letter, so the device check has to compare the whole base name.
    plat::File* f = plat::fileOpen("A:\\CONS.TXT", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileClose(f), 0);
}

}  // namespace
