// Moving through the FAT editor's grid: lines with the one-line scroll,
// cells, pages, chain and free-cluster steps, Jump, the entry-value
// searches, the editing of one entry and the layout switch.
#include <string>

#include "fat/fat_rig.h"

using fatrig::Rig;
namespace key = fatrig::key;

namespace {

// The first bytes of message n (a box cuts its text into 30-byte lines).
std::string head(int n) { return std::string(fat::message(static_cast<fat::Message>(n))).substr(0, 10); }

void typeLine(Rig& r, const char* text) {
    r.text(text);
    r.key(key::enter);
}

}  // namespace

TEST(FatEdMoves, LineDownAndUpScrollByOneRow) {
    Rig r(fatrig::withHighest(0x150));  // rows 0 .. 0x2A
    r.run(2);
    for (int i = 0; i < 15; ++i) r.key(key::down);
    r.resume();
    EXPECT_EQ(r.st.topRow, 0);
    EXPECT_EQ(r.st.cursorRow, 15);
    const long refreshesBefore = r.f.refreshCalls;
    r.key(key::down);  // off the last shown row: one row scrolled in
    r.resume();
    EXPECT_EQ(r.st.topRow, 1);
    EXPECT_EQ(r.st.cursorRow, 16);
    EXPECT_GT(r.f.refreshCalls, refreshesBefore);
    EXPECT_EQ(r.at(3, 6, 4), "0008");
    EXPECT_EQ(r.at(3, 21, 4), "0080");
    EXPECT_EQ(r.at(9, 21, 3), "000");
    EXPECT_EQ(r.attr(19, 21), screen::colCursor);  // column 2 of the last row
    EXPECT_EQ(r.attr(19, 20), screen::colNormal);
    // Up inside the shown rows moves the cursor only; at the top it scrolls.
    for (int i = 0; i < 15; ++i) r.key(key::up);
    r.resume();
    EXPECT_EQ(r.st.topRow, 1);
    EXPECT_EQ(r.st.cursorRow, 1);
    r.key(key::up);
    r.resume();
    EXPECT_EQ(r.st.topRow, 0);
    EXPECT_EQ(r.st.cursorRow, 0);
    EXPECT_EQ(r.at(3, 6, 4), "0000");
    EXPECT_EQ(r.at(3, 21, 4), "0078");
    r.key(key::up);  // at row 0 nothing
    r.resume();
    EXPECT_EQ(r.st.topRow, 0);
    EXPECT_EQ(r.st.cursorRow, 0);
}

TEST(FatEdMoves, LineDownStopsAtTheHighestCluster) {
    struct Case {
        fat::ViewMode mode;
        uint16_t top, cursor;
        uint16_t topAfter, cursorAfter;
    };
    const Case cases[] = {
        // View: the grid scrolls while its first row lies wholly below the highest.
        {fat::ViewMode::View, 0x29, 0, 0x2A, 0},
        {fat::ViewMode::View, 0x2A, 0, 0x2A, 0},
        // Edit: nothing when the cell below lies past the highest.
        {fat::ViewMode::Edit, 0x28, 0x149, 0x28, 0x149},
        {fat::ViewMode::Edit, 0x28, 0x148, 0x28, 0x150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        Rig r(fatrig::withHighest(0x150));
        r.run(c.mode == fat::ViewMode::Edit ? 2 : 0);
        r.st.topRow = c.top;
        r.st.cursorRow = static_cast<uint16_t>(c.cursor / 8);
        r.st.cursorCol = static_cast<uint16_t>(c.cursor % 8);
        r.st.redrawAll = true;
        r.key(key::down);
        r.resume();
        EXPECT_EQ(r.st.topRow, c.topAfter);
        if (c.mode == fat::ViewMode::Edit) {
            EXPECT_EQ(fat::cursorCluster(r.st), c.cursorAfter);
        }
    }
}

TEST(FatEdMoves, CellsWrapAcrossRows) {
    Rig r(fatrig::withHighest(0x150));
    r.run(0x10);  // row 2 first shown, column 0
    r.key(key::left);
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 0x0F);
    EXPECT_EQ(r.st.topRow, 1);  // scrolled back one row
    EXPECT_EQ(r.at(3, 6, 4), "0008");
    r.key(key::right);
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 0x10);
    EXPECT_EQ(r.st.topRow, 1);
    // At cluster 0 left does nothing; at the highest right does nothing.
    r.st.topRow = 0;
    r.st.cursorRow = 0;
    r.st.cursorCol = 0;
    r.st.redrawAll = true;
    r.key(key::left);
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 0);
    fat::bringIntoView(r.st, 0x150);
    r.key(key::right);
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 0x150);
    // Right off the last shown row scrolls forward.
    fat::bringIntoView(r.st, 0x0F);
    r.st.topRow = 0;
    r.st.cursorRow = 1;
    r.st.cursorCol = 7;
    r.st.redrawAll = true;
    for (int i = 0; i < 14 * 8 + 1; ++i) r.key(key::right);
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 0x80);
    EXPECT_EQ(r.st.topRow, 1);
    EXPECT_EQ(r.at(3, 21, 4), "0080");
}

