// Start-up: screen checks, drive choice, the drive's parameters and FAT,
// the restart after a command, and their exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "screen/screen.h"
#include "screen/sjis.h"
#include "shell/main_menu.h"
#include "shell/loader.h"
#include "shell_support.h"
#include "format/fatfmt.h"
#include "test_image.h"

namespace {

using shelltest::runTorv;

// Drive numbers count from 0, so currentDosDrive 1 is B. shown is the letter expected at column 10
// of row 1.
struct DriveArgCase {
    std::vector<std::string> args;
    int currentDosDrive;
    char shown;
};

// Without an argument the current drive is taken. An argument names the drive by letter, in either
// case and with or without a colon, or by a number that counts from 1. The "1" and "a" cases run
// with B as the current drive, so that an A on the screen can only have come from the argument.
TEST(StartUp, ChoosesTheDriveFromTheFirstArgument) {
    const DriveArgCase cases[] = {
        {{"TORV.EXE"}, 1, 'B'},      {{"TORV.EXE"}, 0, 'A'},        {{"TORV.EXE", "b:"}, 0, 'B'},
        {{"TORV.EXE", "B"}, 0, 'B'}, {{"TORV.EXE", "1"}, 1, 'A'},   {{"TORV.EXE", "a", "b"}, 1, 'A'},
    };
    for (const auto& c : cases) {
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.addDrive(testimage::floppy144());
        f.addDrive(testimage::floppy144(10));
        f.curDrive = c.currentDosDrive;
        auto o = runTorv(c.args);
        // No key is scripted, so a start that gets as far as the menu stops there waiting for one.
        ASSERT_TRUE(o.waiting) << c.args.size();
        EXPECT_EQ(f.charAt(10, 1), c.shown) << (c.args.size() > 1 ? c.args[1] : "(none)");
        EXPECT_EQ(shell::menu.session.drive, c.shown - 'A');
    }
}

// '%n' of the command templates is the program's own directory: from the
// path the program was started with, or from the machine when it was
// started by name alone (found through the search path).
TEST(StartUp, ProgramDirectoryForTheTemplates) {
    // The directory is argv0 up to its last separator, backslash or slash, without the separator
    // itself. With no separator in argv0 the machine's directory is used, less a trailing slash,
    // and if that is empty too, '%n' expands to nothing.
    const struct {
        const char* argv0;
        const char* machineDir;
        const char* expanded;
    } cases[] = {
        {"C:\\TOOLS\\TORV.EXE", "/opt/torv/bin", "C:\\TOOLS"},
        {"./build/torv", "/opt/torv/bin", "./build"},
        {"torv", "/opt/torv/bin", "/opt/torv/bin"},
        {"torv", "/opt/torv/bin/", "/opt/torv/bin"},
        {"torv", "", ""},
    };
    for (const auto& c : cases) {
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.addDrive(testimage::floppy144());
        f.programDir = c.machineDir;
        // The start has to run before the expansion, which reads the programPath it leaves in
        // shell::menu.
        ASSERT_TRUE(runTorv({c.argv0}).waiting) << c.argv0;
        char out[64];
        shell::expandTemplate("%n", 0, "\\*.*", shell::menu.programPath, out);
        EXPECT_STREQ(out, c.expanded) << c.argv0 << " in " << c.machineDir;
    }
}

TEST(StartUp, InvalidDriveShowsTheDiskMessageAndEndsWithStatusOne) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"garbage boot sector", {"TORV.EXE"}},
        {"no such drive", {"TORV.EXE", "c"}},
    };
    // Each case runs the program twice on one fake. The first run has no key and stops at the box,
    // so that its text can be read; the second starts from the beginning with a key to close the
    // box and reaches the exit status.
    for (const auto& c : cases) {
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.addDrive(testimage::garbage());
        f.addDrive(testimage::floppy144());
        auto waiting = runTorv(c.args);
        ASSERT_TRUE(waiting.waiting) << c.what << ": the message waits for a key";
        // Two-line report box at (23, 14).
        EXPECT_EQ(f.charAt(23, 14), screen::frameTopLeft) << c.what;
        EXPECT_EQ(f.attrAt(23, 14), screen::colBoxMessage) << c.what;
        // The message is 26 double-byte characters, 52 columns: 15 characters fill the 30 columns
        // of the first row and the other 11 take 22 columns of the second.
        EXPECT_EQ(f.textAt(24, 15, 30) + f.textAt(24, 16, 22),
                  SJS("ディスクがセットされていないか、不正なディスクです。"))
            << c.what;
        EXPECT_EQ(f.textAt(24, 17, 22), SJS("何かキーを押して下さい")) << c.what;
        f.pushChar(' ');
        uint8_t palette[17];
        std::memcpy(palette, f.palette, 17);
        auto o = runTorv(c.args);
        EXPECT_TRUE(o.ended) << c.what;
        EXPECT_EQ(o.status, 1) << c.what;
        EXPECT_EQ(0, std::memcmp(f.palette, screen::programPalette, 17)) << "the palette is left as it is";
    }
}

