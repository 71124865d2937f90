// The attribute and date/time dialogs on the fake screen: their box, the
// flag and number cells with the current field's colour, the keys, and what
// they give back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "directory/dir_ops.h"
#include "platform/fake.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace {

namespace key {
// Each word holds a scan code in the high byte and a character code in the low one, and the arrows
// have no character (0x4B00). All of them are 0x100 or more, which is how the date/time test tells
// them from typed characters.
constexpr uint16_t left = 0x4B00, right = 0x4D00, esc = 0x011B, enter = 0x1C0D, bs = 0x0E08;
}

constexpr const char* kTitle = "README  .TXT";  // 12 characters

// Member order matters: scope has to be built before f can refer to its fake, and startScreen runs
// last, once the fake is in place. The tests make a new Screen for each case, so screen contents
// and unread keys stay with the case that made them.
struct Screen {
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    Screen() { screen::startScreen(); }
    void keys(std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) f.pushKey(w);
    }
    void chars(const char* text) {
        for (const char* p = text; *p; ++p) f.pushChar(static_cast<uint8_t>(*p));
    }
    std::string at(int x, int y, int n) const { return f.textAt(x, y, n); }
    uint8_t attr(int x, int y) const { return f.attrAt(x, y); }
};

TEST(AttributeDialog, FlagsToggleMoveAndKeepTheTypeBits) {
    struct Case {
        const char* what;
        uint8_t before;
        // Zero can stand for the blank because the key words used in these cases are nonzero.
        std::vector<uint16_t> moves;  // Left/Right words; 0 = a blank
        bool accept;
        bool result;
        uint8_t after;
    };
    // The four flags are R 0x01, H 0x02, S 0x04 and A 0x20. In the first case two Rights reach S
    // and the blank sets it: 0x21 | 0x04 = 0x25. Bits 0x08 and 0x10 have no cell, yet must survive
    // the edit; 0x80 must not.
    const Case cases[] = {
        {"R and A, then S toggled", 0x21, {key::right, key::right, 0}, true, true, 0x25},
        {"a directory keeps 0x10", 0x10, {0}, true, true, 0x11},
        {"bit 0x80 is lost", 0x80 | 0x20, {}, true, true, 0x20},
        {"a volume label keeps 0x08", 0x08, {key::right, 0}, true, true, 0x0A},
        {"Left at the first flag stays", 0x00, {key::left, 0}, true, true, 0x01},
        {"Right stops at the fourth", 0x00, {key::right, key::right, key::right, key::right, key::right, 0}, true, true, 0x20},
        {"ESC changes nothing", 0x21, {0, key::right, 0}, false, false, 0x21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s;
        for (uint16_t w : c.moves) w ? s.f.pushKey(w) : s.f.pushChar(' ');
        s.f.pushKey(c.accept ? key::enter : key::esc);
        // The dialog works on this copy through a reference, so the ESC case, which toggles two
        // flags before leaving, also proves that a cancel writes nothing back.
        uint8_t a = c.before;
        EXPECT_EQ(directory::attributeDialog(23, 10, kTitle, a), c.result);
        EXPECT_EQ(a, c.after);
    }
}

TEST(AttributeDialog, BoxTextFlagsAndTheCurrentFlagsColour) {
    Screen s;
    const int ox = screen::originX, oy = screen::originY;
    // One Right and no closing key: the dialog asks for another key, the fake throws, and the box
    // is still on the screen to be examined. With Enter or ESC it would already have been removed.
    s.keys({key::right});
    uint8_t a = 0x21;
    EXPECT_THROW(directory::attributeDialog(23, 10, kTitle, a), plat::FakeKeysExhausted);
    // 12 + 18 bytes on the first line: it ends exactly after 変更します.
    EXPECT_EQ(s.at(ox + 24, oy + 11, 30), std::string(kTitle) + SJS("の属性を変更します"));
    EXPECT_EQ(s.at(ox + 24, oy + 12, 27), SJS("<spa>変更<ret>決定<esc>中止"));
    // Five rows high: the flags on row 13, at columns +10, +13, +16, +19.
    const char flags[] = {'R', '-', '-', 'A'};
    // The box starts at column 23, so its column +10 is screen column 33. Only the second flag, H,
    // has the cursor colour after the single Right.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.at(ox + 33 + 3 * i, oy + 13, 1), std::string(1, flags[i])) << i;
        EXPECT_EQ(s.attr(ox + 33 + 3 * i, oy + 13), i == 1 ? screen::colDialogCursor : screen::colBoxText) << i;
    }
    EXPECT_EQ(s.attr(ox + 23, oy + 10), screen::colBoxDialog);  // the frame
}

TEST(AttributeDialog, TheScreenUnderItComesBack) {
    Screen s;
    const int ox = screen::originX, oy = screen::originY;
    // The 35 characters cover columns 20 to 54, so the text starts left of the box at column 23
    // and runs on beneath it.
    screen::putText(ox + 20, oy + 12, "UNDERNEATH THE DIALOG BOX TEXT LINE", 0x1F);
    std::vector<std::string> rows;
    // The sample starts one column left of the box and ends one row below its five rows, so damage
    // just outside those edges shows too. Only characters are compared here, not colours.
    for (int r = 10; r <= 15; ++r) rows.push_back(s.at(ox + 22, oy + r, 34));
    s.keys({key::esc});
    uint8_t a = 0;
    EXPECT_FALSE(directory::attributeDialog(23, 10, kTitle, a));
    for (int r = 10; r <= 15; ++r) EXPECT_EQ(s.at(ox + 22, oy + r, 34), rows[static_cast<size_t>(r - 10)]) << r;
}

