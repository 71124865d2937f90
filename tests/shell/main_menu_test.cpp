// The main menu: tables, drawing, dispatch, commands, the DOS shell, Quit
// and the drive change.
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/screen.h"
#include "screen/sjis.h"
#include "shell_support.h"
#include "test_image.h"

namespace {

using namespace screen;
using shelltest::runTorv;

// Lengths are counted with strlen, so in bytes: a double-byte character counts two, as many as the
// cells it fills. The menu and the question box read an item back as exactly 30 cells, so a row
// that is short or long by one byte shows up here.
TEST(MenuTables, FixedWidthRowsAndTheirOrder) {
    for (int i = 0; i < shell::kMenuRows; ++i) EXPECT_EQ(std::strlen(shell::menuItem(i)), 30u) << "item " << i;
    for (int i = 0; i < shell::kTemplateRows; ++i)
        EXPECT_EQ(std::strlen(shell::menuTemplate(i)), 40u) << "template " << i;
    // The count ends at the first row that begins with "$". Items are therefore 0 to 11, and row
    // 12, a "$" padded to the full width, is the end mark.
    EXPECT_EQ(shell::countMenuItems(), 12);
    EXPECT_EQ(std::string(shell::menuItem(12)), "$" + std::string(29, ' '));
    EXPECT_EQ(std::string(shell::menuItem(4)), SJS("ＦＡＴの最適化      (QAPU.EXE)"));
    EXPECT_EQ(std::string(shell::menuItem(11)), SJS("その他のコマンド              "));
    EXPECT_EQ(std::string(shell::menuTemplate(0)), "!QAPU %d" + std::string(32, ' '));
    EXPECT_EQ(std::string(shell::menuTemplate(7)), "$" + std::string(39, ' '));
    EXPECT_EQ(std::string(shell::menuTemplate(8)), std::string(40, ' '));
    // The position in the string is the number of the function key label: L at 0 is Logdsk, M at 8
    // is Msdos and Q at 9 is Quit. A blank marks a key that has no letter.
    EXPECT_STREQ(shell::hotLetters, "L       MQ");
    for (int i = 0; i < 12; ++i) EXPECT_EQ(std::strlen(shell::mainKeyLabels[i]), 6u) << i;
    EXPECT_STREQ(shell::mainKeyLabels[0], "Logdsk");
    EXPECT_STREQ(shell::mainKeyLabels[9], "Quit  ");
    EXPECT_EQ(std::strlen(shell::bannerText()), 46u);
    // rfind with start position 0 can match only at the front, which makes this a test for the
    // prefix.
    EXPECT_EQ(std::string(shell::bannerText()).rfind("torv ", 0), 0u);
}

// The first four fields are the arguments of expandTemplate in their order, and expect is the text
// it must write.
struct ExpandCase {
    std::string rest;
    int drive;
    std::string path;
    std::string program;
    std::string expect;
};

TEST(MenuTables, ExpandTemplate) {
    // A search for the last backslash byte by byte would stop inside this character. For the path
    // "\" + so without a pattern, the last real separator is the first byte, so %p must give "A:\"
    // and not half a character.
    const std::string so = "\x83\x5C";  // a double-byte character whose trail byte is 0x5C
    // %d is the drive letter and colon. %p adds the path without its last part, keeping the
    // backslash only for the root. %n is the program's directory, cut at either kind of slash and
    // empty if there is none. An unknown letter vanishes together with its %, as does a % at the
    // end. The result stops at 48 characters: "A:\ABCDEFGH" is 11 long, so four of them make 44
    // and the fifth adds only "A:\A".
    const ExpandCase cases[] = {
        {"%d", 0, "\\*.*", "", "A:"},
        {"%d                                ", 0, "\\*.*", "", "A:" + std::string(32, ' ')},
        {"%d %d", 2, "\\*.*", "", "C: C:"},
        {"%p", 0, "\\*.*", "", "A:\\"},
        {"%p", 0, "\\DOS\\*.*", "", "A:\\DOS"},
        {"%p", 1, "\\DOS\\SUB\\*.*", "", "B:\\DOS\\SUB"},
        {"%p", 0, "\\" + so + "\\*.*", "", "A:\\" + so},
        {"%p", 0, "\\" + so, "", "A:\\"},
        {"%n", 0, "\\*.*", "C:\\TOOLS\\TORV.EXE", "C:\\TOOLS"},
        {"%n", 0, "\\*.*", "/usr/local/bin/torv", "/usr/local/bin"},
        {"%n", 0, "\\*.*", "TORV.EXE", ""},
        {"x%qy%", 0, "\\*.*", "", "xy"},
        {"100%%", 0, "\\*.*", "", "100"},
        {std::string(60, 'x'), 0, "\\*.*", "", std::string(48, 'x')},
        {"%p%p%p%p%p%p%p%p", 0, "\\ABCDEFGH\\*.*", "", std::string("A:\\ABCDEFGHA:\\ABCDEFGHA:\\ABCDEFGHA:\\ABCDEFGHA:\\A")},
    };
    for (const auto& c : cases) {
        char out[64];
        // Filling the buffer with a visible character makes a missing end mark show as trailing
        // "#" in the comparison. The 64 bytes leave room beyond the 48 characters and their zero.
        std::memset(out, '#', sizeof out);
        shell::expandTemplate(c.rest.c_str(), c.drive, c.path.c_str(), c.program.c_str(), out);
        EXPECT_EQ(std::string(out), c.expect) << c.rest << " " << c.path;
    }
}

class Menu : public ::testing::Test {
protected:
    // The scope must be declared before f, because members are initialised in order of declaration
    // and f refers to the fake inside it. Each test gets its own fixture and so its own fake.
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    // Copied in SetUp, before a run can load the program's colours, so that tests can check what
    // is put back on leaving.
    uint8_t initialPalette[17];
    void SetUp() override {
        f.addDrive(testimage::floppy144());
        std::memcpy(initialPalette, f.palette, 17);
    }
    // Finds the highlighted item by its colour on the screen, not from the program's own variable.
    // It gives -1 when no row is highlighted and 99 when more than one is: with rows 0 and 2 lit,
    // found goes from 0 to 99 and stays there.
    int selectedRow() const {
        int found = -1;
        for (int i = 0; i < 12; ++i)
            if (f.attrAt(2, 5 + i) == colCursor) found = found < 0 ? i : 99;
        return found;
    }
};

// BIOS key words: the scan code in the high byte and the character in the low byte, which is zero
// for keys without a character.
constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kEnter = 0x1C0D, kEsc = 0x011B, kF1 = 0x3B00, kF9 = 0x4300,
                   kF10 = 0x4400;

// No key is queued, so the run stops at the first key wait and leaves the opening screen to be
// examined.
TEST_F(Menu, DrawsTheWholeScreen) {
    ASSERT_TRUE(runTorv().waiting);
    EXPECT_EQ(f.charAt(0, 0), frameTopLeft);
    EXPECT_EQ(f.charAt(53, 22), frameBottomJunction);
    EXPECT_EQ(f.textAt(29, 0, 19), "  < < T O R V > >  ");
    EXPECT_EQ(f.attrAt(29, 0), colTitle);
    // The banner is set against the right frame: 33 + 46 = 79, so its last character is in column
    // 78 and the frame line follows in column 79.
    EXPECT_EQ(f.textAt(33, 1, 46), shell::bannerText());
    EXPECT_EQ(f.attrAt(78, 1), colBanner);
    EXPECT_EQ(f.charAt(79, 1), frameVertical);
    EXPECT_EQ(f.textAt(2, 1, 9), "Drive : A");
    EXPECT_EQ(f.textAt(24, 3, 10), "  M A I N ");
    EXPECT_EQ(f.textAt(62, 3, 10), "   S U B  ");
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(f.textAt(2, 5 + i, 30), shell::menuItem(i)) << i;
        EXPECT_EQ(f.attrAt(2, 5 + i), i == 0 ? colCursor : colNormal) << i;
        EXPECT_EQ(f.attrAt(31, 5 + i), i == 0 ? colCursor : colNormal) << i;
    }
    EXPECT_EQ(f.textAt(2, 17, 30), std::string(30, ' ')) << "the $ rows are not items";
    EXPECT_EQ(f.textAt(2, 23, 5), "Logds");
    EXPECT_EQ(f.attrAt(2, 23), colKeyLetter);
    EXPECT_EQ(f.textAt(56, 23, 5), "Msdos");
    EXPECT_EQ(f.attrAt(56, 23), colKeyLetter);
    EXPECT_EQ(f.textAt(62, 23, 5), "Quit ");
    EXPECT_EQ(f.attrAt(62, 23), colKeyLetter);
    // Labels are six columns apart, so column 68 is label 10, past the end of the ten hot letters.
    // Its first character therefore has the plain label colour.
    EXPECT_EQ(f.textAt(68, 23, 5), "viewe");
    EXPECT_EQ(f.attrAt(68, 23), colKeyLabel);
    EXPECT_EQ(f.shown, f.screen) << "everything drawn is shown before the key wait";
    // Bit 5 of the start line in the high byte turns the text cursor off.
    EXPECT_EQ(f.cursorShape, 0x2000);
    EXPECT_EQ(0, std::memcmp(f.palette, programPalette, 17));
    EXPECT_EQ(f.out, "\x1b[2J\n");
}