// A drive whose journal cannot be written was opened read-only: the start
// says so in a box, and the menu comes after a key.
TEST(StartUp, AJournalThatCannotBeWrittenIsToldInABox) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.addDrive(testimage::floppy144());
    f.notice = plat::kJournalReadOnly;
    auto waiting = runTorv({"TORV.EXE"});
    ASSERT_TRUE(waiting.waiting) << "the box waits for a key";
    EXPECT_EQ(f.charAt(23, 14), screen::frameTopLeft);
    EXPECT_EQ(f.attrAt(23, 14), screen::colBoxMessage);
    EXPECT_EQ(f.textAt(24, 15, 30) + f.textAt(24, 16, 20), SJS("ジャーナルが書けないので、読み出し専用で開きました"));
    EXPECT_EQ(f.textAt(24, 17, 22), SJS("何かキーを押して下さい"));
    // The first run is still held by the box here, so the summary line must not have been drawn
    // yet.
    EXPECT_NE(f.textAt(2, 1, 9), "Drive : A") << "the menu comes after the box";
    f.pushChar(' ');
    ASSERT_TRUE(runTorv({"TORV.EXE"}).waiting);
    EXPECT_EQ(f.textAt(2, 1, 9), "Drive : A");

    // Without the notice no box.
    plat::FakeScope quiet;
    quiet.fake.addDrive(testimage::floppy144());
    ASSERT_TRUE(runTorv({"TORV.EXE"}).waiting);
    EXPECT_NE(quiet.fake.charAt(23, 14), screen::frameTopLeft);
}

// A boot sector refused for its sector or cluster size: after the disk
// message a second report says which; any other refusal shows the one.
TEST(StartUp, ARefusedBootSectorSaysWhy) {
    // Both 128 KiB cases multiply out to 131072 bytes, 4096 * 32 and 2048 * 64, so the limit is on
    // the product and not on either field alone. 3 sectors per cluster is refused too, but has no
    // second report.
    struct Case {
        const char* what;
        uint16_t bytesPerSector;
        uint8_t sectorsPerCluster;
        std::string reason;  // "" for none
    } cases[] = {
        {"128 KiB clusters", 4096, 32, SJS("クラスタが64KBを超えています。")},
        {"128 KiB clusters of 2048-byte sectors", 2048, 64, SJS("クラスタが64KBを超えています。")},
        {"8192-byte sectors", 8192, 1, SJS("セクタの長さが扱えない値です。")},
        {"256-byte sectors", 256, 1, SJS("セクタの長さが扱えない値です。")},
        {"3 sectors per cluster", 512, 3, ""},
    };
    for (const auto& c : cases) {
        plat::FakeScope scope;
        auto& f = scope.fake;
        std::vector<uint8_t> img = testimage::floppy144();
        // Bytes 11 and 12 of the boot sector hold the sector size, low byte first, and byte 13 the
        // sectors per cluster: 4096 is 0x1000 and is stored as 00 10.
        img[11] = static_cast<uint8_t>(c.bytesPerSector);
        img[12] = static_cast<uint8_t>(c.bytesPerSector >> 8);
        img[13] = c.sectorsPerCluster;
        f.addDrive(img);
        ASSERT_TRUE(runTorv({"TORV.EXE"}).waiting) << c.what;
        EXPECT_EQ(f.textAt(24, 15, 30) + f.textAt(24, 16, 22),
                  SJS("ディスクがセットされていないか、不正なディスクです。"))
            << c.what;
        // One key closes the disk message only. The next run therefore either ends, when there is
        // no reason to give, or stops at the second box.
        f.pushChar(' ');
        auto o = runTorv({"TORV.EXE"});
        if (c.reason.empty()) {
            EXPECT_TRUE(o.ended) << c.what;
            EXPECT_EQ(o.status, 1) << c.what;
            continue;
        }
        ASSERT_TRUE(o.waiting) << c.what << ": the reason waits for a key";
        EXPECT_EQ(f.charAt(23, 14), screen::frameTopLeft) << c.what;
        EXPECT_EQ(f.attrAt(24, 15), screen::colBoxText) << c.what;
        EXPECT_EQ(f.textAt(24, 15, 30), c.reason) << c.what;
        // The reason fits in one row, so the key prompt is on row 16, one higher than in the disk
        // message's box.
        EXPECT_EQ(f.textAt(24, 16, 22), SJS("何かキーを押して下さい")) << c.what;
        f.pushChar(' ');  // each run starts again: a key for either box
        f.pushChar(' ');
        o = runTorv({"TORV.EXE"});
        EXPECT_TRUE(o.ended) << c.what;
        EXPECT_EQ(o.status, 1) << c.what;
    }
}

