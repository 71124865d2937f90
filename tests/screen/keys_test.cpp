// The key reader, the key table, the key bar, titles and panel clears.
#include "screen/keys.h"

#include <gtest/gtest.h>

#include "platform/fake.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace {

using namespace screen;

// word carries the scan code in its high byte and the character in its low byte, so 'a' is 0x1E61.
// A result of 2 means ch is a key code from the table; 1 means ch is the plain low byte.
struct KeyCase {
    const char* what;
    uint16_t word;
    uint8_t shift;
    int result;
    uint8_t ch;
};

// The shift state matters as much as the word: 0x1205 gives keyUp with Ctrl, keyShiftUp with Shift
// and Ctrl, and the bare character 0x05 with neither. Lock bits change nothing. A low byte of 0xE0
// matches like 0x00, so 0x48E0 is also Up, but an unmatched 0x77E0 comes back as the raw 0xE0.
TEST(ReadKey, TranslatesThroughTheKeyTable) {
    const KeyCase cases[] = {
        {"Up", 0x4800, 0x00, 2, keyUp},
        {"Up, Num Lock", 0x4800, 0x20, 2, keyUp},
        {"Up, Scroll Lock", 0x4800, 0x10, 2, keyUp},
        {"Up, Caps Lock", 0x4800, 0x40, 2, keyUp},
        {"Up, Insert on", 0x4800, 0x80, 2, keyUp},
        {"Up, enhanced keypad", 0x48E0, 0x00, 2, keyUp},
        {"Left Shift+Up", 0x4800, 0x02, 2, keyShiftUp},
        {"right Shift+Up", 0x4800, 0x01, 2, keyShiftUp},
        {"both Shifts+Up", 0x4800, 0x03, 2, keyShiftUp},
        {"Ctrl+E", 0x1205, 0x04, 2, keyUp},
        {"Ctrl+S", 0x1F13, 0x04, 2, keyLeft},
        {"Ctrl+Shift+S", 0x1F13, 0x06, 2, keyShiftRight},
        {"Ctrl+Shift+X", 0x2D18, 0x05, 2, keyShiftLeft},
        {"Ctrl+Up", 0x8D00, 0x04, 2, keyCtrlUp},
        {"Ctrl+Down", 0x9100, 0x04, 2, keyCtrlDown},
        {"Alt+Up", 0x9800, 0x08, 2, keyAltUp},
        {"Alt+Right", 0x9D00, 0x08, 2, keyAltRight},
        {"Alt+H", 0x2300, 0x08, 2, keyEnd},
        {"End", 0x4F00, 0x00, 2, keyEnd},
        {"Home", 0x4700, 0x00, 2, keyHome},
        {"PgDn", 0x5100, 0x00, 2, keyPgDn},
        {"Ctrl+C", 0x2E03, 0x04, 2, keyPgDn},
        {"Ctrl+R", 0x1312, 0x04, 2, keyPgUp},
        {"Ins", 0x52E0, 0x00, 2, keyIns},
        {"Ctrl+V", 0x2F16, 0x04, 2, keyIns},
        {"Del", 0x5300, 0x00, 2, keyDel},
        {"Esc", 0x011B, 0x00, 2, keyEsc},
        {"Ctrl+[", 0x1A1B, 0x04, 2, keyEsc},
        {"Backspace", 0x0E08, 0x00, 2, keyBackspace},
        {"Enter", 0x1C0D, 0x00, 2, keyEnter},
        {"Shift+Enter", 0x1C0D, 0x02, 2, keyShiftEnter},
        {"Ctrl+Shift+M", 0x320D, 0x05, 2, keyShiftEnter},
        {"Alt+Enter (Esc then Enter)", 0x1C00, 0x08, 2, keyShiftEnter},
        {"F1", 0x3B00, 0x00, 2, 49},
        {"F10", 0x4400, 0x00, 2, 58},
        {"F11", 0x8500, 0x00, 2, 59},
        {"F12", 0x8600, 0x00, 2, 60},
        {"Shift+F1", 0x5400, 0x02, 2, 65},
        {"Shift+F12", 0x8800, 0x01, 2, 76},
        {"Ctrl+F1", 0x5E00, 0x04, 2, 81},
        {"Ctrl+F12", 0x8A00, 0x04, 2, 92},
        {"Shift+F1 without shift bits", 0x5400, 0x00, 1, 0x00},
        {"Alt+F1", 0x6800, 0x08, 1, 0x00},
        {"Alt+Ctrl+Up", 0x8D00, 0x0C, 1, 0x00},
        {"unknown enhanced key", 0x77E0, 0x00, 1, 0xE0},
        {"a", 0x1E61, 0x00, 1, 'a'},
        {"A with Shift", 0x1E41, 0x02, 1, 'A'},
        {"Ctrl+A", 0x1E01, 0x04, 1, 0x01},
        {"Ctrl+E without the Ctrl flag", 0x1205, 0x00, 1, 0x05},
        {"Shift+Ctrl+E", 0x1205, 0x05, 2, keyShiftUp},
    };
    for (const auto& c : cases) {
        // A new fake for each case keeps keys and shift state from leaking into the next one.
        plat::FakeScope scope;
        scope.fake.pushKey(c.word, c.shift);
        // A non-zero start makes the cases that expect 0x00 fail if readKey leaves ch unwritten.
        uint8_t ch = 0xAA;
        EXPECT_EQ(readKey(ch, false), c.result) << c.what;
        EXPECT_EQ(ch, c.ch) << c.what;
    }
}