TEST(FatEdMoves, PagesDownAndUp) {
    Rig r(fatrig::withHighest(0x150));
    r.run(2);
    r.st.cursorRow = 15;
    r.st.cursorCol = 7;
    r.key(key::pgDn);
    r.resume();
    EXPECT_EQ(r.st.topRow, 16);
    EXPECT_EQ(fat::cursorCluster(r.st), 0xFF);
    EXPECT_EQ(r.at(3, 6, 4), "0080");
    r.key(key::down, key::shift);  // Shift+Down pages as well
    r.resume();
    EXPECT_EQ(r.st.topRow, 32);
    // 0x17F lies past the highest: the first cell of the first shown row.
    EXPECT_EQ(fat::cursorCluster(r.st), 0x100);
    r.key(key::pgDn);  // the next page would start at 0x180
    r.resume();
    EXPECT_EQ(r.st.topRow, 32);
    r.st.cursorCol = 3;
    r.key(key::pgUp);
    r.resume();
    EXPECT_EQ(r.st.topRow, 16);
    EXPECT_EQ(fat::cursorCluster(r.st), 0x83);
    r.key(key::up, key::shift);
    r.resume();
    EXPECT_EQ(r.st.topRow, 0);
    EXPECT_EQ(fat::cursorCluster(r.st), 0x03);  // row 0, the column kept
    EXPECT_EQ(r.at(3, 6, 4), "0000");
    r.key(key::pgUp);
    r.resume();
    EXPECT_EQ(r.st.topRow, 0);
}

TEST(FatEdMoves, ChainAndFreeSteps) {
    Rig r;
    r.chain({5, 9, 7});
    r.run(5);
    struct Step {
        uint16_t word;
        uint8_t shift;
        uint16_t to;
    };
    const Step steps[] = {
        {key::right, key::shift, 9}, {key::right, key::shift, 7}, {key::right, key::shift, 7},
        {key::left, key::shift, 9},  {key::left, key::shift, 5},  {key::left, key::shift, 5},
        {key::ctrlRight, key::ctrl, 6}, {key::ctrlRight, key::ctrl, 8}, {key::ctrlLeft, key::ctrl, 6},
        {key::ctrlLeft, key::ctrl, 4},  {key::ctrlLeft, key::ctrl, 3}, {key::ctrlLeft, key::ctrl, 2},
        {key::ctrlLeft, key::ctrl, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.to);
        r.key(s.word, s.shift);
        r.resume();
        EXPECT_EQ(fat::cursorCluster(r.st), s.to);
    }
    // From cluster 0, Ctrl+Left looks at nothing.
    fat::bringIntoView(r.st, 0);
    r.key(key::ctrlLeft, key::ctrl);
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 0);
    // Ctrl+Right from the last free cluster stays.
    fat::bringIntoView(r.st, 21);
    r.key(key::ctrlRight, key::ctrl);
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 21);
}

