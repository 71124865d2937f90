// The sector editor's screen: fixed parts, header values, page rows in both
// text styles and the key-bar sets.
#include <gtest/gtest.h>

#include "screen/convert.h"
#include "sector/sector_rig.h"

namespace {

using rig::Rig;
namespace key = rig::key;

TEST(SectorScreen, FixedPartsAndHeaderOnEntry) {
    Rig r;
    r.run();
    EXPECT_EQ(r.at(24, 3, 10), " SEC VI/ED");
    EXPECT_EQ(r.at(62, 3, 10), "  STRING  ");
    EXPECT_EQ(r.at(5, 6, 48), " +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F");
    EXPECT_EQ(r.attr(5, 6), 0x1A);
    EXPECT_EQ(r.at(57, 6, 16), "0123456789ABCDEF");
    EXPECT_EQ(r.attr(72, 6), 0x1A);
    EXPECT_EQ(r.at(3, 4, 10), "sector  : ");
    EXPECT_EQ(r.attr(3, 4), 0x1E);
    EXPECT_EQ(r.at(3, 5, 10), "cluster : ");
    EXPECT_EQ(r.at(41, 4, 7), "mode : ");
    EXPECT_EQ(r.attr(41, 4), 0x1E);
    EXPECT_EQ(r.at(48, 4, 4), "VIEW");
    EXPECT_EQ(r.attr(48, 4), 0xF1);
    // Sector 0 lies before the data area.
    EXPECT_EQ(r.at(13, 4, 20), "       0     (0000) ");
    EXPECT_EQ(r.at(13, 5, 20), "       -     (----) ");
    EXPECT_EQ(r.attr(20, 4), 0x1F);
    // What the screen shows was made visible.
    EXPECT_EQ(r.f.shown[4 * 80 + 20] & 0xFF, '0');
}

TEST(SectorScreen, HeaderNumbers) {
    struct Case {
        uint32_t sector;
        const char* sectorLine;   // columns 13-32 of row 4
        const char* clusterLine;  // columns 13-32 of row 5
    } cases[] = {
        {3, "       3     (0003) ", "       -     (----) "},
        {4, "       4     (0004) ", "       2     (0002) "},
        {43, "      43     (002B) ", "      21     (0015) "},
        {65535, "   65535     (FFFF) ", "   32767     (7FFF) "},
        {65536, "   65536 (00010000) ", "   32768     (8000) "},
        {4194303, " 4194303 (003FFFFF) ", "   65535     (FFFF) "},
    };
    Rig r;
    for (const auto& c : cases) {
        // Something left over from a longer number is blanked first.
        screen::putText(13, 4, "XXXXXXXXXXXXXXXXXXXX", 0x1F);
        screen::putText(13, 5, "XXXXXXXXXXXXXXXXXXXX", 0x1F);
        sector::drawHeaderNumbers(c.sector, r.dp);
        EXPECT_EQ(r.at(13, 4, 20), c.sectorLine) << c.sector;
        // 2 sectors per cluster from sector 4; the cluster shown is 16 bits.
        EXPECT_EQ(r.at(13, 5, 20), c.clusterLine) << c.sector;
        EXPECT_EQ(r.attr(13, 5), 0x1F);
    }
}

// An editor over a page the test fills, for drawing rows directly.
struct PageRig : Rig {
    uint8_t page[513] = {};
    sector::SectorEditorState e;
    PageRig() {
        e.dp = &dp;
        e.current = &sector;
        e.fat = &fat;
        e.page = page;
        e.usable = screen::usableRows;
        e.visibleRows = screen::usableRows - 9;
    }
};

TEST(SectorScreen, RowOffsetsHexAndText) {
    PageRig r;
    for (int i = 0; i < 512; ++i) r.page[i] = static_cast<uint8_t>(i);
    r.e.top = 2;
    sector::drawSectorRows(r.e, r.e.top, -1);
    EXPECT_EQ(r.at(1, 7, 4), "0020");
    EXPECT_EQ(r.at(74, 7, 4), "0020");
    EXPECT_EQ(r.attr(1, 7), 0x1A);
    EXPECT_EQ(r.attr(77, 7), 0x1A);
    EXPECT_EQ(r.at(5, 7, 48), " 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F");
    EXPECT_EQ(r.attr(6, 7), 0x1F);
    EXPECT_EQ(r.at(57, 7, 16), " !\"#$%&'()*+,-./");
    EXPECT_EQ(r.at(1, 21, 4), "0100");  // the 15th visible row
    EXPECT_EQ(r.at(6, 21, 2), "00");
    EXPECT_EQ(r.at(73, 7, 1), " ");

    // Rows past the page's end are blank, their offsets too.
    r.e.top = 31;
    sector::drawSectorRows(r.e, r.e.top, -1);
    EXPECT_EQ(r.at(1, 7, 4), "01F0");
    EXPECT_EQ(r.at(1, 8, 4), "    ");
    EXPECT_EQ(r.at(74, 8, 4), "    ");
    EXPECT_EQ(r.at(5, 8, 48), std::string(48, ' '));
    EXPECT_EQ(r.at(57, 8, 17), std::string(17, ' '));

    // One row only: the others stay as they are.
    screen::putText(1, 9, "ZZZZ", 0x1F);
    r.e.top = 0;
    sector::drawSectorRows(r.e, 0, 1);
    EXPECT_EQ(r.at(1, 8, 4), "0010");
    EXPECT_EQ(r.at(1, 9, 4), "ZZZZ");
}

TEST(SectorScreen, AsciiStyleShowsDots) {
    struct Case {
        uint8_t byte;
        char shown;
    } cases[] = {{0x00, '.'}, {0x1F, '.'}, {0x20, ' '}, {0x41, 'A'}, {0x7E, '~'}, {0x7F, '\x7F'}, {0x80, '.'},
                 {0x9F, '.'}, {0xA0, '\xA0'}, {0xB1, '\xB1'}, {0xDF, '\xDF'}, {0xE0, '.'}, {0xFC, '.'}, {0xFF, '.'}};
    PageRig r;
    sector::globals.textMode = 0;
    for (size_t i = 0; i < std::size(cases); ++i) r.page[i] = cases[i].byte;
    sector::drawSectorRows(r.e, 0, -1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        int x = 57 + static_cast<int>(i % 16), y = 7 + static_cast<int>(i / 16);
        EXPECT_EQ(r.f.charAt(x, y), static_cast<uint8_t>(cases[i].shown)) << std::hex << int(cases[i].byte);
    }
}

TEST(SectorScreen, StringStyleCompletesCharactersAtRowEdges) {
    PageRig r;
    std::memset(r.page, 'a', 512);
    r.page[3] = 0;                       // a zero byte shows as a blank
    r.page[15] = 0x82, r.page[16] = 0xA0;  // "あ" across the edge of rows 0 and 1
    r.page[40] = 0x01;                   // a control byte is written as it is
    // Row 2 ends in a run of high bytes whose parity makes its last byte a
    // trail byte: nothing is appended.
    r.page[46] = 0x82, r.page[47] = 0xA0;
    r.page[511] = 0x82;  // a lead byte closing the page
    sector::drawSectorRows(r.e, 0, -1);
    EXPECT_EQ(r.f.charAt(60, 7), ' ');
    EXPECT_EQ(r.f.charAt(72, 7), 0x82);
    EXPECT_EQ(r.f.charAt(73, 7), 0xA0);  // the character reaches into column 73
    EXPECT_EQ(r.f.charAt(57, 8), ' ');   // its trail byte opening row 1 is blanked
    EXPECT_EQ(r.f.charAt(58, 8), 'a');
    EXPECT_EQ(r.f.charAt(73, 8), ' ');
    EXPECT_EQ(r.f.charAt(57 + 8, 9), 0x01);
    EXPECT_EQ(r.f.charAt(71, 9), 0x82);
    EXPECT_EQ(r.f.charAt(72, 9), 0xA0);
    EXPECT_EQ(r.f.charAt(73, 9), ' ');

    r.e.top = 17;  // rows 17-31: the last row on screen row 21
    sector::drawSectorRows(r.e, r.e.top, -1);
    EXPECT_EQ(r.at(1, 21, 4), "01F0");
    EXPECT_EQ(r.f.charAt(71, 21), 'a');
    EXPECT_EQ(r.f.charAt(72, 21), ' ');  // no second byte in the page to show
    EXPECT_EQ(r.f.charAt(73, 21), ' ');
}

TEST(SectorScreen, ShiftF1SwitchesTextStyle) {
    Rig r;
    r.sector = 4;
    r.sectorBytes(4)[0] = 0x07;
    r.key(key::shiftF(1), key::shift);
    r.run();
    EXPECT_EQ(r.at(62, 3, 10), "   ASCII  ");
    EXPECT_EQ(r.f.charAt(57, 7), '.');
    EXPECT_EQ(sector::globals.textMode, 0);
    // The style is kept for the next call of the editor.
    r.f.keys.clear();
    r.run();
    EXPECT_EQ(r.at(62, 3, 10), "   ASCII  ");
    r.chr('A', key::shift);
    r.run();
    EXPECT_EQ(r.at(62, 3, 10), "  STRING  ");
    EXPECT_EQ(r.f.charAt(57, 7), 0x07);
}

// The key bar while the editor waits, as the held keys change.
std::vector<std::string> barsSeen;
uint8_t heldSequence[] = {0, key::shift, key::ctrl, key::shift | key::ctrl, 0};
size_t heldStep = 0;

bool watchBar(plat::FakePlatform& f) {
    std::string bar = f.textAt(0, 23, 80);
    if (barsSeen.empty() || barsSeen.back() != bar) barsSeen.push_back(bar);
    if (heldStep >= std::size(heldSequence)) throw plat::FakeKeysExhausted{};
    // Each state is held for a few polls.
    static int polls = 0;
    if (++polls % 5 == 0) f.heldShift = heldSequence[heldStep++];
    return false;
}

TEST(SectorScreen, KeyBarFollowsShiftAndCtrl) {
    Rig r;
    barsSeen.clear();
    heldStep = 0;
    r.f.onEmpty = watchBar;
    r.run();
    ASSERT_GE(barsSeen.size(), 4u);
    const std::string& plain = barsSeen[0];
    EXPECT_EQ(plain.substr(2, 5), "Vw/ed");
    EXPECT_EQ(plain.substr(8, 5), "Fowar");
    EXPECT_EQ(plain.substr(41, 5), "Write");
    EXPECT_EQ(plain.substr(56, 5), "Paste");
    EXPECT_EQ(plain.substr(62, 5), "Quit ");
    EXPECT_EQ(plain.substr(68, 5), "viewe");
    const std::string& shifted = barsSeen[1];
    EXPECT_EQ(shifted.substr(2, 5), "Asc/s");
    EXPECT_EQ(shifted.substr(41, 5), "fsiZe");
    EXPECT_EQ(shifted.substr(62, 5), "Owner");
    EXPECT_EQ(shifted.substr(68, 5), "     ");
    const std::string& ctrl = barsSeen[2];
    EXPECT_EQ(ctrl.substr(2, 5), "fOut ");
    EXPECT_EQ(ctrl.substr(8, 5), "Fout ");
    EXPECT_EQ(ctrl.substr(14, 5), "finpU");
    EXPECT_EQ(ctrl.substr(20, 5), "     ");
    EXPECT_EQ(ctrl.substr(62, 5), "Init ");
    // Shift and Ctrl together show the Shift set; then back to the plain one.
    EXPECT_EQ(barsSeen[3].substr(2, 5), "Asc/s");
    EXPECT_EQ(barsSeen.back().substr(2, 5), "Vw/ed");
    EXPECT_EQ(r.f.shown[23 * 80 + 2] & 0xFF, 'V');  // the last bar was made visible
}

TEST(SectorScreen, TallerScreenShowsMoreRows) {
    Rig r(50, 132);  // H = 49: 40 rows, the design area from column 16
    r.sector = 4;
    r.run();
    const int ox = 16;
    EXPECT_EQ(r.at(ox + 3, 4, 10), "sector  : ");
    EXPECT_EQ(r.at(ox + 1, 7 + 31, 4), "01F0");
    EXPECT_EQ(r.at(ox + 1, 7 + 32, 4), "    ");
    EXPECT_EQ(r.at(ox + 1, 7 + 39, 4), "    ");
    EXPECT_EQ(r.at(ox + 6, 7 + 31, 2), "F4");  // (4 + 0x1F0) & 0xFF
}

}  // namespace

