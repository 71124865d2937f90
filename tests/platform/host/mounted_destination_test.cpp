// The host's answer to "does this path name a mounted image?": the same
// file whatever the path, links followed; other files, missing paths and
// images no longer mounted do not. A block device is checked by its device
// number (the loop-device benchmark and the e2e tests reach those).
#include "platform/host/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
