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

TEST(Cp932, SystemTextsAreConvertedOnce) {
    const char* a = SJ("を実行しますか。");
    const char* b = SJ("を実行しますか。");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string(a).size(), 16u);
    EXPECT_EQ(SJS("ＦＡＴの最適化      (QAPU.EXE)").size(), 30u);
}

}  // namespace
