// Following the window's size: each screen that waits for a key draws
// itself again at the new size, with its state kept, and looks as a fresh
// start at that size given the same keys does; below 80x25 one line names
// the sizes and no key counts as a command.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/fake.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "shell/main_menu.h"
#include "shell_support.h"
#include "support/bios_keys.h"
#include "test_image.h"
#include "viewers/help.h"
#include "viewers/pager.h"

namespace {

using shelltest::runTorv;

// The default shift lets a table write a plain key as {down}.
struct Key {
    uint16_t word;
    uint8_t shift = 0;
};

// With after empty, a case tests the redraw alone. With keys in it, the case also tests that the
// state still works after the change.
struct ResizeCase {
    const char* what;
    std::vector<Key> before;  // keys before the change of size
    std::vector<Key> after;   // keys after it
    const char* shows;        // a text the screen then shows
};

std::vector<Key> chars(const std::string& s) {
    std::vector<Key> k;
    // The cast keeps a character from 0x80 up from being sign-extended, which would put 0xFF where
    // the scan code belongs.
    for (char c : s) k.push_back({static_cast<uint8_t>(c)});
    return k;
}

// Joins key scripts, so that the table can mix typed text and special keys in one expression.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void push(plat::FakePlatform& f, const std::vector<Key>& keys) {
    for (const Key& k : keys) f.pushKey(k.word, k.shift);
}

// Copies of what is needed from the fake, which is gone when runCase returns.
struct Outcome {
    std::vector<uint16_t> screen, shown;
    std::string text;  // the characters, row by row
    bool waiting = false;
};

// A run that starts at from, changes to the given size between the two key
// scripts (from == to: a fresh start at that size with the same keys).
Outcome runCase(const ResizeCase& c, uint16_t fromCols, uint8_t fromRows, uint16_t cols, uint8_t rows,
            bool resize) {
    plat::FakeScope scope(resize ? fromCols : cols, resize ? fromRows : rows);
    auto& f = scope.fake;
    f.addDrive(testimage::floppy144(20));
    // The shipped help file, and a text for the pager longer than a page of
    // any height here, with lines wider than 100 columns.
    viewers::forgetHelpFile();
    viewers::resetPager();
    // The directory in which the program looks for its help file.
    f.env["TORV"] = "/hlp";
    if (std::FILE* in = std::fopen(TORV_SOURCE_DIR "/data/torv.hlp", "rb")) {
        char piece[4096];
        for (size_t n; (n = std::fread(piece, 1, sizeof piece, in)) > 0;)
            f.files["/hlp/torv.hlp"].data.insert(f.files["/hlp/torv.hlp"].data.end(), piece, piece + n);
        std::fclose(in);
    }
    std::string notes;
    for (int i = 0; i < 120; ++i) notes += "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 130), 'x') + "\n";
    f.files["notes.txt"].data.assign(notes.begin(), notes.end());
    push(f, c.before);
    // The change is queued among the keys, so it arrives when the screen opened by the first
    // script is waiting. A fresh start takes both scripts without a break.
    if (resize) f.pushResize(cols, rows);
    push(f, c.after);
    Outcome r;
    r.waiting = runTorv().waiting;
    // Each row ends in a line feed, so a search cannot match across two rows.
    for (int y = 0; y < rows; ++y) r.text += f.textAt(0, y, cols) + "\n";
    r.screen = f.screen;
    r.shown = f.shown;
    // The help file and the pager keep state outside the platform. Clearing it here as well as
    // before the run keeps it from the tests that follow.
    viewers::forgetHelpFile();
    viewers::resetPager();
    return r;
}

// Gives an empty string for equal screens, so that a failed comparison prints one cell and not
// thousands. The index is turned into a place: at 80 columns, cell 165 is column 5 of row 2.
std::string describeDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int cols) {
    if (a.size() != b.size()) return "sizes differ";
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            char t[96];
            std::snprintf(t, sizeof t, "first difference at column %d row %d: %04X, fresh %04X",
                          static_cast<int>(i % cols), static_cast<int>(i / cols), a[i], b[i]);
            return t;
        }
    }
    return "";
}

using namespace bioskey;