TEST_F(Menu, UpAndDownWrap) {
    struct Case {
        std::vector<uint16_t> keys;
        int selected;
    } cases[] = {
        {{kUp}, 11},
        {{kUp, kDown}, 0},
        {{kDown, kDown, kDown}, 3},
        {{kUp, kUp}, 10},
        {{0x1205}, 0},                // Ctrl+E without the Ctrl flag: a plain character, ignored
        {{kUp, 0x2D18}, 11},          // same for Ctrl+X
    };
    // Each run starts again with item 0 selected. The first case leaves item 11, and if that were
    // kept, Up and Down in the second would end on 11 and not on 0.
    for (const auto& c : cases) {
        f.keys.clear();
        for (uint16_t k : c.keys) f.pushKey(k);
        ASSERT_TRUE(runTorv().waiting);
        EXPECT_EQ(selectedRow(), c.selected);
    }
    f.pushKey(kUp);
    f.pushKey(kDown);
    // The same key word did nothing in the table above. With the Ctrl flag 0x04 it acts as Up,
    // here from item 0 round to 11.
    f.pushKey(0x1205, 0x04);  // Ctrl+E
    ASSERT_TRUE(runTorv().waiting);
    EXPECT_EQ(selectedRow(), 11);
    f.keys.clear();
    // As many steps as there are items: the first eleven reach item 11 and the twelfth wraps to
    // the top.
    for (int i = 0; i < 12; ++i) f.pushKey(kDown);
    ASSERT_TRUE(runTorv().waiting);
    EXPECT_EQ(selectedRow(), 0);
}