TEST(ReadKey, EveryFunctionKeyRow) {
    for (int n = 1; n <= 12; ++n) {
        // F1 to F10 have consecutive scan codes, but F11 and F12 sit in a separate block, hence
        // the split at 10. Plain F10 is 0x3A + 10 = 0x44, while F11 is 0x85.
        uint16_t plain = n <= 10 ? 0x3A + n : 0x85 + (n - 11);
        uint16_t shifted = n <= 10 ? 0x53 + n : 0x87 + (n - 11);
        uint16_t ctrl = n <= 10 ? 0x5D + n : 0x89 + (n - 11);
        EXPECT_EQ(translateKeyWord(static_cast<uint16_t>(plain << 8)), keyF(n)) << n;
        // translateKeyWord expects the normalised shift state in the low byte, 1 for Shift and 4
        // for Ctrl, in place of the character. Shift+F1 is therefore 0x5401.
        EXPECT_EQ(translateKeyWord(static_cast<uint16_t>(shifted << 8 | 1)), keyShiftF(n)) << n;
        EXPECT_EQ(translateKeyWord(static_cast<uint16_t>(ctrl << 8 | 4)), keyCtrlF(n)) << n;
    }
    // The literals pin the code ranges, which the loop above cannot do since it compares against
    // the same helpers. Plain keys run from 49 to 60, shifted ones start at 65 and Ctrl+F12 is 92.
    EXPECT_EQ(keyF(1), '1');
    EXPECT_EQ(keyF(12), '<');
    EXPECT_EQ(keyShiftF(1), 'A');
    EXPECT_EQ(keyCtrlF(12), '\\');
    EXPECT_EQ(translateKeyWord(0), 0) << "no row matches the empty word";
}

// Both Shift bits fold into bit 0, Ctrl (4) and Alt (8) stay in place, and the upper four bits are
// dropped. So 0x06, left Shift with Ctrl, becomes 1 + 4 = 5, and 0x0F becomes 1 + 4 + 8 = 13.
TEST(ReadKey, NormalisedShiftStates) {
    const uint8_t cases[][2] = {{0x00, 0}, {0x01, 1}, {0x02, 1}, {0x03, 1}, {0x04, 4}, {0x06, 5},
                                {0x08, 8}, {0x0A, 9}, {0x0C, 12}, {0x0F, 13}, {0xF0, 0}};
    for (const auto& c : cases) EXPECT_EQ(normaliseShift(c[0]), c[1]) << int(c[0]);
}

