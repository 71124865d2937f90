// Screen start-up and the cell operations on the shadow buffer.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/fake.h"

namespace {

using namespace screen;

// A screen size and the layout globals that startScreen must derive from it.
struct GeometryCase {
    uint16_t columns;
    uint8_t rows;
    int originX, layoutWidth, usableRows;
};

TEST(ScreenStart, PlacesTheDesignArea) {
    // The layout takes the full width up to 100 columns and is centred beyond that, rounding down:
    // 101 columns give (101 - 100) / 2 = 0 and 132 give 16. One row is held back, so 25 rows leave
    // 24 usable.
    const GeometryCase cases[] = {
        {80, 25, 0, 80, 24}, {100, 25, 0, 100, 24}, {101, 25, 0, 100, 24},
        {132, 43, 16, 100, 42}, {80, 50, 0, 80, 49},
    };
    for (const auto& c : cases) {
        plat::FakeScope scope(c.columns, c.rows);
        ASSERT_EQ(startScreen(), StartResult::ok) << c.columns << "x" << int(c.rows);
        EXPECT_EQ(originX, c.originX) << c.columns;
        EXPECT_EQ(originY, 0);
        EXPECT_EQ(layoutWidth, c.layoutWidth) << c.columns;
        EXPECT_EQ(usableRows, c.usableRows) << int(c.rows);
        EXPECT_TRUE(scope.fake.err.empty());
    }
}

TEST(ScreenStart, SavesThePaletteAndLoadsTheProgramOne) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    uint8_t before[17];
    // The copy must be taken before startScreen, which overwrites the palette.
    std::memcpy(before, f.palette, 17);
    ASSERT_EQ(startScreen(), StartResult::ok);
    EXPECT_EQ(0, std::memcmp(savedPalette, before, 17));
    EXPECT_EQ(0, std::memcmp(f.palette, programPalette, 17));
    // Comparing with programPalette would pass whatever that table held, so two entries are also
    // checked as literals.
    EXPECT_EQ(f.palette[0], 0x08);
    EXPECT_EQ(f.palette[1], 0x11);
}

// A screen to try, the expected result and the exact error text, which is empty when the screen is
// accepted.
struct RefusalCase {
    uint8_t mode;
    uint16_t columns;
    uint8_t rows;
    StartResult result;
    const char* message;
};

TEST(ScreenStart, RefusesUnusableScreens) {
    const char* mode = "Sorry,not supported current video mode.\n";
    // The refusal names the size needed and the size found after its own line.
    const char* narrow =
        "Sorry,too small screen size for TORV.\ntorv needs a terminal of at least 80x25; this one is 79x25\n";
    const char* short_ =
        "Sorry,too small screen size for TORV.\ntorv needs a terminal of at least 80x25; this one is 80x24\n";
    const char* tiny =
        "Sorry,too small screen size for TORV.\ntorv needs a terminal of at least 80x25; this one is 40x10\n";
    // The 132x50 case in mode 1 is large enough, so its refusal comes from the mode alone. 79x25
    // and 80x24 each miss the minimum by one, and 80x25 is the smallest size accepted.
    const RefusalCase cases[] = {
        {7, 80, 25, StartResult::unsupportedMode, mode},
        {1, 132, 50, StartResult::unsupportedMode, mode},
        {3, 79, 25, StartResult::tooSmall, narrow},
        {3, 80, 24, StartResult::tooSmall, short_},
        {3, 40, 10, StartResult::tooSmall, tiny},
        {0x70, 80, 25, StartResult::ok, ""},
        {0x83, 80, 25, StartResult::ok, ""},  // bit 7 (keep video memory) is ignored
    };
    for (const auto& c : cases) {
        plat::FakeScope scope(c.columns, c.rows, c.mode);
        auto& f = scope.fake;
        uint8_t before[17];
        std::memcpy(before, f.palette, 17);
        EXPECT_EQ(startScreen(), c.result) << int(c.mode) << " " << c.columns << "x" << int(c.rows);
        EXPECT_EQ(f.err, c.message);
        EXPECT_TRUE(f.out.empty());
        // Both checks have to come before any change to the display, so that a refused start
        // leaves the palette as it was and refreshes nothing.
        if (c.result != StartResult::ok) {
            EXPECT_EQ(0, std::memcmp(f.palette, before, 17)) << "a refused screen keeps its palette";
            EXPECT_EQ(f.refreshCalls, 0);
        }
    }
}