// Question box for item i at (23, 10): the item text on the first line and
// the question on the second.
void expectRunQuestion(plat::FakePlatform& f, int item) {
    EXPECT_EQ(f.charAt(23, 10), frameTopLeft);
    EXPECT_EQ(f.attrAt(23, 10), colBoxQuestion);
    // The box is 30 cells wide inside, from column 24 to 53, so an item text fills its first line
    // exactly and the question has to start on the second.
    EXPECT_EQ(f.textAt(24, 11, 30), shell::menuItem(item));
    EXPECT_EQ(f.textAt(24, 12, 16), SJS("を実行しますか。"));
    EXPECT_EQ(f.textAt(24, 13, 28), "Yes = Y,<RET> / No = N,<ESC>");
}

// The digit alone selects the item and acts as Enter on it; no Enter is queued.
TEST_F(Menu, DigitSelectsAndAsksTheRunQuestion) {
    f.pushChar('5');
    ASSERT_TRUE(runTorv().waiting);
    expectRunQuestion(f, 5);
    EXPECT_EQ(f.textAt(24, 11, 30), SJS("復活可能FORMAT      (QEBI.EXE)"));
    EXPECT_EQ(f.textAt(24, 11, 30) + f.textAt(24, 12, 16), SJS("復活可能FORMAT      (QEBI.EXE)を実行しますか。"));
}

