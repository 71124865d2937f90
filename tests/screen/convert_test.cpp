/*
 * Checks the conversions between numbers and text, the bounded string copies, the Shift-JIS byte
 * classifier and the calls that draw at design-area positions. The conversion tests work on plain
 * buffers and need no screen; several fill the buffer with 'x' first, so that a missing or
 * unwanted terminator shows. The drawing tests install a fake platform and start the screen before
 * they read the origin. They then compare the written cells with the visible ones, which tells a
 * call that only writes from one that also refreshes.
 */
#include "screen/convert.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake.h"
#include "screen/screen.h"

namespace {

using namespace screen;

TEST(ByteToHex, UpperCaseDigitsAndTerminator) {
    const struct { uint8_t value; const char* hex; } cases[] = {
        {0x0A, "0A"}, {0xFF, "FF"}, {0x00, "00"}, {0xA5, "A5"}, {0x3C, "3C"},
    };
    for (const auto& c : cases) {
        char out[3] = {'x', 'x', 'x'};
        byteToHex(c.value, out);
        EXPECT_STREQ(out, c.hex) << int(c.value);
    }
}

TEST(HexPairToByte, ParsesAndUpperCasesInPlace) {
    const struct { const char* text; uint8_t value; const char* after; } cases[] = {
        {"a5", 0xA5, "A5"},
        {"A", 0xA0, "A"},    // the terminator is the low digit 0
        {"G1", 0x01, "G1"},  // not a digit counts as 0
        {"fz", 0xF0, "FZ"},  // every letter is upper-cased, only digits count
        {"", 0x00, ""},
        {"09", 0x09, "09"},
    };
    for (const auto& c : cases) {
        // Upper-casing in place needs writable memory, so the literal is copied. The zeroed buffer
        // gives defined bytes behind texts shorter than two digits.
        char buf[8] = {};
        std::strcpy(buf, c.text);
        EXPECT_EQ(hexPairToByte(buf), c.value) << c.text;
        EXPECT_STREQ(buf, c.after) << c.text;
    }
}

TEST(HexToWord, RightAlignsShortTextsAndKeepsCallersText) {
    // Short texts are right-aligned, so "1" is 0x0001, whereas hexPairToByte reads "A" as 0xA0. A
    // character that is no hex digit counts as 0, so "x1" is 0x0001.
    const struct { const char* text; uint16_t value; } cases[] = {
        {"1", 0x0001}, {"FFF", 0x0FFF}, {"", 0}, {"ffff", 0xFFFF}, {"1a2b", 0x1A2B}, {"x1", 0x0001},
    };
    for (const auto& c : cases) {
        std::string before = c.text;
        EXPECT_EQ(hexToWord(c.text), c.value) << c.text;
        EXPECT_EQ(before, c.text);
    }
    char lower[] = "ab";
    hexToWord(lower);
    EXPECT_STREQ(lower, "ab");  // the work copy is upper-cased, not the caller's text
}

TEST(HexToLong, StopsAtBlankAndRefusesMoreThanEightDigits) {
    // Digits are counted up to the first blank: "12345678 9" has eight and converts, "123456789"
    // has nine and gives 0. An empty text and a leading blank give 0 as well, so the result alone
    // does not show a refusal.
    const struct { const char* text; uint32_t value; } cases[] = {
        {"1A2B", 0x1A2B},
        {"12345678", 0x12345678},
        {"123456789", 0},
        {"12 34", 0x12},
        {"", 0},
        {"ffffffff", 0xFFFFFFFF},
        {"100000000 1", 0},
        {"12345678 9", 0x12345678},
        {" 12", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(hexToLong(c.text), c.value) << '"' << c.text << '"';
}

TEST(BoundedCopies, StopAtZeroOrCountAndTerminate) {
    char dst[16];
    std::memset(dst, 'x', sizeof dst);
    // The count leaves out the terminator: five characters are copied and a sixth byte is written,
    // so the target needs count + 1 bytes.
    copyBounded(dst, "ABCDEFGH", 5);
    EXPECT_STREQ(dst, "ABCDE");
    copyBounded(dst, "AB", 5);
    EXPECT_STREQ(dst, "AB");
    // An 8-byte name field keeps its blanks.
    copyBounded(dst, "README  TXT", 8);
    EXPECT_STREQ(dst, "README  ");
    // The count bounds the appended part, not the whole string: four characters of ".TXT!" go
    // behind the eight already there.
    appendBounded(dst, ".TXT!", 4);
    EXPECT_STREQ(dst, "README  .TXT");
    appendBounded(dst, "", 4);
    EXPECT_STREQ(dst, "README  .TXT");
    copyBounded(dst, "ABC", 0);
    EXPECT_STREQ(dst, "");
}

TEST(SjisByteClass, ClassifiesByTheRunInFront) {
    struct Case {
        std::vector<uint8_t> bytes;
        size_t at;
        int cls;
    };
    // Class 1 is a lead byte, 2 a trail byte and 0 neither. In a run of high bytes behind an ASCII
    // byte, the distance back to that byte decides: in 41 82 A0 82 A0 the byte at index 3 is three
    // steps away, odd, and is a lead; the one at index 4 is four steps away, even, and is a trail.
    const Case cases[] = {
        {{0x41, 0x82, 0xA0}, 1, 1},  // lead after an ASCII byte
        {{0x41, 0x82, 0xA0}, 2, 2},  // scan stops on 0x41 with d = 2
        {{0x82, 0xA0}, 1, 1},        // scan stops on the first byte with d = 1
        {{0x82, 0xA0}, 0, 1},        // a lead-range byte first in the string
        {{0x41}, 0, 0},
        {{0x41, 0x82, 0x41}, 2, 2},  // low trail after a lead byte
        {{0x82, 0x41}, 0, 1},
        {{0x41, 0x41}, 1, 0},        // low trail range after an ASCII byte
        {{0x50}, 0, 0},              // trail range first in the string
        {{0x82, 0x7F}, 1, 0},        // 0x7F is never a trail byte
        {{0x82, 0x20}, 1, 0},        // below 0x40
        {{0x82, 0xFD}, 1, 0},        // above 0xFC
        {{0xA0, 0x80}, 1, 0},        // half-width katakana is no lead byte
        {{0x81, 0x80}, 1, 2},
        {{0x41, 0x82, 0xA0, 0x82, 0xA0}, 3, 1},
        {{0x41, 0x82, 0xA0, 0x82, 0xA0}, 4, 2},
        {{0x41, 0xB1, 0x82}, 2, 2},  // a katakana byte counts in the run
        {{0x41, 0x7F, 0x82}, 2, 2},  // and so does 0x7F
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sjisByteClass(c.bytes.data(), c.bytes.data() + c.at), c.cls)
            << "case at " << c.at << " first byte " << int(c.bytes[0]) << " size " << c.bytes.size();
    }
}

}  // namespace

namespace {

TEST(HexDrawing, WritesDigitsAtDesignAreaPositions) {
    // At 80 columns originX is 0, so only the 132-column pass can show that the origin is added.
    for (uint16_t columns : {80, 132}) {
        plat::FakeScope scope(columns, 25);
        auto& f = scope.fake;
        ASSERT_EQ(screen::startScreen(), screen::StartResult::ok);
        const int x0 = screen::originX;
        const auto shownBefore = f.shown;

        screen::drawHexByte(44, 15, 0x19C, 0x1F);  // only the low byte
        EXPECT_EQ(f.textAt(x0 + 44, 15, 2), "9C");
        EXPECT_EQ(f.attrAt(x0 + 44, 15), 0x1F);
        EXPECT_EQ(f.attrAt(x0 + 45, 15), 0x1F);
        EXPECT_EQ(f.charAt(x0 + 46, 15), ' ');  // the terminator is not written
        EXPECT_EQ(f.shown, shownBefore);      // and nothing is refreshed

        screen::drawHexDigit(10, 3, 0xAB, 0xE1);  // the low nibble, refreshed
        EXPECT_EQ(f.charAt(x0 + 10, 3), 'B');
        EXPECT_EQ(f.attrAt(x0 + 10, 3), 0xE1);
        EXPECT_EQ(f.charAt(x0 + 11, 3), ' ');
        const size_t cell = static_cast<size_t>(3 * columns + x0 + 10);
        EXPECT_EQ(f.shown[cell], f.screen[cell]);
    }
}

}  // namespace

namespace {

TEST(NumberFormatting, DigitsWithoutTerminator) {
    const struct { uint64_t value; const char* decimal; const char* hexShort; const char* hexLower; } cases[] = {
        {0, "0", "0", "0"},
        {9, "9", "9", "9"},
        {10, "10", "A", "a"},
        {0x0FF5, "4085", "FF5", "ff5"},
        {0xFFFFFFFFull, "4294967295", "FFFFFFFF", "ffffffff"},
        {0x100000000ull, "4294967296", "100000000", "100000000"},
    };
    for (const auto& c : cases) {
        char out[24];
        std::memset(out, 'x', sizeof out);
        // The return value is the only way to learn the length, since no terminator is written;
        // the 'x' at out[n] must survive.
        int n = formatDecimal(c.value, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.decimal);
        EXPECT_EQ(out[n], 'x') << "no terminator";
        std::memset(out, 'x', sizeof out);
        n = formatHexShort(c.value, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.hexShort);
        EXPECT_EQ(out[n], 'x');
        // The buffer is not refilled here: the lower-case text is as long as the upper-case text
        // it overwrites, and only the first n characters are compared.
        n = formatHexShort(c.value, out, true);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.hexLower);
    }
    // The width is fixed: short values get leading zeros and long ones keep their low digits, so
    // 0x12345 in four digits is "2345".
    const struct { uint32_t value; int digits; const char* hex; } fixed[] = {
        {0x1A2, 4, "01A2"}, {0xABCDEF12, 8, "ABCDEF12"}, {0x12345, 4, "2345"}, {0xF, 1, "F"},
    };
    for (const auto& c : fixed) {
        char out[10];
        std::memset(out, 'x', sizeof out);
        formatHex(c.value, c.digits, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(c.digits)), c.hex);
        EXPECT_EQ(out[c.digits], 'x');
    }
}