TEST(FatEdMoves, StepsInViewModeMoveTheHiddenCursor) {
    Rig r(fatrig::withHighest(0x150));
    r.chain({5, 0x140});
    r.run(0);
    r.st.cursorCol = 5;
    r.key(key::right, key::shift);
    r.resume();
    EXPECT_EQ(r.st.viewMode, fat::ViewMode::View);
    EXPECT_EQ(fat::cursorCluster(r.st), 0x140);
    EXPECT_EQ(r.st.topRow, 0x28 - 7);
    EXPECT_EQ(r.attr(9, 6 + 7), screen::colNormal);  // no cursor shown
}

TEST(FatEdJump, ToAClusterOrRefused) {
    Rig r;
    r.run(2);
    r.key(key::f(4));
    typeLine(r, "13");
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 0x13);
    r.key(key::f(4));
    typeLine(r, "1");  // clusters 0 and 1 can be reached
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 1);
    r.key(key::f(4));
    r.key(key::enter);  // empty answer
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 1);
    r.key(key::f(4));
    typeLine(r, "16");  // past the highest (0x15)
    r.resume();
    EXPECT_TRUE(r.shown(3));
    EXPECT_EQ(fat::cursorCluster(r.st), 1);
    EXPECT_FALSE(r.screenHas(head(3))) << "the box restored what it covered";
    // View mode: Jump beeps.
    r.key(key::f(1));
    r.key(key::f(4));
    int before = r.beeps();
    r.resume();
    EXPECT_EQ(r.beeps(), before + 1);
}

TEST(FatEdSearch, EntryValuesBothWays) {
    struct Case {
        const char* name;
        uint16_t from;
        uint16_t word;
        const char* typed;
        int messageShown;  // -1 none
        uint16_t to;
    };
    const Case cases[] = {
        {"predecessor of 7", 2, key::altRight, "7", -1, 9},
        {"end marks towards higher", 2, key::altRight, "FFF", -1, 7},
        {"end marks from the first", 0, key::altRight, "fff", -1, 1},
        {"bad mark accepted", 2, key::altRight, "FF7", 4, 2},
        {"towards lower", 0x10, key::altLeft, "7", -1, 9},
        {"towards lower to 2 only", 0x10, key::altLeft, "FF8", 4, 0x10},
        {"lower from cluster 1", 1, key::altLeft, "FFF", 4, 1},
        {"lower from cluster 0", 0, key::altLeft, "FFF", 4, 0},
        {"value 1", 2, key::altRight, "1", 3, 2},
        {"value 0", 2, key::altRight, "0", 3, 2},
        {"past the highest", 2, key::altRight, "151", 3, 2},
        {"none above", 12, key::altRight, "9", 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(fatrig::withHighest(0x150));  // three-digit prompts
        r.chain({5, 9, 7});
        r.run(2);
        fat::bringIntoView(r.st, c.from);
        r.key(c.word, key::alt);
        typeLine(r, c.typed);
        r.resume();
        EXPECT_EQ(r.boxes.size(), c.messageShown >= 0 ? 1u : 0u);
        if (c.messageShown >= 0) {
            EXPECT_TRUE(r.shown(c.messageShown));
        }
        EXPECT_EQ(fat::cursorCluster(r.st), c.to);
    }
}

TEST(FatEdSearch, TowardsLowerFromACursorPastTheHighest) {
    // A directory record's first cluster past the highest (0x150) puts the
    // cursor there: the search looks at the volume's entries only.
    Rig r(fatrig::withHighest(0x150));
    r.chain({5, 9, 7});
    r.run(0x17F);
    ASSERT_EQ(fat::cursorCluster(r.st), 0x17F);
    r.key(key::altLeft, key::alt);
    typeLine(r, "7");
    r.resume();
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(fat::cursorCluster(r.st), 9);
}

TEST(FatEdSearch, WorksInViewMode) {
    Rig r(fatrig::withHighest(0x150));
    r.chain({5, 0x140});
    r.run(0);
    r.key(key::altRight, key::alt);
    typeLine(r, "140");
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 5);
    r.key(key::altRight, key::alt);
    typeLine(r, "FFF");
    r.resume();
    EXPECT_EQ(fat::cursorCluster(r.st), 0x140);
    EXPECT_EQ(r.st.topRow, 0x28 - 7);
}