// Each part starts the program afresh and replays a script that goes one answer further, so the
// screen can be examined at the question, at the parameter box and after the command.
TEST_F(Menu, EnterOnItemFourAsksThenOffersTheParameters) {
    for (int i = 0; i < 4; ++i) f.pushKey(kDown);
    f.pushKey(kEnter);
    ASSERT_TRUE(runTorv().waiting);
    expectRunQuestion(f, 4);
    EXPECT_EQ(f.textAt(24, 11, 30) + f.textAt(24, 12, 16), SJS("ＦＡＴの最適化      (QAPU.EXE)を実行しますか。"));

    f.keys.clear();
    for (int i = 0; i < 4; ++i) f.pushKey(kDown);
    f.pushKey(kEnter);
    f.pushChar('y');
    ASSERT_TRUE(runTorv().waiting);
    // The parameter box: a two-line message, the 30-cell field on row 13.
    EXPECT_EQ(f.attrAt(23, 10), colBoxEdit);
    // The message is 19 double-byte characters, 38 bytes, so it breaks after the fifteenth and
    // leaves 8 bytes for the second line.
    EXPECT_EQ(f.textAt(24, 11, 30) + f.textAt(24, 12, 8), SJS("パラメータを変更または入力して下さい。"));
    // The field is filled from the template, with %d already expanded for drive 0.
    EXPECT_EQ(f.textAt(24, 13, 30), "A:" + std::string(28, ' '));
    EXPECT_EQ(f.attrAt(24, 13), colFieldInsert);
    EXPECT_TRUE(f.interpreterRuns.empty());

    f.keys.clear();
    for (int i = 0; i < 4; ++i) f.pushKey(kDown);
    f.pushKey(kEnter);
    f.pushChar('y');
    f.pushKey(kEnter);
    ASSERT_TRUE(runTorv().waiting);
    ASSERT_EQ(f.interpreterRuns.size(), 1u);
    // The 32 blanks are the padding of the template: "!QAPU %d" is 8 of its 40 bytes. The padding
    // reaches the command line unchanged, while the "!" does not.
    EXPECT_EQ(f.interpreterRuns[0], "/C QAPU A:" + std::string(32, ' '));
    EXPECT_EQ(selectedRow(), 4) << "back in the menu, redrawn";
    EXPECT_EQ(0, std::memcmp(f.palette, programPalette, 17));
    EXPECT_EQ(f.cursorShape, 0x2000);
}

TEST_F(Menu, CancellingTheQuestionOrTheParametersRunsNothing) {
    struct Case {
        const char* what;
        std::vector<uint16_t> after;
    } cases[] = {
        {"no", {'n'}},
        {"Esc at the question", {kEsc}},
        {"Esc at the parameters", {'y', kEsc}},
    };
    for (const auto& c : cases) {
        f.keys.clear();
        f.pushChar('6');
        for (uint16_t k : c.after) f.pushKey(k);
        ASSERT_TRUE(runTorv().waiting) << c.what;
        EXPECT_TRUE(f.interpreterRuns.empty()) << c.what;
        EXPECT_EQ(selectedRow(), 6) << c.what;
        // Column 54 is the right border of the box (23 + 1 + 30). The item texts end at column 31,
        // so a blank here can only mean that the box was removed; the left border would lie over
        // item text.
        EXPECT_EQ(f.charAt(54, 10), ' ') << c.what << ": the box is gone";
    }
}

TEST_F(Menu, ShiftEnterRunsAtOnceAndParametersCanBeEdited) {
    for (int i = 0; i < 4; ++i) f.pushKey(kDown);
    // The shift flag skips both the question and the parameter box, so the command runs with its
    // template as it stands.
    f.pushKey(kEnter, 0x02);  // Shift+Enter
    ASSERT_TRUE(runTorv().waiting);
    ASSERT_EQ(f.interpreterRuns.size(), 1u);
    EXPECT_EQ(f.interpreterRuns[0], "/C QAPU A:" + std::string(32, ' '));

    // The fake collects runs across calls to runTorv, so the list must be emptied for the size
    // check below to count only the new one.
    f.interpreterRuns.clear();
    f.keys.clear();
    // Without parameters in the template the field starts empty, and the command line ends with
    // the typed text, without the padding seen above.
    f.pushChar('8');  // FDDのCOPY: "!QUMA", no parameters
    f.pushChar('y');
    for (uint16_t k : {uint16_t('A'), uint16_t(':'), uint16_t(' '), uint16_t('B'), uint16_t(':'), kEnter}) f.pushKey(k);
    ASSERT_TRUE(runTorv().waiting);
    ASSERT_EQ(f.interpreterRuns.size(), 1u);
    EXPECT_EQ(f.interpreterRuns[0], "/C QUMA A: B:");
}

TEST_F(Menu, TheShellKeySaysHowToComeBackBeforeTheShellStarts) {
    f.pushKey(0x4300);  // F9
    ASSERT_TRUE(runTorv().waiting);
    ASSERT_EQ(f.interpreterRuns.size(), 1u);
    // An empty command line, without /C, starts the interpreter interactively.
    EXPECT_EQ(f.interpreterRuns[0], "");
    const std::string line = SJS("exit で TORV に戻ります。 / type exit to return to torv\n");
    const size_t at = f.out.find(line);
    ASSERT_NE(at, std::string::npos);
    // Without this check a small position would make at - 5 wrap round to a huge unsigned number,
    // and substr would throw.
    ASSERT_GE(at, 5u);
    EXPECT_EQ(f.out.substr(at - 5, 5), "\x1b[2J\n") << "the line comes right after the clear";
}

