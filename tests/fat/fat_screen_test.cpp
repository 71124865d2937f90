// The FAT editor's screen: the grid in its three layouts (row labels, the
// last partial row, cells past the highest cluster, the map characters),
// the information panel, the mode word, the key bar sets and the cursor
// colours of the activities.
#include <cstdio>
#include <string>

#include "fat/fat_rig.h"

using fatrig::Rig;
namespace key = fatrig::key;

namespace {

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

}  // namespace

TEST(FatEdGrid, TwelveBitCellsLabelsAndThePartialLastRow) {
    Rig r;  // clusters 0 .. 21 (0x15)
    r.chain({5, 9, 7});
    r.fat.entry[20] = 0xABC;
    r.run();
    ASSERT_FALSE(r.setUpFailed);
    EXPECT_EQ(r.at(6, 5, 46), "    +0   +1   +2   +3   +4   +5   +6   +7     ");
    EXPECT_EQ(r.attr(6, 5), screen::colFatHeader);
    // Row 0: cells at columns 9, 14, ..., 44, three digits each.
    EXPECT_EQ(r.at(3, 6, 4), "0000");
    EXPECT_EQ(r.attr(3, 6), screen::colFatHeader);
    EXPECT_EQ(r.at(9, 6, 3), "FF8");
    EXPECT_EQ(r.at(14, 6, 3), "FFF");
    EXPECT_EQ(r.at(34, 6, 3), "009");  // cluster 5
    EXPECT_EQ(r.at(44, 6, 3), "FFF");  // cluster 7
    EXPECT_EQ(r.at(7, 6, 2), "  ");
    EXPECT_EQ(r.attr(9, 6), screen::colNormal);
    EXPECT_EQ(r.at(3, 7, 4), "0008");
    EXPECT_EQ(r.at(14, 7, 3), "007");  // cluster 9
    // Row 2 holds 16 .. 23: 22 and 23 lie past the highest and stay blank.
    EXPECT_EQ(r.at(3, 8, 4), "0010");
    EXPECT_EQ(r.at(29, 8, 3), "ABC");  // cluster 20
    EXPECT_EQ(r.at(34, 8, 3), "000");  // cluster 21
    EXPECT_EQ(r.at(39, 8, 8), spaces(8));
    // Rows past the highest cluster: blank label, blank cells.
    for (int y = 9; y < 22; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(r.at(3, y, 4), "    ");
        EXPECT_EQ(r.attr(3, y), screen::colFatHeader);
        EXPECT_EQ(r.at(7, y, 45), spaces(45));
    }
    EXPECT_EQ(r.at(48, 4, 4), "VIEW");
    EXPECT_EQ(r.attr(48, 4), screen::colModeView);
    EXPECT_EQ(r.at(41, 4, 7), "mode : ");
}

TEST(FatEdGrid, SixteenBitCells) {
    Rig r(fatrig::withHighest(0x1000));
    ASSERT_TRUE(r.dp.highestCluster == 0x1000);
    r.fat.entry[2] = 0x0ABC;
    r.fat.entry[0xFFF] = 0xFFF7;
    r.fat.entry[0x1000] = 0xFFFF;
    r.run(0xFF8);  // row 0x1FF first
    // Cells at 8, 13, ..., 43, four digits.
    EXPECT_EQ(r.at(3, 6, 4), "0FF8");
    EXPECT_EQ(r.at(43, 6, 4), "FFF7");  // 0xFFF
    EXPECT_EQ(r.at(3, 7, 4), "1000");
    EXPECT_EQ(r.at(8, 7, 4), "FFFF");
    EXPECT_EQ(r.at(13, 7, 35), spaces(35));
    EXPECT_EQ(r.at(3, 8, 4), "    ");
}

