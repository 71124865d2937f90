// Copy with date, time and attribute through the DOS file services: onto
// the host and into another directory of the same drive, the blocks of a
// large file, an empty file, the refusals (read-only source, the source
// itself) and the failures that must not be reported as a finished copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "directory/dir_ops.h"
#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "platform/fake.h"
#include "platform/files_support.h"
#include "support/fixtures.h"

namespace {

using directory::CopyResult;
using namespace filetest;

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(readThrough(path, out)) << path;
    return out;
}

// The record of a name in a directory of drive 0 (first cluster, 0 = root).
bool findRecord(int drive, uint16_t cluster, const char* name11, disk::DirEntry& out) {
    disk::DriveSession session;
    session.drive = drive;
    if (disk::getDriveParams(drive, session.dp) != 1 || !disk::sizeWorkAreas(session)) return false;
    disk::allocateFat(session.dp, session.fat);
    disk::readFat(drive, session.dp, session.fat);
    auto image = std::make_unique<disk::DirectoryImage>();
    int last = -1;
    disk::readDirectory(session, cluster, last, *image);
    for (int i = 0; i <= last; ++i) {
        if (std::memcmp(image->entry[i].name, name11, 11) == 0) {
            out = image->entry[i];
            return true;
        }
    }
    return false;
}

constexpr uint16_t kDate = (2001 - 1980) << 9 | 2 << 5 | 3, kTime = 12 << 11 | 34 << 5 | 28;

TEST(CopyFileWithStamp, OntoTheHostWithDateTimeAndAttribute) {
    REQUIRE_IMAGE(path, "floppy144.img");
    plat::FakeScope scope;
    auto& f = scope.fake;
    ASSERT_EQ(mountImage(f, path), 0);
    EXPECT_EQ(directory::copyFileWithStamp("A:\\README.TXT", "OUT\\README.TXT", 100, kDate, kTime, 0x20),
              CopyResult::done);
    ASSERT_TRUE(f.files.count("OUT/README.TXT"));
    const auto& out = f.files["OUT/README.TXT"];
    EXPECT_EQ(std::string(out.data.begin(), out.data.end()),
              "FLOPPY144 fixture image\r\nFAT12, 1.44 MB, 512-byte sectors, 1 sector per cluster, 224 root entries.\r\n");
    EXPECT_EQ(out.date, kDate);
    EXPECT_EQ(out.time, kTime);
    EXPECT_EQ(out.attributes, 0x20);
}

TEST(CopyFileWithStamp, IntoAnotherDirectoryOfTheSameDrive) {
    REQUIRE_IMAGE(path, "floppy144.img");
    plat::FakeScope scope;
    auto& f = scope.fake;
    ASSERT_EQ(mountImage(f, path), 0);
    const auto before = fileBytes("A:\\DOC\\CHAPTER1.TXT");
    ASSERT_EQ(before.size(), 1500u);
    EXPECT_EQ(directory::copyFileWithStamp("A:\\DOC\\CHAPTER1.TXT", "A:\\DOC\\SUB\\CHAPTER1.TXT", 1500, kDate, kTime,
                                           0x21),
              CopyResult::done);
    EXPECT_EQ(fileBytes("A:\\DOC\\SUB\\CHAPTER1.TXT"), before);
    disk::DirEntry e{};
    ASSERT_TRUE(findRecord(0, 15, "CHAPTER1TXT", e));
    EXPECT_EQ(e.date, kDate);
    EXPECT_EQ(e.time, kTime);
    EXPECT_EQ(e.attributes, 0x21);
    EXPECT_EQ(e.size, 1500u);
}

TEST(CopyFileWithStamp, LargeFilesGoInBlocksAndEmptyOnesMakeAnEmptyFile) {
    REQUIRE_IMAGE(path, "fat16-32m.img");
    plat::FakeScope scope;
    auto& f = scope.fake;
    ASSERT_EQ(mountImage(f, path), 0);
    // 100,000 bytes: three blocks of 32,768 and one of 1,696.
    EXPECT_EQ(directory::copyFileWithStamp("A:\\DATA\\S100000.DAT", "big.dat", 100000, kDate, kTime, 0x20),
              CopyResult::done);
    EXPECT_EQ(f.files["big.dat"].data, fileBytes("A:\\DATA\\S100000.DAT"));
    EXPECT_EQ(f.files["big.dat"].data.size(), 100000u);
    // Size 0: an empty file with the record's stamps, reported as done.
    f.files["empty.dat"].data.assign(10, 'x');  // an older file of that name is emptied
    EXPECT_EQ(directory::copyFileWithStamp("A:\\EMPTY.DAT", "empty.dat", 0, kDate, kTime, 0x20), CopyResult::done);
    EXPECT_TRUE(f.files["empty.dat"].data.empty());
    EXPECT_EQ(f.files["empty.dat"].date, kDate);
    EXPECT_EQ(f.files["empty.dat"].time, kTime);
}