// Alt+Enter reaches where Shift+Enter does not (tmux turns it into Enter).
TEST_F(Menu, AltEnterRunsAtOnceAsShiftEnterDoes) {
    for (int i = 0; i < 4; ++i) f.pushKey(kDown);
    f.pushKey(0x1C00, 0x08);  // Alt+Enter as the terminal's Esc and Enter decode
    ASSERT_TRUE(runTorv().waiting);
    ASSERT_EQ(f.interpreterRuns.size(), 1u);
    EXPECT_EQ(f.interpreterRuns[0], "/C QAPU A:" + std::string(32, ' '));
}

// The template of this item is only "$", so there is no command that Shift+Enter could run at
// once, and both forms of Enter lead to the box.
TEST_F(Menu, OtherCommandsAlwaysOpenTheCommandBox) {
    for (uint8_t shift : {uint8_t(0), uint8_t(0x01)}) {
        f.keys.clear();
        f.interpreterRuns.clear();
        f.pushKey(kUp);
        f.pushKey(kEnter, shift);
        ASSERT_TRUE(runTorv().waiting);
        EXPECT_EQ(f.attrAt(23, 10), colBoxEdit);
        EXPECT_EQ(f.textAt(24, 11, 30) + f.textAt(24, 12, 8), SJS("コマンドとパラメータを入力して下さい。"));
        EXPECT_EQ(f.textAt(24, 13, 30), std::string(30, ' '));
    }
    f.keys.clear();
    // The letters go on from the digits: 9 is followed by A for 10 and B for 11.
    f.pushChar('b');  // 'B' selects item 11
    f.pushText("dir /w");
    f.pushKey(kEnter);
    ASSERT_TRUE(runTorv().waiting);
    ASSERT_EQ(f.interpreterRuns.size(), 1u);
    EXPECT_EQ(f.interpreterRuns[0], "/C dir /w");
    EXPECT_EQ(selectedRow(), 11);

    f.keys.clear();
    f.interpreterRuns.clear();
    f.pushChar('b');
    f.pushKey(kEsc);
    ASSERT_TRUE(runTorv().waiting);
    EXPECT_TRUE(f.interpreterRuns.empty());
}

TEST_F(Menu, CommandsGoThroughTheLoaderWithTheirPauseFlag) {
    // The zero fill matters too: bytes 0x180 and 0x181 are read as a little-endian word, 0x00 and
    // 0x02 giving 0x0200.
    std::vector<uint8_t> area(0x400, 0);
    std::memcpy(area.data() + 0x160, "TORV.COM", 8);
    area[0x181] = 0x02;  // state block at 0x200
    area[0x182] = 0x08;
    area[0x183] = 0x01;
    f.loaderArea = area;
    f.pushChar('5');
    f.pushChar('y');
    f.pushKey(kEnter);
    // With a loader present the program does not run the command and come back to its menu. It
    // leaves the request in the loader's area and ends with status 0.
    auto o = runTorv();
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(f.loaderArea[0x184], 2) << "the loader is asked to run the command";
    // In this form no blank separates /C from the command. Only the first ten characters are
    // compared, up to the blank after the drive.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.loaderArea.data()) + 0x81, 10), "/CQEBI A: ");
    EXPECT_EQ(f.loaderArea[0x201], 1) << "the pause flag of '!'";
    EXPECT_EQ(f.loaderArea[0x202], 0);
    // The current path is kept in the state block at offset 8, as text ended by a zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.loaderArea.data()) + 0x208), "\\*.*");
    EXPECT_EQ(0, std::memcmp(f.palette, initialPalette, 17));
    EXPECT_EQ(f.cursorShape, 0x0607);
}

// B is the last letter that names an item. The letter C would be row 12, the "$" row, and none of
// the others is one of the hot letters L, M and Q.
TEST_F(Menu, LettersAndDigitsThatNameNothingAreIgnored) {
    for (uint8_t c : {uint8_t('c'), uint8_t('g'), uint8_t('F'), uint8_t('x'), uint8_t(' ')}) f.pushChar(c);
    ASSERT_TRUE(runTorv().waiting);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(f.interpreterRuns.empty());
    EXPECT_EQ(f.charAt(54, 10), ' ');
}

