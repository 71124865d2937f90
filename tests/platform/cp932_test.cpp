#include "platform/cp932.h"

#include <gtest/gtest.h>

#include "screen/sjis.h"

namespace {

struct RoundTrip {
    const char* utf8;
    const char* cp932;
};

TEST(Cp932, ConvertsBothWays) {
    const RoundTrip cases[] = {
        {"A", "A"},
        {"ア", "\x83\x41"},
        {"表", "\x95\x5C"},
        {"ｱ", "\xB1"},
        {"↓", "\x81\xAB"},
        {"ディスク", "\x83\x66\x83\x42\x83\x58\x83\x4E"},
        {"\\~", "\\~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp932::fromUtf8(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(cp932::toUtf8(c.cp932), c.utf8) << c.utf8;
    }
}

TEST(Cp932, UnmappableAndBroken) {
    EXPECT_EQ(cp932::fromUtf8("\xF0\x9F\x98\x80"), "?");  // an emoji has no code
    EXPECT_EQ(cp932::toUtf8("\x81"), "\xEF\xBF\xBD");     // lead byte without trail
    EXPECT_EQ(cp932::encode(U'ア'), 0x8341);
    EXPECT_EQ(cp932::encode(0x1F600), -1);
}

// Input methods and other programs send the JIS forms of a few symbols; they
// are the same codes as the forms the codes decode to.
TEST(Cp932, JisFormsOfSymbolsEncodeOneWay) {
    const struct {
        char32_t jis, decoded;
        int code;
    } cases[] = {
        {0x301C, 0xFF5E, 0x8160},  // wave dash
        {0x2016, 0x2225, 0x8161},  // double vertical line
        {0x2212, 0xFF0D, 0x817C},  // minus sign
        {0x00A2, 0xFFE0, 0x8191},  // cent
        {0x00A3, 0xFFE1, 0x8192},  // pound
        {0x00AC, 0xFFE2, 0x81CA},  // not
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp932::encode(c.jis), c.code) << std::hex << static_cast<uint32_t>(c.jis);
        EXPECT_EQ(cp932::encode(c.decoded), c.code) << std::hex << static_cast<uint32_t>(c.decoded);
        EXPECT_EQ(cp932::decodeDouble(static_cast<uint8_t>(c.code >> 8), static_cast<uint8_t>(c.code)), c.decoded);
    }
    EXPECT_EQ(cp932::fromUtf8("10\xE3\x80\x9C" "20"), "10\x81\x60" "20");
}

// Long-name units: pairs joined, what has no code (or is a control
// character or a lone surrogate) one '?'.
TEST(Cp932, FromUtf16) {
    const struct {
        std::u16string units;
        std::string sjis;
    } cases[] = {
        {u"README.txt", "README.txt"},
        {u"日本語.txt", "\x93\xFA\x96\x7B\x8C\xEA.txt"},
        {u"ｶﾀｶﾅ", "\xB6\xC0\xB6\xC5"},
        {u"a\U0001F600b", "a?b"},           // a pair with no code: one '?'
        {std::u16string(u"x") + char16_t(0xD800) + u"y", "x?y"},  // a lone lead surrogate
        {std::u16string(u"x") + char16_t(0xDC00), "x?"},          // a lone trail surrogate
        {u"tab\there", "tab?here"},
        {u"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cp932::fromUtf16(c.units), c.sjis);
}

TEST(Cp932, SystemTextsAreConvertedOnce) {
    const char* a = SJ("を実行しますか。");
    const char* b = SJ("を実行しますか。");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string(a).size(), 16u);
    EXPECT_EQ(SJS("ＦＡＴの最適化      (QAPU.EXE)").size(), 30u);
}

}  // namespace