TEST(CopyFileWithStamp, RefusalsLeaveTheSourceAndMakeNoDestination) {
    REQUIRE_IMAGE(path, "floppy144.img");
    struct Case {
        const char* what;
        const char* source;
        const char* destination;
        uint32_t size;
    };
    const Case cases[] = {
        {"a read-only source cannot be opened for update", "A:\\READONLY.TXT", "ro.txt", 42},
        {"the source itself", "A:\\README.TXT", "A:\\README.TXT", 100},
        {"the source itself in lower case", "A:\\README.TXT", "a:\\readme.txt", 100},
        {"the source through '.'", "A:\\README.TXT", "A:.\\README.TXT", 100},
        {"the source through '..'", "A:\\README.TXT", "A:\\DOC\\..\\README.TXT", 100},
        {"a source that is not there", "A:\\NOSUCH.TXT", "x.txt", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::FakeScope scope;
        auto& f = scope.fake;
        ASSERT_EQ(mountImage(f, path), 0);
        const auto image = f.drives[0].data;
        const long writes = f.drives[0].writes;
        EXPECT_EQ(directory::copyFileWithStamp(c.source, c.destination, c.size, kDate, kTime, 0x20), CopyResult::failed);
        EXPECT_EQ(f.drives[0].writes, writes);
        EXPECT_TRUE(f.drives[0].data == image);
        EXPECT_TRUE(f.files.empty());
    }
}

TEST(CopyFileWithStamp, AShortReadOrAFailedWriteIsAFailure) {
    REQUIRE_IMAGE(path, "floppy144.img");
    {
        SCOPED_TRACE("the record's size is beyond the file");
        plat::FakeScope scope;
        auto& f = scope.fake;
        ASSERT_EQ(mountImage(f, path), 0);
        EXPECT_EQ(directory::copyFileWithStamp("A:\\HELLO.TXT", "hello.txt", 5000, kDate, kTime, 0x20),
                  CopyResult::failed);
        EXPECT_FALSE(f.files.count("hello.txt"));  // the incomplete copy is removed
        // A size of 2 GiB and more is a size, not a negative number that
        // copies nothing and calls it done.
        EXPECT_EQ(directory::copyFileWithStamp("A:\\HELLO.TXT", "hello.txt", 0x80000000u, kDate, kTime, 0x20),
                  CopyResult::failed);
        EXPECT_FALSE(f.files.count("hello.txt"));
    }
    {
        SCOPED_TRACE("the destination's clusters cannot be written");
        plat::FakeScope scope;
        auto& f = scope.fake;
        ASSERT_EQ(mountImage(f, path), 0);
        // Clusters from 100 on: the copy of 40 clusters runs into them.
        for (uint32_t s = 33 + 98; s < 2880; ++s) f.drives[0].badSectors.insert(s);
        const auto before = f.drives[0].data;
        EXPECT_EQ(directory::copyFileWithStamp("A:\\BIGFILE.BIN", "A:\\DOC\\BIG.BIN", 20480, kDate, kTime, 0x20),
                  CopyResult::failed);
        f.drives[0].badSectors.clear();
        EXPECT_EQ(plat::fileOpen("A:\\DOC\\BIG.BIN", "rb"), nullptr);
        // Its clusters are free again in both FAT copies.
        EXPECT_TRUE(std::equal(before.begin() + 512, before.begin() + 19 * 512, f.drives[0].data.begin() + 512));
    }
    {
        SCOPED_TRACE("a read-only drive");
        plat::FakeScope scope;
        auto& f = scope.fake;
        ASSERT_EQ(mountImage(f, path), 0);
        f.files["src.txt"].data.assign(300, 'z');
        f.drives[0].readOnly = true;
        const auto image = f.drives[0].data;
        EXPECT_EQ(directory::copyFileWithStamp("src.txt", "A:\\NEW.TXT", 300, kDate, kTime, 0x20), CopyResult::failed);
        EXPECT_TRUE(f.drives[0].data == image);
    }
}

}  // namespace

// The Pager's copy: the file as the file services have it, whatever size the
// record in the editor says, and a read-only file too (opened for reading).
TEST(CopyFileContents, UpToTheEndForThePager) {
    REQUIRE_IMAGE(path, "floppy144.img");
    plat::FakeScope scope;
    auto& f = scope.fake;
    ASSERT_EQ(mountImage(f, path), 0);
    const auto readme = fileBytes("A:\\README.TXT");
    ASSERT_EQ(readme.size(), 100u);
    const auto big = fileBytes("A:\\BIGFILE.BIN");
    ASSERT_EQ(big.size(), 20480u);
    struct Case {
        const char* source;
        const std::vector<uint8_t>& bytes;
    };
    const Case cases[] = {{"A:\\README.TXT", readme}, {"A:\\BIGFILE.BIN", big}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // A record edited to a larger size than the file's, unwritten.
        EXPECT_EQ(directory::copyFileContents(c.source, "rb", "view.tmp", 50000, true), CopyResult::done);
        EXPECT_TRUE(f.files["view.tmp"].data == c.bytes);
    }
    EXPECT_EQ(directory::copyFileContents("A:\\READONLY.TXT", "rb", "view.tmp", 0, true), CopyResult::done);
    EXPECT_EQ(f.files["view.tmp"].data.size(), 42u);
    // Without toEnd the short read is a failure, and the copy is removed.
    EXPECT_EQ(directory::copyFileContents("A:\\README.TXT", "rb", "short.tmp", 50000, false), CopyResult::failed);
    EXPECT_EQ(f.files.count("short.tmp"), 0u);
}
