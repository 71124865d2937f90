// The dump panel on the fake machine: its geometry at 25 and 50 rows, the
// lines of a sector in both text modes with the double-byte edges, the
// scroll, a bad cluster's blank lines, and the hand-off to the sector
// editor and back.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fat_ops_rig.h"
#include "screen/screen.h"

namespace {

using opsrig::Ops;
namespace key = opsrig::key;

// The separator stands six rows below the grid's row count (11 gives row 17, 15 gives row 21), the
// column header follows it and the lines start two rows under it. The last line is on row 21 of a
// 25-row screen (19 + 3 - 1) and row 46 of a 50-row one (23 + 24 - 1). Both counts stay below the
// 32 lines of a 512-byte sector, so each line checked here holds data.
TEST(FatDump, GeometryAt25And50Rows) {
    struct Case {
        int rows;
        int grid, separator, firstLine, lines;
    } cases[] = {{25, 11, 17, 19, 3}, {50, 15, 21, 23, 24}};
    for (const Case& c : cases) {
        Ops r(c.rows);
        r.key(key::f(8));
        r.runFat(5);
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(r.st.layout.gridRows, c.grid);
        EXPECT_EQ(r.st.dump.top, c.firstLine);
        EXPECT_EQ(r.st.dump.rows, c.lines);
        const int y = c.separator;
        EXPECT_EQ(r.f.charAt(0, y), screen::frameLeftJunction);
        EXPECT_EQ(r.f.charAt(1, y), screen::frameHorizontal);
        EXPECT_EQ(r.f.charAt(52, y), screen::frameHorizontal);
        EXPECT_EQ(r.f.charAt(53, y), screen::frameCross);
        EXPECT_EQ(r.f.charAt(78, y), screen::frameHorizontal);
        EXPECT_EQ(r.f.charAt(79, y), screen::frameRightJunction);
        EXPECT_EQ(r.attr(53, y), screen::colFrame);
        EXPECT_EQ(r.at(5, y + 1, 48), " +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F");
        EXPECT_EQ(r.attr(5, y + 1), screen::colHexHeader);
        EXPECT_EQ(r.at(57, y + 1, 16), "0123456789ABCDEF");
        // Cluster 5's first sector is 10: byte i holds 10 + i.
        for (int j = 0; j < c.lines; ++j) {
            char offset[5];
            std::snprintf(offset, sizeof offset, "%04X", j * 16);
            EXPECT_EQ(r.at(1, c.firstLine + j, 4), offset) << j;
            EXPECT_EQ(r.at(74, c.firstLine + j, 4), offset) << j;
            EXPECT_EQ(r.attr(74, c.firstLine + j), screen::colHexHeader);
        }
        // Nine characters, " 0A 0B 0C", and the terminator. The leading blank falls on column 5,
        // so the first digit stands on column 6, where the colour is checked.
        char first[10];
        std::snprintf(first, sizeof first, " %02X %02X %02X", 10, 11, 12);
        EXPECT_EQ(r.at(5, c.firstLine, 9), first);
        EXPECT_EQ(r.attr(6, c.firstLine), screen::colNormal);
    }
}

// The second F8 has to undo both effects of the first: the grid grows from 11 rows back to 16, and
// row 17, which held the separator with its junctions, becomes plain frame again.
TEST(FatDump, HidingGivesTheRowsBackAndRestoresTheFrame) {
    Ops r;
    r.key(key::f(8));
    r.key(key::f(8));
    r.runFat(5);
    EXPECT_FALSE(r.st.dump.shown);
    EXPECT_EQ(r.st.layout.gridRows, 16);
    EXPECT_EQ(r.f.charAt(0, 17), screen::frameVertical);
    EXPECT_EQ(r.f.charAt(53, 17), screen::frameVertical);
    EXPECT_EQ(r.f.charAt(79, 17), screen::frameVertical);
}

TEST(FatDump, TextModesAndDoubleByteEdges) {
    Ops r;
    uint8_t* s = r.sectorBytes(10);
    for (int i = 0; i < 32; ++i) s[i] = static_cast<uint8_t>('a' + i % 26);
    s[0] = 0x00;
    s[1] = 0x85;
    s[15] = 0x82;  // one character over lines 0 and 1
    s[16] = 0xA0;
    r.key(key::f(8));
    r.runFat(5);
    const int y = 19;
    // The 17th text column takes the second half of a character that starts in byte 15. The
    // literal is split after \x85 because the letters c to f would otherwise be read as more
    // digits of the escape.
    EXPECT_EQ(r.at(57, y, 17), std::string(" \x85" "cdefghijklmno\x82\xA0"));
    // Byte 16 was already drawn at the end of the line above, so its own column stays blank and
    // the text goes on with byte 17, 'a' + 17 = 'r'.
    EXPECT_EQ(r.at(57, y + 1, 3), std::string(" rs"));

    Ops a;
    uint8_t* t = a.sectorBytes(10);
    for (int i = 0; i < 32; ++i) t[i] = static_cast<uint8_t>('a' + i % 26);
    t[0] = 0x00;
    t[1] = 0x85;
    t[15] = 0x82;
    t[16] = 0xA0;
    a.key(key::f(8));
    a.key(key::shiftF(1), key::shift);
    a.runFat(5);
    EXPECT_EQ(a.st.dump.textMode, 0);
    // In text mode 0 each byte stands alone: 0x00, 0x85 and 0x82 become dots, the 17th column
    // stays blank, and 0xA0 appears at the start of its own line.
    EXPECT_EQ(a.at(57, y, 17), std::string("..cdefghijklmno. "));
    EXPECT_EQ(a.at(57, y + 1, 2), std::string("\xA0r"));
}

TEST(FatDump, ScrollStopsAtTheLastLineAndANewClusterStartsAtTheTop) {
    Ops r;
    r.key(key::f(8));
    for (int i = 0; i < 40; ++i) r.key(key::ctrlDown, key::ctrl);
    r.runFat(5);
    EXPECT_EQ(r.st.dump.scroll, 31);
    EXPECT_EQ(r.at(1, 19, 4), "01F0");
    EXPECT_EQ(r.at(1, 20, 4), "    ");
    EXPECT_EQ(r.at(5, 20, 48), std::string(48, ' '));
    EXPECT_EQ(r.at(57, 21, 17), std::string(17, ' '));

    Ops m;
    m.key(key::f(8));
    m.key(key::ctrlDown, key::ctrl);
    m.key(key::ctrlDown, key::ctrl);
    m.key(key::ctrlUp, key::ctrl);
    // Two steps down and one up leave the panel scrolled, so the 0 below comes from the move to
    // cluster 6. Its first sector is 12, as cluster 5's is 10.
    m.key(key::right);
    m.runFat(5);
    EXPECT_EQ(m.st.dump.scroll, 0);
    EXPECT_EQ(m.st.dump.sector, 12u);
    EXPECT_EQ(m.at(1, 19, 4), "0000");
}

// The blanks must cover the three dump lines only; the cluster information to the right of the
// grid, further up, has to survive.
TEST(FatDump, ABadClusterShowsBlankLinesAndKeepsTheRightPanel) {
    Ops r;
    r.fat.entry[6] = 0xFF7;
    r.key(key::f(8));
    r.key(key::right);  // from cluster 5 to the bad cluster 6
    r.runFat(5);
    for (int y = 19; y <= 21; ++y) {
        EXPECT_EQ(r.at(1, y, 4), "    ") << y;
        EXPECT_EQ(r.at(5, y, 48), std::string(48, ' ')) << y;
        EXPECT_EQ(r.at(57, y, 17), std::string(17, ' ')) << y;
    }
    EXPECT_EQ(r.at(56, 5, 14), "Sector/Cluster");
    EXPECT_EQ(r.at(77, 5, 1), "2");
}

// With two sectors to a cluster, cluster 5 is sectors 10 and 11. F2 twice reaches 12, in cluster
// 6. F3 seven times reaches 3, just in front of cluster 2 at sector 4, and a sector outside the
// clusters puts the cursor on 0.
TEST(FatDump, TheSectorEditorOpensOnTheClusterAndTheCursorFollowsItBack) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;  // in the sector editor, before F10
        uint16_t cluster;
    } cases[] = {
        {"left at once", {}, 5},
        {"next sector, same cluster", {key::f(2)}, 5},
        {"two on: the next cluster", {key::f(2), key::f(2)}, 6},
        {"back into the root", {key::f(3), key::f(3), key::f(3), key::f(3), key::f(3), key::f(3), key::f(3)}, 0},
    };
    for (const Case& c : cases) {
        Ops r;
        r.key(key::f(8));
        r.key(key::f(6));
        for (uint16_t k : c.keys) r.key(k);
        r.key(key::f(10));
        r.runFat(5);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.cursor(), c.cluster);
        EXPECT_TRUE(r.st.dump.shown);
        EXPECT_EQ(r.f.charAt(0, 17), screen::frameLeftJunction);  // the screen was built again
        EXPECT_EQ(r.at(41, 4, 11), "mode : EDIT");
    }
    // The sector editor opens without the dump panel too. No F10 is queued, so it is still on the
    // screen when the keys run out.
    Ops s;
    s.key(key::f(6));
    s.runFat(5);
    EXPECT_EQ(s.headerSector(), 10);  // the sector editor is up on cluster 5's first sector
}

}  // namespace
