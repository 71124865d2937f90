// Removing files: on fixture drives (checked with mtools and fsck.fat) and
// on the host.
#include <gtest/gtest.h>

#include <sstream>

#include "format/fatfmt.h"
#include "platform/cp932.h"
#include "platform/fake.h"
#include "platform/files.h"
#include "platform/files_support.h"
#include "support/fixtures.h"

namespace {

using namespace filetest;

// Entry n of FAT copy k of an image.
uint16_t fatEntry(const std::vector<uint8_t>& img, int k, uint32_t n) {
    // The geometry comes from the image's own boot sector. A boot sector that cannot be parsed
    // gives 0xBEEF, which is not 0, so a caller that expects a free cluster fails.
    fatfmt::Geometry g;
    if (!fatfmt::geometryFromBootSector(img.data(), img.size(), g)) return 0xBEEF;
    const size_t size = static_cast<size_t>(g.sectorsPerFat) * g.bytesPerSector;
    // The FAT copies follow the reserved sectors one after another. With 1 reserved sector, 9
    // sectors per FAT and 512-byte sectors, copy 1 starts at (1 + 9) * 512 = 5120.
    const uint8_t* fat = img.data() + (g.reservedSectors + static_cast<size_t>(k) * g.sectorsPerFat) * g.bytesPerSector;
    return fatfmt::getFatEntry(fat, size, g.width(), n);
}

std::string mdir(const std::string& image, const std::string& dir) {
    std::string out;
    // The exit status of mdir is not looked at; a failed run shows up as a listing without the
    // expected name.
    sh("MTOOLS_SKIP_CHECK=1 mdir -a -i " + quote(image) + " " + quote(dir), &out);
    return out;
}

TEST(DriveFileRemove, FreesTheChainInEveryCopyAndLeavesACleanVolume) {
    struct Case {
        const char* name;
        const char* image;
        std::string path;          // on the drive, after "A:"
        std::string mtoolsDir;     // the directory mdir lists
        // Left empty where the listing is not searched; both mdir checks are then skipped and the
        // other checks carry the case.
        std::string listed;        // what mdir shows for the file before
        // A chain may be given by samples: 25, 40 and 64 are the first, a middle and the last of
        // 40 clusters in a row.
        std::vector<uint16_t> chain;
        std::string keep;          // another file that must read as before
    };
    // FRAGD.BIN has gaps between its clusters, so freeing must follow the FAT links and cannot
    // count upwards. The long-name cases remove by the short alias, yet mdir lists the long name.
    const Case cases[] = {
        {"40-cluster file", "floppy144.img", "\\BIGFILE.BIN", "::/", "BIGFILE  BIN", {25, 40, 64}, "::/README.TXT"},
        {"fragmented file", "floppy144.img", "\\FRAGD.BIN", "::/", "FRAGD    BIN", {71, 76, 81, 86}, "::/FRAGA.BIN"},
        {"file with a long name", "floppy144.img", "\\LONGFI~1.TXT", "::/", "Long File Name Example.txt", {4}, "::/HELLO.TXT"},
        {"two levels down", "floppy144.img", "\\DOC\\SUB\\DEEP.TXT", "::/DOC/SUB", "DEEP     TXT", {17, 18}, "::/DOC/SUB/NOTES.TXT"},
        {"first name byte 0xE5", "floppy144.img", cp932::fromUtf8("\\蕁麻疹.TXT"), "::/", "", {23}, "::/README.TXT"},
        {"16-bit FAT, long name", "fat16-32m.img", "\\README~1.TXT", "::/", "Read Me First.txt", {5}, "::/CONFIG.SYS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        REQUIRE_IMAGE(path, c.image);
        std::string dir = makeTempDir();
        plat::FakeScope scope;
        auto& f = scope.fake;
        int d = mountImage(f, path);
        ASSERT_GE(d, 0);
        const std::string before = dir + "/before.img";
        writeHostFile(before, f.drives[d].data);
        // Finding the name before the removal gives meaning to its absence afterwards; without
        // this a wrong search text would pass.
        if (!c.listed.empty()) {
            ASSERT_NE(mdir(before, c.mtoolsDir).find(c.listed), std::string::npos) << mdir(before, c.mtoolsDir);
        }
        std::vector<uint8_t> kept;
        ASSERT_TRUE(mtype(before, c.keep, kept));

        const std::string drivePath = std::string(1, static_cast<char>('A' + d)) + ":" + c.path;
        ASSERT_EQ(plat::fileRemove(drivePath.c_str()), 0);
        EXPECT_EQ(plat::fileOpen(drivePath.c_str(), "rb"), nullptr);

        const std::string after = dir + "/after.img";
        writeHostFile(after, f.drives[d].data);
        std::string report;
        // Besides the missing name, the volume must hold no clusters that are marked used but
        // belong to no file.
        EXPECT_EQ(fsck(after, &report), 0) << report;
        if (!c.listed.empty()) {
            EXPECT_EQ(mdir(after, c.mtoolsDir).find(c.listed), std::string::npos) << mdir(after, c.mtoolsDir);
        }
        std::vector<uint8_t> still;
        ASSERT_TRUE(mtype(after, c.keep, still));
        EXPECT_EQ(still, kept);
        // Byte 16 of the boot sector is the number of FAT copies. Entry 0 means a free cluster,
        // and it is looked up in each copy separately.
        const int copies = f.drives[d].data[16];
        for (uint16_t cl : c.chain)
            for (int k = 0; k < copies; ++k) EXPECT_EQ(fatEntry(f.drives[d].data, k, cl), 0) << "cluster " << cl << " copy " << k;
        removeDir(dir);
    }
}

TEST(DriveFileRemove, RefusedWithoutTouchingTheVolume) {
    REQUIRE_IMAGE(path, "floppy144.img");
    plat::FakeScope scope;
    auto& f = scope.fake;
    int d = mountImage(f, path);
    ASSERT_GE(d, 0);
    const std::string drive = std::string(1, static_cast<char>('A' + d)) + ":";
    const std::vector<uint8_t> image = f.drives[d].data;
    // In order: a read-only file, a directory, a missing file, a missing directory on the way, and
    // the root itself.
    for (const char* p : {"\\READONLY.TXT", "\\DOC", "\\NOSUCH.TXT", "\\DOC\\NOSUCH\\X.TXT", "\\"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(plat::fileRemove((drive + p).c_str()), -1);
        EXPECT_TRUE(f.drives[d].data == image);
    }
    // A file open now stays until it is closed.
    plat::File* open = plat::fileOpen((drive + "\\HELLO.TXT").c_str(), "rb");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(plat::fileRemove((drive + "\\HELLO.TXT").c_str()), -1);
    EXPECT_TRUE(f.drives[d].data == image);
    // The close has to come before the next removal: the same call that was just refused now
    // succeeds.
    plat::fileClose(open);
    EXPECT_EQ(plat::fileRemove((drive + "\\HELLO.TXT").c_str()), 0);
    EXPECT_EQ(plat::fileRemove((drive + "\\HELLO.TXT").c_str()), -1);  // gone now
}

TEST(HostFileRemove, UnlinksTheFile) {
    // The fake's files in memory.
    {
        // The inner block ends this scope before the second half asks for the installed backend.
        plat::FakeScope scope;
        scope.fake.files["notes.txt"].data = {'h', 'i'};
        EXPECT_EQ(plat::fileRemove("notes.txt"), 0);
        EXPECT_EQ(scope.fake.files.count("notes.txt"), 0u);
        EXPECT_EQ(plat::fileRemove("notes.txt"), -1);
    }
    // The real files of this machine.
    HostFilesFake fake;
    // The fake is a local object, so the previous backend is put back at the end; otherwise a
    // pointer to a dead object would stay installed.
    plat::Backend* previous = plat::installed();
    plat::install(&fake);
    std::string dir = makeTempDir();
    const std::string p = dir + "/GONE.TXT";
    writeHostFile(p, {'x'});
    EXPECT_EQ(plat::fileRemove(p.c_str()), 0);
    // An empty result alone could also mean a file cut to zero bytes; the second removal, which
    // must fail, shows that the file is gone.
    EXPECT_TRUE(readHostFile(p).empty());
    EXPECT_EQ(plat::fileRemove(p.c_str()), -1);
    removeDir(dir);
    plat::install(previous);
}

}  // namespace
