// The file services over the host's own drives and files: an image with a
// partition table mounted by the host drive layer, host files on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fake.h"
#include "platform/files.h"
#include "platform/files_support.h"
#include "platform/host/drives.h"
#include "platform/host/hostfiles.h"
#include "support/fixtures.h"

namespace {

using namespace filetest;

// The fake screen and keyboard; drives and files are the host's.
struct HostStack : HostFilesFake {
    bool getDpb(int d, uint8_t dpb[plat::kDpbSize]) override { return hostdrives::getDpb(d, dpb); }
    int readSectors(int d, uint32_t s, uint16_t n, void* b) override { return hostdrives::readSectors(d, s, n, b); }
    int writeSectors(int d, uint32_t s, uint16_t n, const void* b) override {
        return hostdrives::writeSectors(d, s, n, b);
    }
    uint16_t sectorSize(int d) override { return hostdrives::sectorSize(d); }
    void diskReset() override { hostdrives::diskReset(); }
};

struct Installed {
    HostStack stack;
    plat::Backend* previous = plat::installed();
    Installed() { plat::install(&stack); }
    ~Installed() {
        hostdrives::unmountAll();
        plat::install(previous);
    }
};

// Copies one file to another the way the directory editor's copy does.
bool copyWithStamp(const char* from, const char* to, uint16_t date, uint16_t time, uint8_t attr) {
    plat::File* src = plat::fileOpen(from, "r+b");
    if (!src) return false;
    plat::File* dst = plat::fileOpen(to, "w+b");
    if (!dst) {
        plat::fileClose(src);
        return false;
    }
    std::vector<uint8_t> buf(32768);
    size_t n;
    while ((n = plat::fileRead(src, buf.data(), buf.size())) > 0) plat::fileWrite(dst, buf.data(), n);
    plat::fileClose(src);
    plat::fileClose(dst);
    plat::File* stamp = plat::fileOpen(to, "rb");
    if (!stamp) return false;
    plat::fileSetDateTime(stamp, date, time);
    plat::fileClose(stamp);
    return plat::fileSetAttributes(to, attr) == 0;
}

TEST(FilesOnHostDrives, PartitionedImageAndHostFiles) {
    REQUIRE_IMAGE(img, "hdd-mbr.img");
    std::string dir = makeTempDir();
    std::string copy = dir + "/hdd.img";
    std::filesystem::copy_file(img, copy);
    {
        Installed in;
        std::string error, notice;
        hostdrives::MountRequest req;
        req.path = copy;
        req.drive = 0;
        ASSERT_TRUE(hostdrives::mountImage(req, &error, &notice)) << error;
        // Drive to host, host to drive, and within the drive.
        std::string hostOut = dir + "/readme.txt";
        uint16_t date = (21 << 9) | (2 << 5) | 3, time = (12 << 11) | (34 << 5) | 28;
        ASSERT_TRUE(copyWithStamp("A:\\README.TXT", hostOut.c_str(), date, time, 0x20));
        std::vector<uint8_t> readme = readHostFile(hostOut);
        ASSERT_FALSE(readme.empty());
        std::vector<uint8_t> big = lcg(3, 100000);
        writeHostFile(dir + "/big.bin", big);
        ASSERT_TRUE(copyWithStamp((dir + "\\big.bin").c_str(), "A:\\BIG.BIN", date, time, 0x20));
        ASSERT_TRUE(copyWithStamp("A:\\BIG.BIN", "A:\\BIG2.BIN", date, time, 0x21));
        // The read-only copy cannot be the source of another copy.
        EXPECT_FALSE(copyWithStamp("A:\\BIG2.BIN", "A:\\BIG3.BIN", date, time, 0x20));
        std::vector<uint8_t> got;
        ASSERT_TRUE(readThrough("A:\\BIG2.BIN", got));
        EXPECT_TRUE(got == big);
    }
    // The image as the tools see it.
    std::vector<uint8_t> got;
    ASSERT_TRUE(mtype(copy + "@@1M", "::/BIG.BIN", got));
    EXPECT_TRUE(got == lcg(3, 100000));
    ASSERT_TRUE(mtype(copy + "@@1M", "::/BIG2.BIN", got));
    EXPECT_EQ(got.size(), 100000u);
    std::string listing;
    sh("MTOOLS_SKIP_CHECK=1 mdir -i " + quote(copy + "@@1M") + " ::/", &listing);
    EXPECT_NE(listing.find("BIG      BIN    100000 2001-02-03  12:34"), std::string::npos) << listing;
    std::string part = dir + "/part.img", report;
    ASSERT_EQ(sh("dd if=" + quote(copy) + " of=" + quote(part) + " bs=512 skip=2048 status=none"), 0);
    EXPECT_EQ(fsck(part, &report), 0) << report;
    removeDir(dir);
}

}  // namespace