TEST(FatEdEntry, EditingOneEntry) {
    struct Case {
        const char* name;
        bool fat16;
        std::vector<uint16_t> keys;  // after Enter
        const char* typed;
        uint16_t before, after;
        bool edited;
    };
    const uint16_t del = 0x5300;
    const Case cases[] = {
        {"16-bit 00G5", true, {del, del, del, del}, "00G5", 0x1234, 0x0005, true},
        {"lowercase", true, {del, del, del, del}, "ffF7", 0x1234, 0xFFF7, true},
        {"12-bit typed over in insert mode", false, {}, "7", 0x009, 0x700, true},
        // A short answer is the number typed, never mixed with the old digits.
        {"short answer 12-bit", false, {del, del, del}, "5", 0xABC, 0x005, true},
        {"short answer 16-bit", true, {del, del, del, del}, "12", 0xFFFF, 0x0012, true},
        {"confirmed unchanged", false, {}, "", 0x009, 0x009, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.fat16 ? fatrig::withHighest(0x1000) : fatrig::small12());
        r.fat.entry[5] = c.before;
        r.run(5);
        r.key(key::enter);
        for (uint16_t k : c.keys) r.key(k);
        r.text(c.typed);
        r.key(key::enter);
        r.resume();
        EXPECT_EQ(r.fat.entry[5], c.after);
        EXPECT_EQ(r.st.fatEdited, c.edited);
        char cell[5] = {};
        fat::cellText(r.st, 5, cell);
        EXPECT_EQ(r.at(c.fat16 ? 33 : 34, 6, c.fat16 ? 4 : 3), cell);
    }
    // Esc leaves the entry and fatEdited as they were.
    Rig r;
    r.fat.entry[5] = 0x009;
    r.run(5);
    r.key(key::enter);
    r.text("123");
    r.key(key::esc);
    r.resume();
    EXPECT_EQ(r.fat.entry[5], 0x009);
    EXPECT_FALSE(r.st.fatEdited);
    EXPECT_FALSE(r.finished) << "Esc in the box does not quit the editor";
}

TEST(FatEdEntry, LineEditValue) {
    struct Case {
        const char* text;
        int width;
        uint16_t value;
    };
    const Case cases[] = {
        {"00G5", 4, 0x0005}, {"5", 3, 0x005}, {"", 3, 0}, {"abc", 3, 0xABC}, {"FFFF", 4, 0xFFFF}, {"FFF7", 3, 0xFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fat::lineEditValue(c.text, c.width), c.value);
    }
}

TEST(FatEdLayoutSwitch, MapTwiceKeepsTheCursorCluster) {
    Rig r(fatrig::withHighest(0x150));
    r.run(0x123);
    r.key(key::shiftF(3), key::shift);
    r.resume();
    EXPECT_TRUE(r.st.layout.map);
    EXPECT_EQ(fat::cursorCluster(r.st), 0x123);
    EXPECT_EQ(r.st.topRow, 7);  // 0x120 / 40
    EXPECT_EQ(r.at(3, 6, 4), "0118");
    EXPECT_EQ(r.attr(8 + 11 + 1, 6), screen::colCursor);  // column 11: 8 + 11 + 11 / 8
    r.chr('m', key::shift);  // Shift+M
    r.resume();
    EXPECT_FALSE(r.st.layout.map);
    EXPECT_EQ(fat::cursorCluster(r.st), 0x123);
    EXPECT_EQ(r.at(6, 5, 46), "    +0   +1   +2   +3   +4   +5   +6   +7     ");
    EXPECT_TRUE(fat::rowShown(r.st, r.st.cursorRow));
}

TEST(FatEdEntry, NoEntryPastTheHighestCluster) {
    // A directory record's first cluster past the highest (0x15) opens the
    // editor on a blank cell: Enter there edits nothing.
    Rig r;
    const std::vector<uint16_t> before = r.fat.entry;
    r.run(0x16);
    EXPECT_EQ(fat::cursorCluster(r.st), 0x16);
    r.key(key::enter);
    r.resume();
    EXPECT_EQ(r.fat.entry, before);
    EXPECT_FALSE(r.st.fatEdited);
    EXPECT_EQ(r.beeps(), 1);
    EXPECT_TRUE(r.boxes.empty()) << "no line-edit box";
}
