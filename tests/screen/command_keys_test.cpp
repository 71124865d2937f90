// Command keys: the set a shift state selects, the letter tables, and the
// wait that keeps the key bar on the set of the held keys.
#include "screen/command_keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace {

using namespace screen;

// The index is the function key minus one, so kPlain[0] labels F1 and kPlain[9] labels F10. The
// capitals of the first ten labels spell the plain letters of three in the same order,
// "VTHJKSWDCQ".
const char* const kPlain[12] = {"Vw/ed ", "Trace ", "cHain ", "Jump  ", "maKfil", "Sector",
                                "Write ", "Dump  ", "Check ", "Quit  ", "viewer", "help  "};
// F10's label starts with a blank, so its five visible cells read " Owne" and the highlight has to
// fall on the second one.
const char* const kShift[12] = {"Asc/st", "Temp  ", "Map   ", "Delete", "      ", "      ",
                                "      ", "      ", "      ", " Owner", "      ", "      "};
const char* const kCtrl[12] = {"      ", "      ", "      ", "      ", "      ", "      ",
                               "      ", "      ", "      ", "Init  ", "      ", "      "};

// Three sets (as the FAT editor has them), two (plain and Shift), one.
const CommandKeys three = {{kPlain, kShift, kCtrl}, {"VTHJKSWDCQ", "ATMD     O", "         I"}};
// These letters do not match the capitals of the labels: 'R' stands for F1 although its label is
// "Vw/ed". A lookup that read the labels instead of the letter string would fail here. The null
// Ctrl entries make Ctrl fall back to the plain set.
const CommandKeys two = {{kPlain, kShift, nullptr}, {"RDCATFWLPQ", "UWNASETI  ", nullptr}};
const CommandKeys one = {{kPlain, nullptr, nullptr}, {"L       MQ", nullptr, nullptr}};

constexpr uint8_t kLeftShift = 0x02, kRightShift = 0x01, kCtrlKey = 0x04, kAlt = 0x08;

TEST(CommandKeys, SetFollowsShiftBeforeCtrlAndFallsBackToPlain) {
    // Ctrl with Left Shift (0x06) gives the Shift set because Shift goes first. A set that is
    // absent falls back to the plain one, so Ctrl alone gives plainSet for two, and one stays at
    // plainSet throughout.
    const struct { uint8_t shift; int three, two, one; } cases[] = {
        {0x00, plainSet, plainSet, plainSet},
        {kLeftShift, shiftSet, shiftSet, plainSet},
        {kRightShift, shiftSet, shiftSet, plainSet},
        {kCtrlKey, ctrlSet, plainSet, plainSet},
        {kCtrlKey | kLeftShift, shiftSet, shiftSet, plainSet},
        {kAlt, plainSet, plainSet, plainSet},
        {0x40 | 0x80 | 0x20 | 0x10, plainSet, plainSet, plainSet},  // Caps, Insert, Num, Scroll Lock
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandKeySet(three, c.shift), c.three) << int(c.shift);
        EXPECT_EQ(commandKeySet(two, c.shift), c.two) << int(c.shift);
        EXPECT_EQ(commandKeySet(one, c.shift), c.one) << int(c.shift);
    }
}