TEST(FatEdGrid, MapCharacters) {
    Rig r;
    r.fat.entry[2] = 3;      // goes on in the next cluster
    r.fat.entry[3] = 8;      // a jump elsewhere
    r.fat.entry[4] = 0x0FF8; // another end / reserved value
    r.fat.entry[5] = 0x0FF7; // bad
    r.fat.entry[6] = 0x0FFF; // end
    r.fat.entry[7] = 0x0100; // above the highest, below the bad mark
    r.fat.entry[8] = 0x0FFF;
    r.key(key::shiftF(3), key::shift);
    r.run();
    EXPECT_EQ(r.at(6, 5, 46), "        +7       +F      +17      +1F      +27");
    // Columns 8 + c + c / 8.
    EXPECT_EQ(r.at(8, 6, 9), "##ov**/v ");  // and the gap in front of the second group
    EXPECT_EQ(r.at(17, 6, 8), "/.......");
    EXPECT_EQ(r.at(26, 6, 6), "......");  // 16 .. 21
    EXPECT_EQ(r.at(32, 6, 20), spaces(20));
    EXPECT_EQ(r.at(3, 7, 4), "    ");  // row 1 starts at 40 > highest
}

TEST(FatEdGrid, MapCharactersOfA16BitFat) {
    Rig r(fatrig::withHighest(0x1000));
    r.fat.entry[2] = 0xFFF8;
    r.fat.entry[3] = 0xFFF7;
    r.fat.entry[4] = 0xFFFF;
    r.fat.entry[5] = 0x0FF8;  // a link value on this FAT
    r.fat.entry[6] = 7;
    r.key(key::shiftF(3), key::shift);
    r.run();
    EXPECT_EQ(r.at(8, 6, 8), "##**/vo.");
}

TEST(FatEdPanel, InformationPanel) {
    Rig r;
    r.chain({5, 9, 7});
    r.fat.entry[10] = 0x0FF7;
    r.run();
    EXPECT_EQ(r.at(56, 4, 14), SJS("ＦＡＴタイプ  "));
    EXPECT_EQ(r.at(73, 4, 5), "12BIT");
    EXPECT_EQ(r.at(56, 5, 14), "Sector/Cluster");
    EXPECT_EQ(r.attr(56, 5), screen::colCaption);
    EXPECT_EQ(r.at(70, 5, 8), "       2");
    EXPECT_EQ(r.at(56, 6, 14), "Bytes /Cluster");
    EXPECT_EQ(r.at(70, 6, 8), "    1024");
    EXPECT_EQ(r.at(56, 7, 14), SJS("最終ｸﾗｽﾀ番号  "));
    EXPECT_EQ(r.at(70, 7, 8), "      15");  // lowercase hex, no leading zeros
    EXPECT_EQ(r.at(56, 8, 14), SJS("予約ｸﾗｽﾀ      "));
    EXPECT_EQ(r.at(70, 8, 8), "       2");  // the FAT count
    EXPECT_EQ(r.at(56, 9, 14), SJS("使用中ｸﾗｽﾀ    "));
    EXPECT_EQ(r.at(70, 9, 8), "       4");  // 21 - 16 free - 1
    EXPECT_EQ(r.at(56, 10, 14), SJS("未使用ｸﾗｽﾀ    "));
    EXPECT_EQ(r.at(70, 10, 8), "      16");
    EXPECT_EQ(r.attr(77, 10), screen::colNormal);
    EXPECT_EQ(r.at(24, 3, 11), " FAT VI/ED ");
    EXPECT_EQ(r.at(62, 3, 10), "   Info   ");
}

TEST(FatEdPanel, TitlesStandOnTheFrameLine) {
    // What another screen left on the titles' row (a longer title) goes.
    Rig r;
    screen::putAt(20, 3, "  A LONGER TITLE  ", screen::colPanelTitle);
    screen::putAt(60, 3, "  LONGER  INFO  ", screen::colPanelTitle);
    r.run();
    EXPECT_EQ(r.at(24, 3, 11), " FAT VI/ED ");
    for (int x : {20, 23, 35, 37, 52, 54, 60, 61, 72, 75}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(static_cast<uint8_t>(r.at(x, 3, 1)[0]), screen::frameHorizontal);
        EXPECT_EQ(r.attr(x, 3), screen::colFrame);
    }
    EXPECT_EQ(r.at(62, 3, 10), "   Info   ");
}