TEST(ReadKey, NoWaitWithoutAKeyReturnsNothing) {
    plat::FakeScope scope;
    // Starts non-zero to show that readKey clears ch even when it has no key to return.
    uint8_t ch = 0x55;
    EXPECT_EQ(readKey(ch, true), 0);
    EXPECT_EQ(ch, 0);
}

TEST(ReadKey, WaitingWithoutKeysEndsTheScript) {
    plat::FakeScope scope;
    uint8_t ch = 0;
    // The fake throws when a waiting read finds its queue empty, so a test with too few keys stops
    // instead of hanging.
    EXPECT_THROW(readKey(ch, false), plat::FakeKeysExhausted);
}

TEST(ReadKey, TypeAheadIsKeptButTheRestOfAKeystrokeIsDropped) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.pushChar('a');
    f.pushText(SJS("漢"));
    f.pushChar('b');
    uint8_t ch = 0;
    EXPECT_EQ(readKey(ch, false), 1);
    EXPECT_EQ(ch, 'a');
    EXPECT_EQ(readKey(ch, false), 1);
    EXPECT_EQ(ch, static_cast<uint8_t>(SJS("漢")[0])) << "the lead byte only";
    // Reading without waiting proves that 'b' was still queued behind the double-byte character.
    // The final 0 shows that the trail byte was discarded and not left as a key of its own.
    EXPECT_EQ(readKey(ch, true), 1);
    EXPECT_EQ(ch, 'b');
    EXPECT_EQ(readKey(ch, true), 0);
}

// Unlike readKey, readTextKey hands back the trail byte, so text input can keep the whole
// character. Table keys still return 2, which lets a caller tell F1 or Ctrl+S from typed text.
TEST(ReadTextKey, KeepsBothBytesOfADoubleByteCharacter) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    const std::string kanji = SJS("漢");
    f.pushText(kanji);
    f.pushChar('b');
    f.pushKey(0x3B00);  // F1
    f.pushKey(0x1F13, 0x04);  // Ctrl+S
    f.pushChar(0x82);  // a lead byte with nothing behind it
    uint8_t ch = 0, trail = 0;
    EXPECT_EQ(readTextKey(ch, trail, false), 1);
    EXPECT_EQ(ch, static_cast<uint8_t>(kanji[0]));
    EXPECT_EQ(trail, static_cast<uint8_t>(kanji[1]));
    EXPECT_EQ(readTextKey(ch, trail, true), 1);
    EXPECT_EQ(ch, 'b');
    // trail still held the kanji's second byte from the previous read, so it has to be reset for a
    // single-byte character.
    EXPECT_EQ(trail, 0);
    EXPECT_EQ(readTextKey(ch, trail, true), 2);
    EXPECT_EQ(ch, keyF(1));
    EXPECT_EQ(readTextKey(ch, trail, true), 2);
    EXPECT_EQ(ch, keyLeft);
    EXPECT_EQ(readTextKey(ch, trail, true), 1);
    EXPECT_EQ(ch, 0x82);
    // With nothing queued behind it, a lead byte is returned alone with trail 0 and no wait for a
    // second byte. A caller must check trail before storing a pair.
    EXPECT_EQ(trail, 0);
    EXPECT_EQ(readTextKey(ch, trail, true), 0);
    EXPECT_EQ(ch, 0);
    EXPECT_THROW(readTextKey(ch, trail, false), plat::FakeKeysExhausted);
}

TEST(ReadKey, GetShiftStateMasksTheLockBits) {
    plat::FakeScope scope;
    scope.fake.heldShift = 0x76;
    // 0x76 loses the Scroll Lock (0x10) and Num Lock (0x20) bits and becomes 0x46. The Caps Lock
    // bit, 0x40, passes through here, whereas normaliseShift drops it.
    EXPECT_EQ(getShiftState(), 0x46);
}