// The keys lead from the main menu to the screen under test: a digit or letter picks the item, and
// f(n) is a function key. The half-typed answers matter most, as in "di" before and "r /w" after
// the change, which must give "dir /w".
const std::vector<ResizeCase>& cases() {
    static const std::vector<ResizeCase> all = {
        {"main menu, third item selected", {{down}, {down}}, {}, "M A I N"},
        {"main menu, then moved after the change", {{down}}, {{down}, {down}}, "M A I N"},
        {"disk information", chars("0"), {}, "Disk Information"},
        {"sector editor in edit mode, cursor moved", chars("1") + std::vector<Key>{{f(1)}, {right}, {right}, {down}},
         {}, "mode : EDIT"},
        {"sector editor, keys after the change", chars("1") + std::vector<Key>{{f(1)}},
         {{right}, {down}, {down}, {pgDn}}, "mode : EDIT"},
        {"FAT editor in edit mode", chars("2") + std::vector<Key>{{f(1)}, {down}, {down}, {right}}, {}, "FAT VI/ED"},
        {"FAT editor, a chain being built", chars("2") + std::vector<Key>{{f(1)}, {down}, {down}, {down}, {f(3)}, {enter}, {right}, {enter}},
         {}, "CHAIN"},
        {"FAT editor, chain built on after the change", chars("2") + std::vector<Key>{{f(1)}, {down}, {down}, {down}, {f(3)}, {enter}},
         {{right}, {enter}}, "CHAIN"},
        {"FAT editor with the dump panel", chars("2") + std::vector<Key>{{f(1)}, {f(8)}}, {}, " +0 +1 +2"},
        {"directory editor", chars("3"), {}, "DIRECTORY"},
        {"drive prompt with an answer typed", {{f(1)}, {'b'}}, {}, "A,B..."},
        {"drive prompt typed on after the change", {{f(1)}, {'b'}}, {{bs}, {'c'}}, "A,B..."},
        {"run question", {{down}, {down}, {down}, {down}, {enter}}, {}, "Yes = Y"},
        {"command box with a command typed", chars("b") + chars("dir"), {}, "dir"},
        {"command box typed on after the change", chars("b") + chars("di"), chars("r /w"), "dir /w"},
        {"sector number box in the sector editor", chars("1") + std::vector<Key>{{f(4)}} + chars("12"), {}, "Cluster:"},
        {"help over the menu, second topic", {{f(12)}, {down}}, {}, "HELP"},
        {"help over the FAT editor", chars("2") + std::vector<Key>{{f(1)}, {f(12)}}, {{down}}, "HELP"},
        {"pager, file name typed", std::vector<Key>{{f(11)}} + chars("notes"), {}, "notes"},
        {"pager on its first page", std::vector<Key>{{f(11)}} + chars("notes.txt") + std::vector<Key>{{enter}}, {}, "line 2 xx"},
        {"pager paged on after the change", std::vector<Key>{{f(11)}} + chars("notes.txt") + std::vector<Key>{{enter}}, {{' '}}, "page :"},
        {"pager over the directory editor", chars("3") + std::vector<Key>{{f(11)}} + chars("notes.txt") + std::vector<Key>{{enter}}, {}, "line 2 xx"},
    };
    return all;
}

struct Sizes {
    uint16_t fromCols;
    uint8_t fromRows;
    uint16_t cols;
    uint8_t rows;
};

TEST(Resize, EachWaitingScreenLooksAsAFreshStartAtTheNewSize) {
    // Both growing and shrinking are covered, down to the smallest size at which the program still
    // works.
    const Sizes sizes[] = {{80, 25, 132, 50}, {132, 50, 80, 25}, {80, 25, 100, 37}, {100, 37, 81, 30}};
    for (const Sizes& s : sizes) {
        for (const ResizeCase& c : cases()) {
            const std::string where = std::string(c.what) + " at " + std::to_string(s.fromCols) + "x" +
                                      std::to_string(s.fromRows) + " -> " + std::to_string(s.cols) + "x" +
                                      std::to_string(s.rows);
            // The fresh run is the measure. It gets the same keys at the final size and never sees
            // a change.
            Outcome fresh = runCase(c, s.cols, s.rows, s.cols, s.rows, false);
            Outcome resized = runCase(c, s.fromCols, s.fromRows, s.cols, s.rows, true);
            ASSERT_TRUE(fresh.waiting) << where;
            ASSERT_TRUE(resized.waiting) << where;
            // Without this, two screens that are equal but both wrong, because a script never
            // reached its screen, would pass.
            EXPECT_NE(fresh.text.find(c.shows), std::string::npos) << where << ": the screen shows no " << c.shows;
            EXPECT_EQ(describeDifference(resized.screen, fresh.screen, s.cols), "") << where;
            // The redraw must also have been sent out in full, not just made in the buffer.
            EXPECT_EQ(describeDifference(resized.shown, resized.screen, s.cols), "")
                << where << ": not all of the new screen was shown";
        }
    }
}