TEST_F(Menu, QuitRestoresPaletteAndCursor) {
    for (uint16_t quitKey : {uint16_t('q'), uint16_t('Q'), kEsc, kF10}) {
        f.keys.clear();
        // The output adds up over the rounds and must be emptied, or the final clear could be
        // taken from an earlier one.
        f.out.clear();
        f.pushKey(kDown);
        f.pushKey(quitKey);
        auto o = runTorv();
        ASSERT_TRUE(o.ended) << quitKey;
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(0, std::memcmp(f.palette, initialPalette, 17)) << quitKey;
        EXPECT_EQ(f.cursorShape, 0x0607);
        EXPECT_EQ(f.out.substr(f.out.size() - 5), "\x1b[2J\n");
        EXPECT_TRUE(f.interpreterRuns.empty());
    }
}

TEST_F(Menu, DosShellRunsAnInteractiveInterpreterAndRedraws) {
    for (uint16_t key : {uint16_t('m'), kF9}) {
        f.keys.clear();
        f.interpreterRuns.clear();
        f.pushKey(kDown);
        f.pushKey(key);
        ASSERT_TRUE(runTorv().waiting);
        ASSERT_EQ(f.interpreterRuns.size(), 1u);
        EXPECT_EQ(f.interpreterRuns[0], "");
        EXPECT_EQ(selectedRow(), 1);
        EXPECT_EQ(f.cursorShape, 0x2000) << "the redraw hides the cursor again";
        // This differs from running a command, after which the program's palette is loaded again:
        // on return from the shell the saved palette is still in force.
        EXPECT_EQ(0, std::memcmp(f.palette, initialPalette, 17)) << "the shell keeps the saved colours";
        EXPECT_EQ(f.textAt(29, 0, 19), "  < < T O R V > >  ");
    }
}

TEST_F(Menu, DrivePromptAndInvalidAnswers) {
    f.pushChar('l');
    ASSERT_TRUE(runTorv().waiting);
    EXPECT_EQ(f.attrAt(23, 10), colBoxQuestion);
    EXPECT_EQ(f.textAt(24, 11, 30) + f.textAt(24, 12, 14), SJS("変更したいドライブを入力して下さい。　A,B..."));
    EXPECT_EQ(f.textAt(24, 13, 6), SJS("入力 :"));

    f.keys.clear();
    f.pushKey(kF1);
    f.pushChar('z');
    f.pushKey(kEnter);
    ASSERT_TRUE(runTorv().waiting);
    EXPECT_EQ(f.attrAt(23, 14), colBoxMessage);
    EXPECT_EQ(f.textAt(24, 15, 16), SJS("指定が不正です。"));

    // These answers all leave drive A in place. Row 1 is the proof that the prompt is closed,
    // because the Down queued last has then reached the menu.
    for (auto answer : {std::string("z"), std::string("1"), std::string(""), std::string("?")}) {
        f.keys.clear();
        f.pushChar('l');
        f.pushText(answer);
        f.pushKey(kEnter);
        // Only "z" opens the message box, which takes one key to close. The other answers end the
        // prompt without a message, and an extra key there would go to the menu.
        if (answer == "z") f.pushChar(' ');
        f.pushKey(kDown);
        ASSERT_TRUE(runTorv().waiting) << answer;
        EXPECT_EQ(f.charAt(10, 1), 'A') << answer;
        EXPECT_EQ(shell::menu.session.drive, 0) << answer;
        EXPECT_EQ(selectedRow(), 1) << answer;
        EXPECT_EQ(f.charAt(54, 14), ' ') << answer;
    }
}

TEST_F(Menu, DriveChangeReadsTheNewDrive) {
    // Drives are numbered in the order they are added, so this one is B, with index 1.
    f.addDrive(testimage::floppy144(1000));
    f.pushChar('l');
    f.pushChar('b');
    f.pushKey(kEnter);
    ASSERT_TRUE(runTorv().waiting);
    EXPECT_EQ(shell::menu.session.drive, 1);
    EXPECT_EQ(f.charAt(10, 1), 'B');
    EXPECT_EQ(f.textAt(72, 2, 7), "945K   ");
    EXPECT_EQ(f.textAt(9, 2, 40), "\\*.*" + std::string(36, ' '));
    // The entry of cluster 2 points to cluster 3, which shows that a FAT has been read into the
    // session and not merely the letter changed.
    EXPECT_EQ(shell::menu.session.fat.entry.at(2), 3);
    EXPECT_EQ(shell::menu.sectorPosition, 0u);
    EXPECT_EQ(f.shown, f.screen);
}

}  // namespace
