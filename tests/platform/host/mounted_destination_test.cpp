// The host's answer to "does this path name a mounted image?": the same
// file whatever the path, links followed; other files, missing paths and
// images no longer mounted do not. A block device is checked by its device
// number (the loop-device benchmark and the e2e tests reach those).
#include "platform/host/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/host_backend.h"
#include "platform/platform.h"
#include "platform/sampledisk.h"

namespace {

struct MountedDestination : testing::Test {
    std::string dir = testing::TempDir() + "torv-mdest-" + std::to_string(::getpid());
    void SetUp() override {
        hostdrives::unmountAll();
        ::mkdir(dir.c_str(), 0700);
    }
    void TearDown() override {
        hostdrives::unmountAll();
        for (const char* n : {"d.img", "e.img", "link.img", "hard.img", "sub/rel.img"}) ::unlink((dir + "/" + n).c_str());
        ::rmdir((dir + "/sub").c_str());
        ::rmdir(dir.c_str());
    }
    std::string image(const std::string& name) {
        const std::string p = dir + "/" + name;
        auto v = sampledisk::build();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
        return p;
    }
    bool mount(const std::string& p, bool readOnly = false) {
        hostdrives::MountRequest r;
        r.path = p;
        r.readOnly = readOnly;
        std::string error, notice;
        return hostdrives::mountImage(r, &error, &notice);
    }
};

TEST_F(MountedDestination, TheSameFileByAnyPath) {
    const std::string d = image("d.img"), e = image("e.img");
    ASSERT_EQ(::symlink(d.c_str(), (dir + "/link.img").c_str()), 0);
    ASSERT_EQ(::link(d.c_str(), (dir + "/hard.img").c_str()), 0);
    ::mkdir((dir + "/sub").c_str(), 0700);
    ASSERT_TRUE(mount(d));
    struct Case {
        std::string path;
        bool mounted;
    } cases[] = {
        {d, true},
        {dir + "/./d.img", true},
        {dir + "/sub/../d.img", true},
        {dir + "/link.img", true},
        {dir + "/hard.img", true},
        {e, false},
        {dir + "/missing.img", false},
        {dir, false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hostdrives::namesMountedImage(c.path), c.mounted) << c.path;
    // Read-only mounts count too; an image no longer mounted does not.
    hostdrives::unmountAll();
    EXPECT_FALSE(hostdrives::namesMountedImage(d));
    ASSERT_TRUE(mount(e, true));
    EXPECT_TRUE(hostdrives::namesMountedImage(e));
    EXPECT_FALSE(hostdrives::namesMountedImage(d));
}

TEST_F(MountedDestination, TheFileServicesAskTheHostForHostPathsOnly) {
    const std::string d = image("d.img");
    ASSERT_TRUE(mount(d));
    plat::Backend* previous = plat::installed();
    plat::install(&hostterm::backend());
    // The editors' form of a path: '\' between its parts.
    std::string dosForm = d;
    for (char& c : dosForm)
        if (c == '/') c = '\\';
    EXPECT_TRUE(plat::fileNamesMountedDrive(d.c_str()));
    EXPECT_TRUE(plat::fileNamesMountedDrive(dosForm.c_str()));
    EXPECT_FALSE(plat::fileNamesMountedDrive("A:\\D.IMG"));
    EXPECT_FALSE(plat::fileNamesMountedDrive((dir + "/other.img").c_str()));
    plat::install(previous);
}

}  // namespace

namespace {

// Runs a command; its first line of output in *out.
bool runLine(const std::string& command, std::string* out = nullptr) {
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return false;
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    const int status = ::pclose(p);
    if (out) {
        *out = got ? line : "";
        while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
    }
    return status == 0;
}

// A loop device over an image of two FAT partitions, detached at the end.
struct LoopDisk {
    std::string device;
    explicit LoopDisk(const std::string& image) {
        if (!runLine("losetup -f --show -P -r '" + image + "'", &device) || device.empty()) device.clear();
    }
    ~LoopDisk() {
        if (!device.empty()) runLine("losetup -d '" + device + "'");
    }
};

}  // namespace

// Block devices: a mounted disk and a link to it are refused; where the
// kernel makes partition devices, a mounted disk refuses its partitions and
// a mounted partition its whole disk, not the other partition. Needs loop
// devices (root): skipped where losetup fails.
TEST_F(MountedDestination, ABlockDeviceItsWholeDiskAndItsPartitions) {
    const auto sample = sampledisk::build();
    const size_t part = sample.size();
    std::vector<uint8_t> disk(2048 * 512 + 2 * part + 2048 * 512, 0);
    for (int n = 0; n < 2; ++n) {
        uint8_t* e = disk.data() + 446 + 16 * n;
        e[4] = 0x06;
        const uint32_t lba = 2048 + static_cast<uint32_t>(n * part / 512), count = static_cast<uint32_t>(part / 512);
        for (int k = 0; k < 4; ++k) {
            e[8 + k] = static_cast<uint8_t>(lba >> (8 * k));
            e[12 + k] = static_cast<uint8_t>(count >> (8 * k));
        }
        std::copy(sample.begin(), sample.end(), disk.begin() + static_cast<long>(lba) * 512);
    }
    disk[510] = 0x55;
    disk[511] = 0xAA;
    const std::string img = dir + "/d.img";
    std::ofstream(img, std::ios::binary).write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
    LoopDisk loop(img);
    if (loop.device.empty()) GTEST_SKIP() << "no loop device to be had (losetup needs root)";
    const std::string link = dir + "/link.img";
    ASSERT_EQ(::symlink(loop.device.c_str(), link.c_str()), 0);
    // The whole disk mounted: the device, a link to it; the file behind it
    // and another image are other files.
    ASSERT_TRUE(mount(loop.device, true));
    EXPECT_TRUE(hostdrives::namesMountedImage(loop.device));
    EXPECT_TRUE(hostdrives::namesMountedImage(link));
    EXPECT_FALSE(hostdrives::namesMountedImage(image("e.img")));
    const std::string p1 = loop.device + "p1", p2 = loop.device + "p2";
    struct stat st {};
    for (int i = 0; i < 25 && ::stat(p2.c_str(), &st) != 0; ++i) ::usleep(20000);
    if (::stat(p1.c_str(), &st) == 0 && ::stat(p2.c_str(), &st) == 0) {
        // Where the kernel made the partitions' devices: a partition of
        // the mounted disk is refused; with a partition mounted, its whole
        // disk is too, the other partition is not.
        EXPECT_TRUE(hostdrives::namesMountedImage(p1)) << "a partition of the mounted disk";
        EXPECT_TRUE(hostdrives::namesMountedImage(p2));
        hostdrives::unmountAll();
        ASSERT_TRUE(mount(p1, true));
        EXPECT_TRUE(hostdrives::namesMountedImage(p1));
        EXPECT_TRUE(hostdrives::namesMountedImage(loop.device)) << "its whole disk";
        EXPECT_FALSE(hostdrives::namesMountedImage(p2)) << "another partition of the disk";
    }
    hostdrives::unmountAll();
    EXPECT_FALSE(hostdrives::namesMountedImage(loop.device));
}