TEST(DesignAreaPut, AddsTheOriginAndRefreshesOnlyCells) {
    for (uint16_t columns : {80, 132}) {
        plat::FakeScope scope(columns, 25);
        auto& f = scope.fake;
        ASSERT_EQ(screen::startScreen(), screen::StartResult::ok);
        const int x0 = screen::originX, y0 = screen::originY;
        const auto shownBefore = f.shown;

        screen::putAt(3, 4, "sector", 0x1E);
        EXPECT_EQ(f.textAt(x0 + 3, y0 + 4, 6), "sector");
        EXPECT_EQ(f.attrAt(x0 + 3, y0 + 4), 0x1E);
        EXPECT_EQ(f.attrAt(x0 + 8, y0 + 4), 0x1E);
        EXPECT_EQ(f.shown, shownBefore) << "putAt does not refresh";

        // Three cells from x = 10 are filled, so 12 is the last one and 13 still holds a blank.
        screen::fillAt(10, 6, '-', 0xF0, 3);
        EXPECT_EQ(f.textAt(x0 + 10, y0 + 6, 4), "--- ");
        EXPECT_EQ(f.attrAt(x0 + 12, y0 + 6), 0xF0);
        const size_t cell = static_cast<size_t>((y0 + 6) * columns + x0 + 11);
        EXPECT_EQ(f.shown[cell], f.screen[cell]) << "fillAt refreshes its cells";
    }
}

}  // namespace