// The first two cases miss the 80x25 limit by one, in the columns and then in the rows, so each
// limit is tested alone. The third has a sufficient size and fails on the video mode only, so its
// message has no size line.
TEST(StartUp, UnusableScreensEndWithStatusZeroBeforeDrawing) {
    struct Case {
        uint16_t columns;
        uint8_t rows;
        uint8_t mode;
        const char* message;
    } cases[] = {
        {79, 25, 3, "Sorry,too small screen size for TORV.\ntorv needs a terminal of at least 80x25; this one is 79x25\n"},
        {80, 24, 3, "Sorry,too small screen size for TORV.\ntorv needs a terminal of at least 80x25; this one is 80x24\n"},
        {80, 25, 7, "Sorry,not supported current video mode.\n"},
    };
    for (const auto& c : cases) {
        plat::FakeScope scope(c.columns, c.rows, c.mode);
        auto& f = scope.fake;
        f.addDrive(testimage::floppy144());
        auto o = runTorv();
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(f.err, c.message);
        // The refusal goes to the error output alone: the screen is not refreshed and nothing is
        // written to the normal output.
        EXPECT_EQ(f.refreshCalls, 0);
        EXPECT_TRUE(f.out.empty());
        EXPECT_EQ(f.drives[0].reads, 0) << "no disk access before the screen is accepted";
    }
}

// One bad sector makes a whole copy unusable, and the two copies are not pieced together. With
// sectors 1 and 18 bad, the counterparts 10 and 9 can still be read, so every part of the table
// exists in one copy or the other, yet the start is refused.
TEST(StartUp, NoReadableFatCopyShowsTheDiskMessageAndEndsWithStatusOne) {
    // Copy 1 is sectors 1 to 9, copy 2 sectors 10 to 18: a bad sector in
    // each, at the start and further in.
    const std::set<uint32_t> cases[] = {{1, 10}, {1, 18}, {9, 10}, {5, 14}};
    for (const auto& bad : cases) {
        // The set is ordered, so the trace shows the lower sector, the one in copy 1.
        SCOPED_TRACE(*bad.begin());
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.addDrive(testimage::floppy144());
        f.drives[0].badSectors = bad;
        auto waiting = runTorv();
        ASSERT_TRUE(waiting.waiting) << "the message waits for a key";
        EXPECT_EQ(f.charAt(23, 14), screen::frameTopLeft);
        EXPECT_EQ(f.attrAt(23, 14), screen::colBoxMessage);
        EXPECT_EQ(f.textAt(24, 15, 30) + f.textAt(24, 16, 22),
                  SJS("ディスクがセットされていないか、不正なディスクです。"));
        EXPECT_EQ(f.attrAt(24, 15), screen::colBoxText);
        EXPECT_EQ(f.textAt(24, 17, 22), SJS("何かキーを押して下さい"));
        EXPECT_EQ(f.charAt(2, 1), ' ') << "no menu behind it";
        f.pushChar(' ');
        auto o = runTorv();
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.status, 1);
    }
}