namespace {

// The search's sector line, written digit by digit, reads as the whole line
// would, in both directions and over every kind of carry.
TEST(SectorScreen, SectorLineWrittenByStepsMatchesTheWholeLine) {
    Rig r;
    struct Walk {
        uint32_t from, to;
    } walks[] = {{0, 1100}, {1100, 1}, {65500, 65600}, {65600, 65500}, {99990, 100010}, {100010, 99990},
                 {0x1FFF0, 0x20010}, {0x20010, 0x1FFF0}, {9999990, 10000010}, {10000010, 9999990},
                 {99999990, 100000005}, {100000005, 99999990}};
    for (const auto& w : walks) {
        sector::SectorLineWriter writer;
        screen::putText(13, 4, "XXXXXXXXXXXXXXXXXXXX", 0x1F);
        const int step = w.to > w.from ? 1 : -1;
        for (uint32_t s = w.from;; s += static_cast<uint32_t>(step)) {
            writer.show(s);
            char line[21];
            sector::formatSectorLine(s, line);
            std::string shown = r.at(13, 4, 20);
            if (s > 99999999) {
                char digits[24];
                int n = screen::formatDecimal(s, digits);
                // The digits run left of column 13.
                shown = r.at(21 - n, 4, n) + shown.substr(8);
                std::string want(digits, static_cast<size_t>(n));
                ASSERT_EQ(shown, want + std::string(line + 8)) << s;
            } else {
                ASSERT_EQ(shown, line) << s;
            }
            // What was written is also what the terminal was given to show.
            for (int x = 0; x < 33; ++x) ASSERT_EQ(r.f.shown[4 * 80 + x], r.f.screen[4 * 80 + x]) << s << " column " << x;
            if (s == w.to) break;
        }
    }
}

}  // namespace