// Works on a started 80-column screen and reads both sides of the shadow buffer: cell gives what
// was written, shownCell what a refresh has put on display. A cell packs the attribute in the high
// byte and the character in the low one, so 0x2F78 is 'x' in 0x2F.
class Cells : public ::testing::Test {
protected:
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    void SetUp() override { ASSERT_EQ(startScreen(), StartResult::ok); }
    uint16_t cell(int x, int y) const { return f.screen[static_cast<size_t>(y) * 80 + x]; }
    uint16_t shownCell(int x, int y) const { return f.shown[static_cast<size_t>(y) * 80 + x]; }
};

TEST_F(Cells, PutTextWritesWithoutRefreshAndWrapsToTheNextRow) {
    // Three of the five characters fit in columns 77 to 79; the other two continue at column 0 of
    // row 4.
    putText(77, 3, "ABCDE", 0x1F);
    EXPECT_EQ(f.textAt(77, 3, 3), "ABC");
    EXPECT_EQ(f.textAt(0, 4, 2), "DE");
    EXPECT_EQ(f.attrAt(1, 4), 0x1F);
    EXPECT_EQ(f.charAt(2, 4), ' ');
    EXPECT_EQ(f.attrAt(2, 4), 0x07);
    EXPECT_EQ(f.refreshCalls, 0);
    // The display still holds the start-up blank, 0x20 in attribute 0x07, because putText leaves
    // refreshing to the caller.
    EXPECT_EQ(shownCell(77, 3), 0x0720);
}

TEST_F(Cells, WritesAreClippedToTheBuffer) {
    std::vector<uint16_t> before = f.screen;
    // Cell (78, 24) is index 1998 of 2000, so X and Y are stored and Z and W are dropped.
    putText(78, 24, "XYZW", 0x1F);  // runs off the last cell
    EXPECT_EQ(f.textAt(78, 24, 2), "XY");
    fillCells(79, 24, '#', 0x2F, 10);
    EXPECT_EQ(f.charAt(79, 24), '#');
    setAttrRun(79, 24, 0x30, 5);
    EXPECT_EQ(f.attrAt(79, 24), 0x30);
    // Clipping works cell by cell and does not reject the whole text: 'a' to 'c' fall before the
    // buffer and 'd' lands on cell 0.
    putText(-3, 0, "abcd", 0x1F);  // before the first cell
    EXPECT_EQ(f.charAt(0, 0), 'd');
    fillCells(5, 40, '!', 0x1F, 3);
    fillCells(-10, -2, '!', 0x1F, 3);
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    copyCellsIn(0, 30, 4, buf);
    // Reads one cell inside the buffer and one past its end. Each takes two bytes, so buf[0] is
    // the '#' written above and buf[2] the character of the outside cell.
    copyCellsOut(79, 24, 2, buf);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(buf[2], ' ');  // outside reads as a blank
    // These rectangles and rows reach past the buffer on one side; the calls must cope with that
    // and leave its size alone.
    scrollRectUp(0, 20, 79, 40, 1);
    scrollRectDown(0, -5, 79, 3, 1);
    refreshRows(20, 60);
    EXPECT_EQ(f.screen.size(), before.size());
}

TEST_F(Cells, FillCellsWritesAndRefreshesExactlyItsCells) {
    // A count of zero must neither write nor trigger a refresh.
    fillCells(10, 5, 'x', 0x2F, 0);
    EXPECT_EQ(f.refreshCalls, 0);
    EXPECT_EQ(cell(10, 5), 0x0720);
    fillCells(10, 5, 'x', 0x2F, 3);
    for (int x = 10; x < 13; ++x) {
        EXPECT_EQ(cell(x, 5), 0x2F78);
        EXPECT_EQ(shownCell(x, 5), 0x2F78);
    }
    EXPECT_EQ(cell(13, 5), 0x0720);
    // The unrefreshed 'q' is a probe: if fillCells refreshed the whole row and not just its run,
    // it would appear on the display.
    putText(20, 5, "q", 0x1F);
    fillCells(10, 5, 'y', 0x2F, 1);
    EXPECT_EQ(shownCell(20, 5), 0x0720) << "cells outside the run stay unshown";
}