// FAT copy 1 cannot be read, copy 2 can: the question at (23, 10); yes goes
// on with copy 2's table, no ends with the disk message and status 1.
TEST(StartUp, AnUnreadableFirstFatCopyAsksForTheSecond) {
    for (char answer : {'y', 'n'}) {
        SCOPED_TRACE(answer);
        plat::FakeScope scope;
        auto& f = scope.fake;
        std::vector<uint8_t> img = testimage::floppy144();
        // Copy 2 alone holds a chain 40 -> 41.
        testvol::Geometry g;
        // Copy 2 starts after the reserved sector and the 9 sectors of copy 1: (1 + 9) * 512 =
        // byte 5120.
        const size_t copy2 = static_cast<size_t>(g.reservedSectors + g.sectorsPerFat) * g.bytesPerSector;
        fatfmt::setFatEntry(img.data() + copy2, static_cast<size_t>(g.sectorsPerFat) * 512, fatfmt::FatWidth::fat12, 40, 41);
        fatfmt::setFatEntry(img.data() + copy2, static_cast<size_t>(g.sectorsPerFat) * 512, fatfmt::FatWidth::fat12, 41, 0xFFF);
        f.addDrive(img);
        // Sector 3 lies in copy 1, which takes sectors 1 to 9; copy 2 stays readable.
        f.drives[0].badSectors = {3};
        auto asked = runTorv();
        ASSERT_TRUE(asked.waiting) << "the question waits";
        EXPECT_EQ(f.charAt(23, 10), screen::frameTopLeft);
        EXPECT_EQ(f.textAt(24, 11, 30) + f.textAt(24, 12, 12), SJS("ＦＡＴ１が読めません。ＦＡＴ２を使いますか"));
        f.pushChar(static_cast<uint8_t>(answer));
        auto o = runTorv();
        if (answer == 'y') {
            EXPECT_TRUE(o.waiting) << "the main menu runs";
            // The image's own chain is 2 to 4, so cluster 40 is free in copy 1 and the value 41
            // can only have come from copy 2. Entry 2 is the same in both copies and shows that
            // the rest of the table was loaded as well.
            EXPECT_EQ(shell::menu.session.fat.entry[40], 41);
            EXPECT_EQ(shell::menu.session.fat.entry[41], 0xFFF);
            EXPECT_EQ(shell::menu.session.fat.entry[2], 3);
            EXPECT_TRUE(shell::menu.session.fat.complete);
        } else {
            ASSERT_TRUE(o.waiting) << "the disk message waits for its key";
            EXPECT_EQ(f.textAt(24, 15, 30) + f.textAt(24, 16, 22),
                      SJS("ディスクがセットされていないか、不正なディスクです。"));
            // The run above used up its 'n', and the next one asks again from the start: 'n'
            // answers the question and the space closes the disk message.
            f.pushChar('n');
            f.pushChar(' ');
            auto end = runTorv();
            EXPECT_TRUE(end.ended);
            EXPECT_EQ(end.status, 1);
        }
    }
}

// The summary's K is 1000 bytes, rounded down: 2847 clusters * 512 = 1457664 gives 1457K, and the
// 2747 free ones, 1406464 bytes, give 1406K.
TEST(StartUp, SummaryTotalsComeFromTheFat) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.addDrive(testimage::floppy144(100));
    ASSERT_TRUE(runTorv().waiting);
    EXPECT_EQ(shell::menu.totalBytes, 1457664u);
    EXPECT_EQ(shell::menu.freeBytes, (2847u - 100u) * 512u);
    EXPECT_EQ(f.textAt(58, 2, 7), "1457K  ");
    EXPECT_EQ(f.textAt(72, 2, 7), "1406K  ");
    EXPECT_EQ(f.textAt(9, 2, 4), "\\*.*");
}

// A loader area as the loader leaves it after running a command.
std::vector<uint8_t> loaderArea(uint8_t resume, uint8_t pause, uint16_t drive, const char* path) {
    // Words are stored low byte first, so the offset 0x200 is written as 00 02. Whatever is not
    // set below stays zero, the high byte of the drive included. The path starts at byte 8 of the
    // 0x108-byte block, which leaves 0x100 bytes for it with its terminating NUL.
    std::vector<uint8_t> a(0x400, 0);
    std::memcpy(a.data() + shell::link::kSignature, "TORV.COM", 8);
    a[shell::link::kStateOffset] = 0x00;
    a[shell::link::kStateOffset + 1] = 0x02;  // block at 0x200
    a[shell::link::kStateSize] = 0x08;
    a[shell::link::kStateSize + 1] = 0x01;  // 0x108 bytes
    a[shell::link::kStartFlag] = shell::link::kRunCommand;
    uint8_t* s = a.data() + 0x200;
    s[0] = resume;
    s[1] = pause;
    s[2] = static_cast<uint8_t>(drive);
    std::strcpy(reinterpret_cast<char*>(s + 8), path);
    return a;
}

