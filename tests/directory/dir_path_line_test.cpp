// The path line through a deleted directory: its 0xE5 shows as '?', as in
// the listing, never as a double-byte character with the next letter.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "directory/dir_ops_rig.h"

namespace {

using opsrig::Rig;

TEST(PathLine, ADeletedNameShowsItsMarkAsAQuestionMark) {
    const std::string nichi = SJS("日本");  // 0x93 0xFA 0x96 0x7B
    const std::string hyo = SJS("表");      // trail byte 0x5C
    struct Case {
        std::string path, shown;
    } cases[] = {
        {"\\\xE5LD\\*.*", "\\?LD\\*.*"},
        {"\\SUB\\\xE5LD\\\xE5X\\*.*", "\\SUB\\?LD\\?X\\*.*"},
        {"\\" + nichi + "\\*.*", "\\" + nichi + "\\*.*"},
        {"\\" + hyo + "\xE5\\*.*", "\\" + hyo + "\xE5\\*.*"},  // 0x5C there is a trail byte, no separator
        {"\\A\xE5\\*.*", "\\A\xE5\\*.*"},                    // inside a name it stays
        {"\\\xE5\x9B\\*.*", "\\?\x9B\\*.*"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char text[80];
        std::strcpy(text, c.path.c_str());
        directory::markDeletedNames(text);
        EXPECT_EQ(std::string(text), c.shown) << c.path;
    }
}

TEST(PathLine, EnteringADeletedDirectory) {
    REQUIRE_TEST_IMAGE(image, "hostdest.img");
    Rig r(image);
    ASSERT_TRUE(r.opened);
    r.at(4);  // OLD, removed: its record reads 0xE5 "LD"
    ASSERT_EQ(r.record(4).name[0], 0xE5);
    ASSERT_TRUE(r.run(directory::enterDirectory));
    const int y = screen::originY + 2, x = screen::originX + 9;
    EXPECT_EQ(r.f.textAt(x, y, 9), "\\?LD\\*.* ");
    EXPECT_EQ(r.f.attrAt(x + 1, y), screen::colNormal);
    EXPECT_EQ(r.f.shown[static_cast<size_t>(y) * 80 + x + 1], r.f.screen[static_cast<size_t>(y) * 80 + x + 1]);
    // The path itself keeps the record's byte; the listing is the old
    // directory's: ".", ".." and the deleted FILE.TXT.
    EXPECT_EQ(static_cast<uint8_t>(r.e.currentPath[1]), 0xE5);
    EXPECT_EQ(r.record(2).name[1], 'I');
}

}  // namespace