// A key without a character gives 0 first and its scan code on the next read, so a caller that
// sees 0 must read again. The 0xE0 form is also reported as 0. Enter and the two bytes of a kanji
// come as plain characters, one per read, with no table lookup.
TEST(ReadCharNoEcho, ExtendedKeysComeInTwoReads) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.pushKey(0x3B00);
    f.pushKey(0x48E0);
    f.pushText(SJS("漢"));
    f.pushKey(0x1C0D);
    EXPECT_EQ(readCharNoEcho(), 0);
    EXPECT_EQ(readCharNoEcho(), 0x3B);
    EXPECT_EQ(readCharNoEcho(), 0);
    EXPECT_EQ(readCharNoEcho(), 0x48);
    EXPECT_EQ(readCharNoEcho(), static_cast<uint8_t>(SJS("漢")[0]));
    EXPECT_EQ(readCharNoEcho(), static_cast<uint8_t>(SJS("漢")[1]));
    EXPECT_EQ(readCharNoEcho(), 0x0D);
}

// ---- Key bar, titles and panels -----------------------------------------

class Bars : public ::testing::Test {
protected:
    plat::FakeScope scope{80, 25};
    plat::FakePlatform& f = scope.fake;
    void SetUp() override {
        ASSERT_EQ(startScreen(), StartResult::ok);
        // Fills the buffer with attribute 0x47 and '#' (0x23), so a cell that a drawing call
        // leaves alone is easy to tell from one it blanks. This has to follow startScreen, and it
        // does not touch what is shown.
        for (auto& c : f.screen) c = 0x4723;  // '#' everywhere
    }
};

TEST_F(Bars, KeyBarPlacesAndHighlightsTheLabels) {
    // Labels are six bytes wide but five are drawn. The first capital among those five is
    // highlighted: index 3 in "fsiZe ", 1 in "mSdos ". The X in "12345X" is the sixth byte, so
    // that label gets no highlight.
    const char* labels[12] = {"Logdsk", "viewer", "fsiZe ", "      ", "abcdef", "Quit  ",
                              "12345X", "mSdos ", "      ", "      ", "viewer", "help  "};
    drawKeyBar(labels);
    // Labels stand six columns apart in groups of four, with a wider step of nine between groups,
    // as from 20 to 29.
    const int columns[12] = {2, 8, 14, 20, 29, 35, 41, 47, 56, 62, 68, 74};
    const char* shown[12] = {"Logds", "viewe", "fsiZe", "     ", "abcde", "Quit ",
                             "12345", "mSdos", "     ", "     ", "viewe", "help "};
    const int letter[12] = {0, -1, 3, -1, -1, 0, -1, 1, -1, -1, -1, -1};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(f.textAt(columns[i], 23, 5), shown[i]) << i;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(f.attrAt(columns[i] + k, 23), k == letter[i] ? colKeyLetter : colKeyLabel) << i << "/" << k;
        EXPECT_EQ(f.charAt(columns[i] + 5, 23), '#') << "the sixth byte is not shown: " << i;
    }
    EXPECT_EQ(f.charAt(0, 23), '#');
    EXPECT_EQ(f.charAt(79, 23), '#');
    EXPECT_EQ(f.charAt(2, 22), '#');
    // Only the highlighted letters were refreshed.
    EXPECT_EQ(f.shown[23 * 80 + 2], (colKeyLetter << 8) | 'L');
    // The 'o' next to the highlighted 'L' is in the buffer, but the display still has its start-up
    // blank; the rest of the bar appears after a later refresh.
    EXPECT_EQ(f.shown[23 * 80 + 3], 0x0720);
}