// The saved state names drive 1, B, while the argument says A, so the letter on the screen tells
// which of them was followed.
TEST(StartUp, RestartRestoresTheStateAndPausesForTheCommandOutput) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.addDrive(testimage::floppy144());
    f.addDrive(testimage::floppy144());
    f.loaderArea = loaderArea(0, 1, 1, "\\DOS\\*.*");
    f.pushChar('x');  // the key that ends the pause
    auto o = runTorv({"TORV.EXE", "a"});
    ASSERT_TRUE(o.waiting);
    // Position 0 means that the return message is the very first output, ahead of anything the
    // menu writes.
    EXPECT_EQ(f.out.find(SJS("TORV.EXEに戻ります。") + "\n" + SJS("何かキーを押して下さい") + "\n"), 0u);
    EXPECT_TRUE(f.keys.empty());
    EXPECT_EQ(f.charAt(10, 1), 'B') << "the saved drive wins over the argument";
    EXPECT_EQ(f.textAt(9, 2, 8), "\\DOS\\*.*");
}

// A change of size while a command's output waits for its key leaves the
// output as it is; the menu then comes at the new size, or, below 80x25,
// the size line first, with the keys meanwhile dropped.
TEST(StartUp, AChangeOfSizeDuringThePauseKeepsTheOutputAndTheMenuTakesIt) {
    struct Case {
        const char* what;
        uint16_t cols;
        uint8_t rows;
        bool small;
    } cases[] = {{"larger", 132, 50, false}, {"too small", 70, 20, true}};
    for (const Case& c : cases) {
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.addDrive(testimage::floppy144());
        f.loaderArea = loaderArea(0, 1, 0, "\\*.*");
        f.pushResize(c.cols, c.rows);
        f.pushChar('x');  // the key that ends the pause
        if (c.small) {
            f.pushChar('q');  // no command while the screen is too small
            // 100x30 is large enough again, so the menu can be drawn and the run ends waiting in
            // it.
            f.pushResize(100, 30);
        }
        ASSERT_TRUE(runTorv({"TORV.EXE"}).waiting) << c.what;
        EXPECT_EQ(f.video.columns, c.small ? 100 : c.cols) << c.what;
        // The menu is at most 100 columns wide and is centred on a wider screen: at 132 columns it
        // starts at (132 - 100) / 2 = 16.
        const int x0 = f.video.columns > 100 ? (f.video.columns - 100) / 2 : 0;
        EXPECT_EQ(f.textAt(x0 + 29, 0, 19), "  < < T O R V > >  ") << c.what;
        EXPECT_EQ(f.textAt(x0 + 2, f.video.rows - 2, 5), "Logds") << c.what << ": the key bar on the new last row";
        const size_t drawn = static_cast<size_t>(f.video.columns) * (f.video.rows - 1);  // the last row never is
        // f.screen is compared with f.shown cell by cell, so a part that was drawn but not
        // refreshed after the change of size would fail here.
        EXPECT_TRUE(std::equal(f.shown.begin(), f.shown.begin() + static_cast<long>(drawn), f.screen.begin()))
            << c.what << ": not all of the menu was shown";
        EXPECT_NE(f.out.find(SJS("何かキーを押して下さい")), std::string::npos) << c.what;
        // The prompt is 11 double-byte characters, 22 bytes, and a newline, so the clear sequence
        // has to follow exactly 23 bytes after the prompt's start.
        EXPECT_EQ(f.out.find("\x1b[2J"), f.out.find(SJS("何かキーを押して下さい")) + 23)
            << c.what << ": the output is cleared only after the key";
    }
}

// The saved drive 3 is D and only A exists. The pause flag is 0, so the return message must not
// appear, and the one key closes the disk message.
TEST(StartUp, RestartOnADriveThatIsNowInvalidEndsWithTheDiskMessage) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.addDrive(testimage::floppy144());
    f.loaderArea = loaderArea(0, 0, 3, "\\*.*");
    f.pushChar(' ');
    auto o = runTorv();
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(f.out.find(SJS("TORV.EXEに戻ります。")) == std::string::npos);
}

}  // namespace

namespace {

// The resume flag makes the start select entry 3 without a key. It is cleared on use, since a flag
// left set would open the mode again.
TEST(StartUp, RestartWithTheResumeFlagOpensTheDirectoryMode) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.addDrive(testimage::floppy144());
    f.loaderArea = loaderArea(1, 0, 0, "\\*.*");
    auto o = runTorv();
    ASSERT_TRUE(o.waiting);
    EXPECT_EQ(shell::menu.selected, 3);
    EXPECT_EQ(shell::menu.resume, 0) << "the flag is used once";
}

}  // namespace