// The year since 1980 sits above bit 8, the month in bits 5 to 8, the day in bits 0 to 4: 1995-3-7
// is 15 << 9 | 3 << 5 | 7 = 0x1E67.
uint16_t dosDate(int year, int month, int day) { return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day); }
// Seconds are kept halved, so an odd second is rounded down: 59 is stored as 29 and reads back as
// 58.
uint16_t dosTime(int h, int m, int sec) { return static_cast<uint16_t>(h << 11 | m << 5 | sec / 2); }

TEST(DateTimeDialog, ShowsTheSixValuesAndMarksTheCurrentOne) {
    struct Case {
        directory::DateTimeMode mode;
        uint16_t date, time;
        const char* line;  // columns +7 .. +23 of the edit line
        std::string firstLine;
    };
    // The values are two columns wide and padded with blanks, so 2000 shows as " 0". The first
    // line holds 30 bytes: the shorter titles leave two blanks there, while the access title is
    // cut after 変.
    const Case cases[] = {
        {directory::DateTimeMode::modification, dosDate(1995, 3, 7), dosTime(10, 20, 30), "95- 3- 7 10:20:30",
         SJS("README  .TXTの更新日時の変更  ")},
        {directory::DateTimeMode::creation, dosDate(2000, 12, 31), dosTime(9, 5, 0), " 0-12-31  9: 5: 0",
         SJS("README  .TXTの作成日時の変更  ")},
        {directory::DateTimeMode::access, dosDate(2024, 1, 2), 0, "24- 1- 2  0: 0: 0",
         SJS("README  .TXTのアクセス日付の変")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Screen s;
        const int ox = screen::originX, oy = screen::originY;
        uint16_t d = c.date, t = c.time;
        EXPECT_THROW(directory::dateTimeDialog(23, 10, kTitle, d, t, c.mode), plat::FakeKeysExhausted);
        EXPECT_EQ(s.at(ox + 24, oy + 11, 30), c.firstLine);
        EXPECT_EQ(s.at(ox + 30, oy + 13, 17), c.line);
        // The year is current at the start and both its columns carry the cursor colour; the
        // month, behind the dash in column 32, does not.
        EXPECT_EQ(s.attr(ox + 30, oy + 13), screen::colDialogCursor);
        EXPECT_EQ(s.attr(ox + 31, oy + 13), screen::colDialogCursor);
        EXPECT_EQ(s.attr(ox + 33, oy + 13), screen::colBoxText);
    }
}

TEST(DateTimeDialog, DigitsBackspaceMovesAndWhatIsStored) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;  // characters below 0x100 are typed, the rest are key words
        bool accept;
        uint16_t date, time;  // expected (for a cancel: unchanged)
    };
    const uint16_t d0 = dosDate(1995, 3, 7), t0 = dosTime(10, 20, 30);
    // A value keeps its last two digits, and storing cuts it to the width of its field: 1 2 3 in
    // the month leaves 23, and 23 & 15 = 7. Two-digit years from 80 up belong to the 1900s, lower
    // ones to the 2000s. Moving away starts the number afresh, so 9, Right, Left, 8 gives 2008 and
    // not 2098.
    const Case cases[] = {
        {"Enter at once stores it unchanged", {}, true, d0, t0},
        {"1 2 3 in the month: 23, stored as 7", {key::right, '1', '2', '3'}, true, dosDate(1995, 7, 7), t0},
        {"0 0 in the year: 2000", {'0', '0'}, true, dosDate(2000, 3, 7), t0},
        {"79 is 2079, 80 is 1980", {'7', '9'}, true, dosDate(2079, 3, 7), t0},
        {"a value beyond its field is masked", {key::right, key::right, '4', '5'}, true,
         static_cast<uint16_t>((15 << 9) | (3 << 5) | (45 & 0x1F)), t0},
        {"seconds in two-second units", {key::right, key::right, key::right, key::right, key::right, '5', '9'}, true, d0,
         dosTime(10, 20, 58)},
        {"Backspace takes the last digit back", {key::right, key::right, key::right, '1', '7', key::bs}, true, d0,
         dosTime(1, 20, 30)},
        {"Left at the first value stays", {key::left, '8', '1'}, true, dosDate(1981, 3, 7), t0},
        {"moving resets the accumulator", {'9', key::right, key::left, '8'}, true, dosDate(2008, 3, 7), t0},
        {"ESC keeps both words", {'0', '1', key::right, '9'}, false, d0, t0},
        {"other keys are ignored", {'x', ' '}, true, d0, t0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s;
        // Backspace is listed as its key word 0x0E08, so it goes through pushKey and not in as a
        // typed character.
        for (uint16_t w : c.keys) w < 0x100 ? s.f.pushChar(static_cast<uint8_t>(w)) : s.f.pushKey(w);
        s.f.pushKey(c.accept ? key::enter : key::esc);
        uint16_t d = d0, t = t0;
        EXPECT_EQ(directory::dateTimeDialog(23, 10, kTitle, d, t, directory::DateTimeMode::modification), c.accept);
        EXPECT_EQ(d, c.date);
        EXPECT_EQ(t, c.time);
    }
}

TEST(DateTimeDialog, AShortTitleStillTakesTwoLines) {
    Screen s;
    const int ox = screen::originX, oy = screen::originY;
    // The title line takes 30 bytes, so even this two-byte title cannot bring the 47 bytes down to
    // one line, and the values keep their row.
    uint16_t d = dosDate(1999, 3, 5), t = dosTime(9, 5, 0);
    // "A." and the fixed text are 47 bytes: five rows, the values on row 13.
    EXPECT_THROW(directory::dateTimeDialog(23, 10, "A.", d, t, directory::DateTimeMode::modification),
                 plat::FakeKeysExhausted);
    EXPECT_EQ(s.at(ox + 30, oy + 13, 17), "99- 3- 5  9: 5: 0");
}

}  // namespace
