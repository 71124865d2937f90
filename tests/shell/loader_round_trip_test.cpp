// The whole road of a command through the loader, on the fake: the menu
// leaves the command and its state in the loader's area and ends; the
// loader (played here by the test) sets the flag the way it does after
// running the command, and the next start continues where the user was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fake.h"
#include "screen/sjis.h"
#include "shell/loader.h"
#include "shell_support.h"
#include "test_image.h"

namespace {

using shelltest::runTorv;

constexpr uint16_t kEnter = 0x1C0D, kF1 = 0x3B00, kF9 = 0x4300;

std::vector<uint8_t> freshLoaderArea() {
    std::vector<uint8_t> a(0x400, 0);
    std::memcpy(a.data() + 0x160, "TORV.COM", 8);
    a[0x180] = 0x00;
    a[0x181] = 0x02;  // state block at 0x200
    a[0x182] = 0x08;
    a[0x183] = 0x01;  // 264 bytes: a 255-character path
    return a;
}

std::string tail(const plat::FakePlatform& f) {
    return std::string(reinterpret_cast<const char*>(f.loaderArea.data()) + 0x81, f.loaderArea[0x80] + 1);
}

// The loader's part after the editor ended with flag 2.
void loaderRunsTheCommand(plat::FakePlatform& f) {
    ASSERT_EQ(f.loaderArea[0x184], 2);
    f.loaderArea[0x184] = 1;
    f.keys.clear();
    f.out.clear();
}

class LoaderRoundTrip : public ::testing::Test {
protected:
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    void SetUp() override {
        f.addDrive(testimage::floppy144());
        f.addDrive(testimage::floppy144(20));
        f.loaderArea = freshLoaderArea();
    }
    void toDriveB() {
        f.pushKey(kF1);
        f.pushText("b");
        f.pushKey(kEnter);
    }
};

TEST_F(LoaderRoundTrip, DosShellEndsTheProgramAndTheRestartIsOnTheSameDrive) {
    toDriveB();
    f.pushKey(kF9);
    auto first = runTorv();
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(tail(f), "\r");
    EXPECT_EQ(f.loaderArea[0x80], 0);
    EXPECT_TRUE(f.interpreterRuns.empty()) << "with the loader the editor never runs the command itself";
    EXPECT_EQ(f.cursorShape, 0x0607) << "the cursor is shown for the shell";

    loaderRunsTheCommand(f);
    auto second = runTorv();
    ASSERT_TRUE(second.waiting);
    EXPECT_EQ(f.textAt(2, 1, 9), "Drive : B");
    EXPECT_TRUE(f.out.find(SJS("TORV.EXEに戻ります。")) == std::string::npos) << "the shell does not pause";
}

TEST_F(LoaderRoundTrip, OtherCommandPausesAfterTheRestartThenShowsTheMenu) {
    toDriveB();
    f.pushText("b");  // item 11: the command box
    f.pushText("echo hello");
    f.pushKey(kEnter);
    auto first = runTorv();
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(f.loaderArea[0x80], 12);
    EXPECT_EQ(tail(f), "/Cecho hello\r");

    loaderRunsTheCommand(f);
    f.pushChar(' ');  // the key that ends the pause
    auto second = runTorv();
    ASSERT_TRUE(second.waiting);
    EXPECT_EQ(f.out.find(SJS("TORV.EXEに戻ります。") + "\n" + SJS("何かキーを押して下さい") + "\n"), 0u)
        << "written before the screen is drawn";
    EXPECT_TRUE(f.keys.empty());
    EXPECT_EQ(f.textAt(2, 1, 9), "Drive : B");
    EXPECT_EQ(f.textAt(24, 3, 10), "  M A I N ");
}

TEST_F(LoaderRoundTrip, MenuItemCommandCarriesTheDriveIntoTheTail) {
    f.pushText("4");  // item 4: the run question, then the parameters
    f.pushText("y");
    f.pushKey(kEnter);
    f.pushKey(kEnter);
    auto first = runTorv();
    ASSERT_TRUE(first.ended);
    std::string t = tail(f);
    EXPECT_EQ(t.substr(0, 9), "/CQAPU A:");
    EXPECT_EQ(t.back(), '\r');
    EXPECT_EQ(size_t{f.loaderArea[0x80]}, t.size() - 1);
}

}  // namespace