TEST(Resize, BelowTheMinimumOneLineNamesTheSizesAndNoKeyIsACommand) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.addDrive(testimage::floppy144());
    // Moves the selection off item 0, so that the end of the test can tell a kept state from a
    // restart.
    f.pushKey(down);
    f.pushResize(70, 20);
    // Quit, Esc and a digit are dropped while the screen is too small.
    f.pushChar('q');
    f.pushKey(esc);
    f.pushChar('0');
    // Enough rows but one column too few: either dimension alone makes the screen too small, so
    // the next key must be dropped as well.
    f.pushResize(79, 30);
    f.pushChar('q');
    f.pushResize(80, 25);

    // Look at the screen while it is too small: stop at the second change.
    const shelltest::Outcome o = runTorv();
    // Had "q" or Esc counted, the run would have ended and not be waiting. Had "0" counted, the
    // disk information would be open in place of the menu.
    ASSERT_TRUE(o.waiting) << "a key taken as a command while the screen was too small";
    // All three changes were taken, so what follows describes the screen at 80x25.
    EXPECT_EQ(f.resizesTaken, 3);
    // Back at 80x25: the menu as a fresh start shows it, the second item selected.
    EXPECT_EQ(f.textAt(29, 0, 19), "  < < T O R V > >  ");
    EXPECT_EQ(f.attrAt(2, 6), screen::colCursor);
    EXPECT_EQ(f.attrAt(2, 5), screen::colNormal);
    EXPECT_EQ(shell::menu.selected, 1);
}

struct SmallCase {
    uint16_t cols;
    uint8_t rows;
    const char* text;
};

// Covers both dimensions too small, only the rows too few, and a window narrower than the line
// itself.
TEST(Resize, TheSizeLineIsCentredInTheProgramsColours) {
    const SmallCase smalls[] = {
        {70, 20, "torv needs a terminal of at least 80x25; this one is 70x20"},
        {80, 24, "torv needs a terminal of at least 80x25; this one is 80x24"},
        {200, 10, "torv needs a terminal of at least 80x25; this one is 200x10"},
        {40, 5, "torv needs a terminal of at least 80x25; this one is 40x5"},
    };
    for (const SmallCase& c : smalls) {
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.addDrive(testimage::floppy144());
        f.pushResize(c.cols, c.rows);
        ASSERT_TRUE(runTorv().waiting);
        const std::string text = c.text;
        // The line is cut when the window is narrower. At 70x20 its 58 characters start at column
        // (70 - 58) / 2 = 6 of row 10; at 40x5 the first 40 fill row 2 from column 0.
        const int n = std::min<int>(static_cast<int>(text.size()), c.cols);
        const int x = (c.cols - n) / 2, y = c.rows / 2;
        EXPECT_EQ(f.textAt(x, y, n), text.substr(0, static_cast<size_t>(n))) << c.cols << "x" << int(c.rows);
        // The row of the text is checked over its full width and row 0 must be blank, so nothing
        // of the menu is left behind.
        for (int col = 0; col < c.cols; ++col) {
            EXPECT_EQ(f.attrAt(col, y), screen::colNormal) << col;
            EXPECT_EQ(f.attrAt(col, 0), screen::colNormal) << col;
            EXPECT_EQ(f.charAt(col, 0), ' ') << col;
        }
        EXPECT_EQ(f.shown, f.screen) << "the line is shown";
    }
}

}  // namespace