// Each title goes to a fixed column and writes just its own length: 19 characters from column 29
// end at 47, so 48 keeps its '#'. None of these calls refreshes, so the caller has to show the
// rows.
TEST_F(Bars, TitlesAndPanelTitles) {
    drawTitle("  < < T O R V > >  ");
    drawBanner("BANNER");
    drawLeftPanelTitle("  M A I N ");
    drawRightPanelTitle("   S U B  ");
    EXPECT_EQ(f.textAt(29, 0, 19), "  < < T O R V > >  ");
    EXPECT_EQ(f.attrAt(29, 0), colTitle);
    EXPECT_EQ(f.charAt(48, 0), '#');
    EXPECT_EQ(f.textAt(33, 1, 6), "BANNER");
    EXPECT_EQ(f.attrAt(33, 1), colBanner);
    EXPECT_EQ(f.textAt(24, 3, 10), "  M A I N ");
    EXPECT_EQ(f.attrAt(24, 3), colPanelTitle);
    EXPECT_EQ(f.textAt(62, 3, 10), "   S U B  ");
    EXPECT_EQ(f.attrAt(71, 3), colPanelTitle);
    EXPECT_EQ(f.refreshCalls, 0);
}

TEST_F(Bars, PanelClearsCoverTheirRectangles) {
    clearTopBox();
    clearLeftPanel();
    clearRightPanel();
    // Character and colour must both match, since a cleared cell is a blank in colNormal and not
    // merely a space.
    auto blank = [&](int x, int y) { return f.charAt(x, y) == ' ' && f.attrAt(x, y) == colNormal; };
    for (int y = 1; y <= 2; ++y) {
        EXPECT_FALSE(blank(0, y));
        for (int x = 1; x <= 78; ++x) EXPECT_TRUE(blank(x, y)) << x << "," << y;
        EXPECT_FALSE(blank(79, y));
    }
    // The panels span rows 4 to 21, columns 1 to 52 and 54 to 78. Columns 0, 53 and 79 belong to
    // the frame lines, so a clear must leave them intact.
    for (int y = 4; y <= 21; ++y) {
        EXPECT_FALSE(blank(0, y));
        for (int x = 1; x <= 52; ++x) EXPECT_TRUE(blank(x, y)) << x << "," << y;
        EXPECT_FALSE(blank(53, y));
        for (int x = 54; x <= 78; ++x) EXPECT_TRUE(blank(x, y)) << x << "," << y;
        EXPECT_FALSE(blank(79, y));
    }
    // Rows 3 and 22 hold the frame's horizontal lines, directly above and below the cleared
    // panels.
    for (int x = 0; x < 80; ++x) {
        EXPECT_FALSE(blank(x, 3));
        EXPECT_FALSE(blank(x, 22));
    }
    EXPECT_EQ(f.refreshCalls, 0);
}

TEST(BarsPlacement, FollowTheOriginAndTheHeight) {
    plat::FakeScope scope(132, 50);
    auto& f = scope.fake;
    ASSERT_EQ(startScreen(), StartResult::ok);
    const char* labels[12] = {"Logdsk", "", "", "", "", "", "", "", "Msdos ", "Quit  ", "viewer", "help  "};
    drawKeyBar(labels);
    // The bar sits one row below the frame's bottom line: row 48 on 50 rows, against 23 on 25.
    // Columns shift by the origin, 16.
    EXPECT_EQ(f.textAt(16 + 2, 48, 5), "Logds");
    EXPECT_EQ(f.textAt(16 + 8, 48, 5), "     ");
    EXPECT_EQ(f.attrAt(16 + 56, 48), colKeyLetter);
    drawTitle("T");
    EXPECT_EQ(f.charAt(16 + 29, 0), 'T');
    clearLeftPanel();
    // The left panel grows with the screen and now ends at row 46. Row 47 is the frame's bottom
    // line and keeps its start-up attribute, as no frame is drawn here.
    EXPECT_EQ(f.attrAt(17, 46), colNormal);
    EXPECT_EQ(f.attrAt(17, 47), 0x07);
}

}  // namespace