TEST(CommandKeys, LettersTurnIntoTheFunctionKeysOfTheirSet) {
    // The index of a letter in the string of the chosen set gives the function key: 'M' is at
    // index 2 of the Shift string, so it is Shift+F3. With Ctrl the byte is a control code: 0x09 +
    // 0x40 is 'I', at index 9 of the Ctrl string, hence Ctrl+F10. A result of 0 means no command.
    const struct { const char* what; const CommandKeys* keys; uint8_t ch, shift, code; } cases[] = {
        {"plain letter, lower case", &three, 'v', 0, keyF(1)},
        {"plain letter, upper case", &three, 'Q', 0, keyF(10)},
        {"a letter of the Shift table only", &three, 'm', 0, 0},
        {"Shift table", &three, 'M', kLeftShift, keyShiftF(3)},
        {"Shift table, lower case typed", &three, 'o', kRightShift, keyShiftF(10)},
        {"Shift with a plain-only letter", &three, 'V', kLeftShift, 0},
        {"blank positions are no letter", &three, ' ', kLeftShift, 0},
        {"Ctrl+I (0x09) is Ctrl+F10", &three, 0x09, kCtrlKey, keyCtrlF(10)},
        {"Ctrl table does not take the letter itself", &three, 'I', kCtrlKey, 0},
        {"Ctrl with Shift reads the Shift table", &three, 'A', kCtrlKey | kLeftShift, keyShiftF(1)},
        {"no character", &three, 0, 0, 0},
        {"two sets: Shift+U", &two, 'U', kLeftShift, keyShiftF(1)},
        {"two sets: u alone is nothing", &two, 'u', 0, 0},
        {"two sets: Shift+Q is nothing", &two, 'Q', kLeftShift, 0},
        {"two sets: Ctrl falls back to the plain table", &two, 'r', kCtrlKey, keyF(1)},
        {"one set: Shift does not change the table", &one, 'L', kLeftShift, keyF(1)},
        {"one set: M is F9", &one, 'm', 0, keyF(9)},
        {"one set: a blank is nothing", &one, ' ', 0, 0},
        {"one set: a digit is nothing", &one, '1', 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(letterCommand(*c.keys, c.ch, c.shift), c.code) << c.what;
}

// The key bar's row and the first cells of labels F1 and F10.
struct Bar {
    int row() const { return originY + usableRows - 1; }
    std::string label(const plat::FakePlatform& f, int i) const {
        // Labels stand six columns apart, with three more after each group of four. F10 has i = 9,
        // so its offset is 2 + 54 + 6 = 62. Five cells are read because the sixth byte of a label
        // is not drawn.
        return f.textAt(originX + 2 + 6 * i + 3 * (i / 4), row(), 5);
    }
};

// The held keys change every few empty polls; every distinct bar is noted.
struct Watch {
    std::vector<uint8_t> held;
    size_t step = 0;
    int polls = 0;
    // Read from the screen buffer, while the list below takes the same cells from the visible
    // buffer. Equal lists prove that each redraw was also refreshed.
    std::vector<std::string> bars;
    std::vector<std::string> shown;  // the bar as made visible
} watch;

// Returns true only once a key has been queued. Until then the queue stays empty and the wait has
// to look at the held keys again. The bar is noted before the state changes, so each note shows
// the effect of the state set earlier.
bool followHeld(plat::FakePlatform& f) {
    Bar b;
    std::string bar = b.label(f, 0) + "|" + b.label(f, 9);
    // Compares with the last bar only, so a bar that returns after a different one is noted again.
    // That is why the expected list holds the Shift bar three times.
    if (watch.bars.empty() || watch.bars.back() != bar) {
        watch.bars.push_back(bar);
        std::string seen;
        for (int i : {0, 9}) {
            const size_t cell = static_cast<size_t>(b.row() * 80 + originX + 2 + 6 * i + 3 * (i / 4));
            for (size_t k = 0; k < 5; ++k) seen += static_cast<char>(f.shown[cell + k] & 0xFF);
            if (i == 0) seen += "|";
        }
        watch.shown.push_back(seen);
    }
    // With five states the changes come at polls 4, 8, 12, 16 and 20, and the key at poll 24. The
    // polls in between give the wait time to draw the new bar.
    if (++watch.polls % 4 != 0) return false;
    if (watch.step < watch.held.size()) {
        f.heldShift = watch.held[watch.step++];
        return false;
    }
    // Every state has been seen: a key comes, typed with the last state.
    f.pushChar('a', f.heldShift);
    return true;
}

TEST(CommandKeys, WaitRedrawsTheBarWhileShiftOrCtrlIsHeld) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    ASSERT_EQ(startScreen(), StartResult::ok);
    // The callback shares this object, which outlives the test, so it must be reset before the
    // callback is installed.
    watch = Watch{};
    watch.held = {kLeftShift, kCtrlKey, kCtrlKey | kRightShift, 0, kRightShift};
    f.onEmpty = followHeld;

    uint8_t plain = 0xFF;
    EXPECT_EQ(waitCommand(three, &plain), keyShiftF(1)) << "Shift+A read with the Shift table";
    EXPECT_EQ(plain, 0);
    const std::vector<std::string> expected = {
        "Vw/ed|Quit ", "Asc/s| Owne", "     |Init ", "Asc/s| Owne", "Vw/ed|Quit ", "Asc/s| Owne",
    };
    EXPECT_EQ(watch.bars, expected);
    EXPECT_EQ(watch.shown, expected) << "each bar was made visible";
    // The highlighted letter is the first capital among the five shown.
    Bar b;
    const int x0 = originX + 2;
    EXPECT_EQ(f.attrAt(x0, b.row()), colKeyLetter);  // 'A' of "Asc/s"
    EXPECT_EQ(f.attrAt(x0 + 1, b.row()), colKeyLabel);
    const int x9 = originX + 2 + 6 * 9 + 6;
    EXPECT_EQ(f.attrAt(x9, b.row()), colKeyLabel);  // the blank before "Owner"
    EXPECT_EQ(f.attrAt(x9 + 1, b.row()), colKeyLetter);
}

TEST(CommandKeys, WaitGivesKeyCodesLettersAndOtherCharacters) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    ASSERT_EQ(startScreen(), StartResult::ok);
    // The high byte of word is the scan code, the low byte the character: 0x2368 is 'h', at index
    // 2 of the plain letters, so F3. A character that is no command gives code 0 and comes back
    // through plain; with a command, plain must be 0.
    const struct { const char* what; const CommandKeys* keys; uint16_t word; uint8_t shift, code, plain; } cases[] = {
        {"F4", &three, 0x3E00, 0, keyF(4), 0},
        {"Shift+F10", &three, 0x5D00, kLeftShift, keyShiftF(10), 0},
        {"Up", &three, 0x4800, 0, keyUp, 0},
        {"letter h", &three, 0x2368, 0, keyF(3), 0},
        {"Ctrl+I", &three, 0x1709, kCtrlKey, keyCtrlF(10), 0},
        {"not a letter", &three, 0x2D78, 0, 0, 'x'},
        {"Shift+W on two sets", &two, 0x1157, kRightShift, keyShiftF(2), 0},
        {"menu letter l", &one, 0x266C, 0, keyF(1), 0},
        {"menu digit", &one, 0x0233, 0, 0, '3'},
        {"menu Esc", &one, 0x011B, 0, keyEsc, 0},
    };
    for (const auto& c : cases) {
        // A key left over by a failed case must not become the input of the next.
        f.keys.clear();
        f.pushKey(c.word, c.shift);
        uint8_t plain = 0xFF;
        EXPECT_EQ(waitCommand(*c.keys, &plain), c.code) << c.what;
        EXPECT_EQ(plain, c.plain) << c.what;
        EXPECT_TRUE(f.keys.empty()) << c.what;
    }
}

