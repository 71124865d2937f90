// The FAT editor's cluster-number prompts stop input at their field's width
// (three digits on a floppy, four on a 16-bit FAT) with a beep: what is
// shown is what is taken, and the box's border stays.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fat/fat_rig.h"

namespace {

using fatrig::Rig;
namespace key = fatrig::key;

// The screen when the box first waited with no key left; Enter then.
std::vector<uint16_t> snapshot;
bool snapAndEnter(plat::FakePlatform& f) {
    if (!snapshot.empty()) return idlekeys::endWhenIdle(f);
    snapshot = f.screen;
    f.pushKey(key::enter);
    return true;
}
uint8_t snapChar(int x, int y) { return static_cast<uint8_t>(snapshot.at(static_cast<size_t>(y) * 80 + x) & 0xFF); }
uint8_t snapAttr(int x, int y) { return static_cast<uint8_t>(snapshot.at(static_cast<size_t>(y) * 80 + x) >> 8); }
std::string snapText(int x, int y, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(snapChar(x + i, y));
    return s;
}

TEST(FatPrompts, InputStopsAtTheFieldWidthWithABeep) {
    struct Case {
        uint16_t highest;
        const char* typed;
        const char* shown;
        uint16_t landed;  // the cursor after Enter
    } cases[] = {
        {2848, "00A0F", "00A", 0x00A},  // a floppy: three digits
        {2848, "B1C", "B1C", 0xB1C},
        {5000, "0123F", "0123", 0x123},  // 16-bit: four digits
        {0x15, "15F", "15", 0x15},       // a highest of 0x15 takes two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Rig r(fatrig::withHighest(c.highest));
        r.run(2);  // edit mode
        snapshot.clear();
        r.f.onEmpty = snapAndEnter;
        r.key(key::f(4));  // Jump
        r.text(c.typed);
        const int before = r.beeps();
        r.resume();
        ASSERT_FALSE(snapshot.empty());
        int row = -1;
        for (int y = 0; y < 25 && row < 0; ++y)
            if (snapText(24, y, 6) == SJS("入力 :")) row = y;
        ASSERT_GE(row, 0);
        const int width = static_cast<int>(std::string(c.shown).size());
        EXPECT_EQ(snapText(30, row, width), c.shown);
        for (int i = 0; i < width; ++i) EXPECT_EQ(snapAttr(30 + i, row), screen::colFieldText) << i;
        EXPECT_EQ(snapText(30 + width, row, 24 - width), std::string(static_cast<size_t>(24 - width), ' '));
        EXPECT_EQ(snapAttr(30 + width, row), screen::colBoxText) << "nothing past the field";
        EXPECT_EQ(snapChar(54, row), screen::frameVertical);
        EXPECT_EQ(r.beeps() - before, static_cast<int>(std::string(c.typed).size() - std::string(c.shown).size()));
        EXPECT_EQ(fat::cursorCluster(r.st), c.landed);
    }
}

}  // namespace