TEST_F(Cells, SetAttrRunKeepsTheCharacters) {
    putText(0, 7, "Hello", 0x1F);
    // Recolours columns 1 to 3 and refreshes just those, so column 2 is shown as 'l' (0x6C) in
    // 0xE0 while column 0 stays unshown.
    setAttrRun(1, 7, 0xE0, 3);
    EXPECT_EQ(f.textAt(0, 7, 5), "Hello");
    EXPECT_EQ(f.attrAt(0, 7), 0x1F);
    EXPECT_EQ(f.attrAt(1, 7), 0xE0);
    EXPECT_EQ(f.attrAt(3, 7), 0xE0);
    EXPECT_EQ(f.attrAt(4, 7), 0x1F);
    EXPECT_EQ(shownCell(2, 7), 0xE06C);
    EXPECT_EQ(shownCell(0, 7), 0x0720);
}

TEST_F(Cells, CopyCellsOutAndInRoundTrip) {
    putText(3, 2, "abc", 0x4E);
    // Two bytes per cell, character first and then attribute, so the caller's buffer must hold
    // twice the cell count.
    uint8_t buf[6];
    copyCellsOut(3, 2, 3, buf);
    const uint8_t expect[6] = {'a', 0x4E, 'b', 0x4E, 'c', 0x4E};
    EXPECT_EQ(0, std::memcmp(buf, expect, 6));
    copyCellsIn(40, 9, 3, buf);
    EXPECT_EQ(f.textAt(40, 9, 3), "abc");
    EXPECT_EQ(f.attrAt(42, 9), 0x4E);
    EXPECT_EQ(f.refreshCalls, 0);
}

TEST_F(Cells, ScrollsMoveRowsAndKeepTheLeftOverRow) {
    // Rows 5 to 20 get the letters 'a' to 'p', so each letter tells which row it came from.
    for (int y = 5; y <= 20; ++y) putText(10, y, std::string(1, static_cast<char>('a' + y - 5)).c_str(), 0x1F);
    putText(9, 6, "L", 0x1F);  // outside the rectangle
    // The rectangle's bounds are inclusive. Row 5 takes 'b' from row 6 and row 19 takes 'p' from
    // row 20, but row 20 is not blanked; a caller that wants new content there must write it.
    scrollRectUp(10, 5, 30, 20, 1);
    EXPECT_EQ(f.charAt(10, 5), 'b');
    EXPECT_EQ(f.charAt(10, 19), 'p');
    EXPECT_EQ(f.charAt(10, 20), 'p') << "the last row keeps its old cells";
    EXPECT_EQ(f.charAt(9, 6), 'L');
    EXPECT_EQ(f.charAt(9, 5), ' ');
    // Scrolling back does not restore 'a', which the first scroll overwrote. Row 5 keeps its 'b'
    // and also passes it to row 6.
    scrollRectDown(10, 5, 30, 20, 1);
    EXPECT_EQ(f.charAt(10, 5), 'b') << "the first row keeps its old cells";
    EXPECT_EQ(f.charAt(10, 6), 'b');
    EXPECT_EQ(f.charAt(10, 20), 'p');
    EXPECT_EQ(f.refreshCalls, 0);
}

TEST_F(Cells, RefreshRowsShowsWholeRows) {
    putText(0, 3, "top", 0x1F);
    putText(79, 4, "z", 0x1F);
    putText(0, 5, "no", 0x1F);
    // Both bounds are inclusive and rows are shown over their full width, from column 0 to 79; row
    // 5 stays unshown.
    refreshRows(3, 4);
    EXPECT_EQ(shownCell(0, 3), 0x1F74);
    EXPECT_EQ(shownCell(79, 4), 0x1F7A);
    EXPECT_EQ(shownCell(0, 5), 0x0720);
}

TEST_F(Cells, CursorClearAndBeep) {
    hideCursor();
    EXPECT_EQ(f.cursorShape, 0x2000);
    showCursor();
    EXPECT_EQ(f.cursorShape, 0x0607);
    clearScreen();
    // Clearing goes out as the ANSI erase-display sequence and a newline. f.out accumulates, so
    // the check after beep repeats this text and adds just the bell character.
    EXPECT_EQ(f.out, "\x1b[2J\n");
    beep();
    EXPECT_EQ(f.out, "\x1b[2J\n\a");
}

}  // namespace