TEST(CommandKeys, OneSetWaitsInTheKeyReaderAndKeepsItsBar) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    ASSERT_EQ(startScreen(), StartResult::ok);
    f.heldShift = kLeftShift;
    // Nothing to follow: the wait reads without polling, so an empty script
    // ends it at once instead of spinning.
    EXPECT_THROW(waitCommand(one), plat::FakeKeysExhausted);
    Bar b;
    EXPECT_EQ(b.label(f, 0), "Vw/ed") << "the plain set, Shift held or not";
    EXPECT_EQ(f.attrAt(originX + 2, b.row()), colKeyLetter);
    const size_t cell = static_cast<size_t>(b.row() * 80 + originX + 2);
    EXPECT_EQ(f.shown[cell], f.screen[cell]) << "the bar was made visible before the wait";
}

TEST(CommandKeys, DrawShowsTheSetAskedForOrThePlainOne) {
    plat::FakeScope scope(132, 50);
    auto& f = scope.fake;
    ASSERT_EQ(startScreen(), StartResult::ok);
    Bar b;
    // The Ctrl set of two and the Shift set of one do not exist, so asking for them must draw the
    // plain labels.
    const struct { const CommandKeys* keys; int set; const char* f1; const char* f10; } cases[] = {
        {&three, ctrlSet, "     ", "Init "},
        {&three, shiftSet, "Asc/s", " Owne"},
        {&two, ctrlSet, "Vw/ed", "Quit "},
        {&one, shiftSet, "Vw/ed", "Quit "},
        {&three, plainSet, "Vw/ed", "Quit "},
    };
    for (const auto& c : cases) {
        drawCommandKeys(*c.keys, c.set);
        EXPECT_EQ(b.label(f, 0), c.f1);
        EXPECT_EQ(b.label(f, 9), c.f10);
        const size_t cell = static_cast<size_t>(b.row() * 132 + originX + 2);
        EXPECT_EQ(f.shown[cell], f.screen[cell]);
    }
    EXPECT_EQ(b.row(), 48);
}

}  // namespace