TEST(FatEdPanel, WidthThreshold) {
    struct Case {
        uint16_t highest;
        const char* word;
        const char* last;
        const char* highestText;
    };
    const Case cases[] = {
        {0x0FF6, "12BIT", "FFF", "ff6"},
        {0x0FF7, "16BIT", "FFFF", "ff7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Rig r(fatrig::withHighest(c.highest));
        ASSERT_EQ(r.dp.highestCluster, c.highest);
        r.run();
        EXPECT_EQ(r.at(73, 4, 5), c.word);
        EXPECT_EQ(r.at(78 - 3, 7, 3), c.highestText);
        EXPECT_EQ(r.at(c.highest == 0x0FF6 ? 14 : 13, 6, static_cast<int>(std::strlen(c.last))), c.last);
    }
}

TEST(FatEdKeyBar, SetsFollowShiftAndCtrlWhileHeld) {
    struct Case {
        uint8_t held;
        const char* f1;
        const char* f10;
        const char* f7;
    };
    const Case cases[] = {
        {0, "Vw/ed", "Quit ", "Write"},
        {key::shift, "Asc/s", " Owne", "     "},
        {2, "Asc/s", " Owne", "     "},  // the other Shift key
        {key::ctrl, "     ", "Init ", "Audit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f1);
        Rig r;
        r.f.heldShift = c.held;
        r.run();
        const int y = screen::usableRows - 1;
        EXPECT_EQ(r.at(2, y, 5), c.f1);
        EXPECT_EQ(r.at(2 + 6 * 9 + 3 * 2, y, 5), c.f10);
        EXPECT_EQ(r.at(2 + 6 * 6 + 3 * 1, y, 5), c.f7);
        // The bar is made visible on the poll, not only drawn.
        EXPECT_EQ(r.f.shown[static_cast<size_t>((screen::originY + y) * 80 + screen::originX + 2)] & 0xFF,
                  static_cast<uint8_t>(c.f1[0]));
    }
}

TEST(FatEdCursor, ColoursOfTheActivities) {
    Rig r;
    r.chain({5, 9, 7});
    // Edit mode on cluster 5, then Trace, then Chain (on free cluster 3).
    r.run(5);
    EXPECT_EQ(r.at(48, 4, 4), "EDIT");
    EXPECT_EQ(r.attr(48, 4), screen::colModeEdit);
    // The start cluster's row is the first shown: 5 is row 0, column 5.
    EXPECT_EQ(r.attr(34, 6), screen::colCursor);
    EXPECT_EQ(r.attr(36, 6), screen::colCursor);
    EXPECT_EQ(r.attr(37, 6), screen::colNormal);
    r.key(key::f(2));
    r.resume();
    EXPECT_EQ(r.attr(34, 6), screen::colFatTraceCursor);
    EXPECT_EQ(r.attr(44, 6), screen::colFatTrace);   // 7
    EXPECT_EQ(r.attr(14, 7), screen::colFatTrace);   // 9
    EXPECT_EQ(r.attr(39, 6), screen::colNormal);     // 6 is not in the chain
    r.key(key::left);
    r.key(key::left);  // cluster 3, free
    r.key(key::f(3));
    r.resume();
    EXPECT_EQ(r.st.activity, fat::Activity::Chain);
    EXPECT_EQ(r.attr(24, 6), screen::colFatChainCursor);
    r.key(key::right);
    r.resume();
    EXPECT_EQ(r.attr(24, 6), screen::colFatChain);  // 3, in the chain, after the cursor left
    EXPECT_EQ(r.attr(29, 6), screen::colFatChainCursor);
}

TEST(FatEdStart, StartClusterChoosesModeAndRows) {
    struct Case {
        uint16_t start;
        fat::ViewMode mode;
        uint16_t top, col;
    };
    const Case cases[] = {
        {0, fat::ViewMode::View, 0, 0},
        {1, fat::ViewMode::View, 0, 0},
        {0x0123, fat::ViewMode::Edit, 0x24, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Rig r(fatrig::withHighest(0x150));
        r.run(c.start);
        EXPECT_EQ(r.st.viewMode, c.mode);
        EXPECT_EQ(r.st.topRow, c.top);
        EXPECT_EQ(r.st.cursorRow, c.top);
        EXPECT_EQ(r.st.cursorCol, c.col);
        EXPECT_EQ(r.at(3, 6, 4), c.top ? "0120" : "0000");
        if (c.mode == fat::ViewMode::Edit) {
            EXPECT_EQ(r.attr(9 + 5 * 3, 6), screen::colCursor);
        }
    }
}

TEST(FatEdStart, PromptWidthFollowsTheHighestCluster) {
    struct Case {
        uint16_t highest;
        uint16_t width;
    };
    const Case cases[] = {{0x0150, 3}, {0x2000, 4}, {0x0FF6, 3}, {0x1000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highest);
        Rig r(fatrig::withHighest(c.highest));
        r.run();
        EXPECT_EQ(r.st.promptWidth, c.width);
    }
    // Typed past the width, Jump takes only the width's digits: "1234" on a
    // 3-digit prompt is 0x123.
    Rig r(fatrig::withHighest(0x150));
    r.key(key::f(1));
    r.key(key::f(4));
    r.text("1234");
    r.key(key::enter);
    r.run();
    EXPECT_EQ(fat::cursorCluster(r.st), 0x123);
}

TEST(FatEdLayout, BringIntoView) {
    Rig r(fatrig::withHighest(0x150));
    r.run(2);
    struct Case {
        uint16_t k;
        uint16_t topBefore;
        uint16_t topAfter, row, col;
    };
    const Case cases[] = {
        {0x10, 0, 0, 2, 0},        // shown: no change of rows
        {0x100, 0, 0x20 - 7, 0x20, 0},
        {0x30, 0, 0, 6, 0},        // row 6 is shown from row 0
        {0x90, 0, 0x12 - 7, 0x12, 0},
        {0x28, 0x10, 0, 5, 0},     // above the shown rows, row < 7
        {0x151, 3, 3, 0, 0},       // past the highest: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        r.st.topRow = c.topBefore;
        r.st.cursorRow = c.topBefore;
        r.st.cursorCol = 0;
        fat::bringIntoView(r.st, c.k);
        EXPECT_EQ(r.st.topRow, c.topAfter);
        if (c.k <= 0x150) {
            EXPECT_EQ(r.st.cursorRow, c.row);
            EXPECT_EQ(r.st.cursorCol, c.col);
        }
    }
    // A move out of the shown rows draws the grid again from the new top.
    r.st.topRow = 0;
    fat::bringIntoView(r.st, 0x140);
    EXPECT_EQ(r.at(3, 6, 4), "0108");  // row 0x28 - 7
}

TEST(FatEdGrid, RowsFollowTheScreenHeight) {
    struct Case {
        int rows, columns;
        uint16_t gridRows;
    };
    const Case cases[] = {{25, 80, 16}, {50, 80, 41}, {25, 132, 16}, {40, 120, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows * 1000 + c.columns);
        Rig r(fatrig::withHighest(0x150), c.rows, c.columns);
        r.run(2);
        EXPECT_EQ(r.st.layout.gridRows, c.gridRows);
        EXPECT_EQ(r.st.layout.gridRows, screen::usableRows - 8);
        const int last = 6 + c.gridRows - 1;
        char label[12];
        std::snprintf(label, sizeof label, "%04X", (c.gridRows - 1) * 8);
        EXPECT_EQ(r.at(3, last, 4), std::string(label));
        EXPECT_EQ(r.at(9, 6, 3), "FF8");
        EXPECT_EQ(r.attr(19, 6), screen::colCursor);
        // Down to the last shown row and one more: the grid scrolls by one.
        for (int i = 0; i < c.gridRows; ++i) r.key(key::down);
        r.resume();
        EXPECT_EQ(r.st.topRow, 1);
        EXPECT_EQ(r.at(3, 6, 4), "0008");
        std::snprintf(label, sizeof label, "%04X", c.gridRows * 8);
        EXPECT_EQ(r.at(3, last, 4), std::string(label));
        EXPECT_EQ(r.attr(19, last), screen::colCursor);
        EXPECT_EQ(r.at(2, screen::usableRows - 1, 5), "Vw/ed");
    }
}
