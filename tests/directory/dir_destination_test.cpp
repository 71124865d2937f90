// Where the directory editor's Copy writes: an answer that begins with '\'
// is a directory on the drive being edited (checked with mtools and
// fsck.fat); a host path that names a mounted image is refused before
// anything is opened.
#include <gtest/gtest.h>

#include "directory/dir_ops_rig.h"
#include "disk/destination.h"
#include "disk/mount.h"
#include "support/fixtures.h"

namespace {

using opsrig::Rig;
namespace key = opsrig::key;

const std::string kDone = SJS("COPYは終了しました") + std::string(12, ' ');
const std::string kFailed = SJS("COPYは失敗しました") + std::string(12, ' ');

TEST(CopyDestination, TheDestinationRule) {
    struct Case {
        const char* answer;
        int drive;
        const char* path;
    } cases[] = {
        {"\\", 0, "A:\\"},          {"\\SUB\\", 0, "A:\\SUB\\"}, {"\\X.BIN", 2, "C:\\X.BIN"},
        {"B:\\", 0, "B:\\"},        {"b:x", 0, "b:x"},          {"out", 0, "out"},
        {"./d.img", 0, "./d.img"},  {"/tmp", 0, "/tmp"},        {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(disk::destinationPath(c.answer, c.drive), c.path) << c.answer;
}

TEST(CopyDestination, ABackslashIsTheRootOfTheDriveBeingEdited) {
    if (fixtures::run("command -v fsck.fat >/dev/null && command -v mdir >/dev/null") != 0) {
        if (fixtures::inCi()) FAIL() << "fsck.fat or mdir missing in CI";
        GTEST_SKIP() << "fsck.fat or mdir missing";
    }
    REQUIRE_TEST_IMAGE(image, "hostdest.img");
    struct Case {
        const char* answer;
        std::string report;
        const char* listing;  // mdir -b -/ of the image afterwards
    } cases[] = {
        // From the root, '\' is the source itself: refused, nothing written.
        {"\\", kFailed, "::/README.TXT\n::/X.BIN\n::/SUB/\n::/SUB/INNER.TXT\n"},
        {"\\SUB\\", kDone, "::/README.TXT\n::/X.BIN\n::/SUB/\n::/SUB/INNER.TXT\n::/SUB/README.TXT\n"},
        {"\\SUB", kDone, "::/README.TXT\n::/X.BIN\n::/SUB/\n::/SUB/INNER.TXT\n::/SUB/README.TXT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Rig r(image);
        ASSERT_TRUE(r.opened);
        r.at(1);  // README.TXT
        r.text(c.answer);
        r.key(key::enter);
        EXPECT_FALSE(r.run(directory::copyRecord));  // the report waits for a key
        EXPECT_EQ(r.boxLine(14), c.report);
        EXPECT_TRUE(r.f.files.empty()) << "a host file was written: " << r.f.files.begin()->first;
        fixtures::TempFile t("copy-dest.img");
        ASSERT_TRUE(testvol::saveFile(t.path, r.disk()));
        std::string fsck, listing;
        EXPECT_EQ(fixtures::run("fsck.fat -n '" + t.path + "' 2>&1", &fsck), 0) << fsck;
        EXPECT_EQ(fixtures::run("MTOOLS_SKIP_CHECK=1 mdir -b -/ -i '" + t.path + "' :: 2>&1", &listing), 0);
        EXPECT_EQ(listing, c.listing);
        if (c.report == kDone) {
            std::string text;
            EXPECT_EQ(fixtures::run("MTOOLS_SKIP_CHECK=1 mtype -i '" + t.path + "' ::SUB/README.TXT", &text), 0);
            EXPECT_EQ(text, std::string(99, 'R') + "\n");
        }
    }
}

TEST(CopyDestination, AMountedImageIsRefusedBeforeItIsOpened) {
    REQUIRE_TEST_IMAGE(image, "hostdest.img");
    // "." with an image named like the file, and a path straight to it.
    for (const char* answer : {".", "./", "img"}) {
        SCOPED_TRACE(answer);
        Rig r(image);
        ASSERT_TRUE(r.opened);
        const std::string target = std::string(answer) == "img" ? "img/README.TXT" : "./README.TXT";
        r.f.files[target].data.assign(4096, 0x33);
        r.f.mountedHostPaths = {target};
        r.at(1);
        r.text(answer);
        r.key(key::enter);
        EXPECT_FALSE(r.run(directory::copyRecord));
        EXPECT_EQ(r.boxLine(14), kFailed);
        ASSERT_EQ(r.f.files.size(), 1u);
        EXPECT_EQ(r.f.files[target].data, std::vector<uint8_t>(4096, 0x33)) << "the image was replaced";
    }
}

}  // namespace
