// Saved rectangles and the framed box.
#include "screen/window.h"

#include <gtest/gtest.h>

#include "platform/fake.h"
#include "screen/screen.h"

namespace {

using namespace screen;

// Checks saving, restoring and framing on a screen filled with a pattern, so that a cell that is
// moved, missed or wrongly overwritten shows up. SetUp starts the screen and then writes the
// pattern straight into the shadow buffer without a refresh; f.screen and f.shown therefore differ
// until an operation refreshes a cell. The placement test builds its own wider screen, because the
// fixture's origin is 0.
class Window : public ::testing::Test {
protected:
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    void SetUp() override {
        ASSERT_EQ(startScreen(), StartResult::ok);
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x)
                f.screen[static_cast<size_t>(y) * 80 + x] = static_cast<uint16_t>((0x10 + y % 7) << 8 | ('A' + x % 26));
    }
};

TEST_F(Window, SaveAndRestoreBringBackTheArea) {
    // The area is 34 columns by 5 rows at 2 bytes a cell, 340 bytes. The 8 bytes before it hold
    // left, top, right and bottom, at offsets 0, 2, 4 and 6.
    EXPECT_EQ(savedRectSize(22, 10, 55, 14), 8u + 340u);
    std::vector<uint8_t> buf(savedRectSize(22, 10, 55, 14) + 1);
    saveRect(22, 10, 55, 14, buf.data());
    EXPECT_EQ(buf[0], 22);
    EXPECT_EQ(buf[2], 10);
    EXPECT_EQ(buf[4], 55);
    EXPECT_EQ(buf[6], 14);
    EXPECT_EQ(buf[8], f.charAt(22, 10));
    EXPECT_EQ(buf[9], f.attrAt(22, 10));
    std::vector<uint16_t> before = f.screen;
    for (int y = 10; y <= 14; ++y) fillCells(22, y, '.', 0x00, 34);
    // Counted after the fills, because fillCells refreshes.
    long refreshes = f.refreshCalls;
    restoreRect(buf.data());
    EXPECT_EQ(f.screen, before);
    EXPECT_EQ(f.refreshCalls, refreshes) << "restoring does not refresh";
}

TEST_F(Window, EmptyRectangleSavesNothing) {
    std::vector<uint8_t> buf(16, 0xAA);
    // One rectangle ends left of its start and the other above it. Not even the header may be
    // written, so the buffer keeps its 0xAA bytes.
    saveRect(10, 5, 9, 5, buf.data());
    saveRect(10, 5, 10, 4, buf.data());
    EXPECT_EQ(buf, std::vector<uint8_t>(16, 0xAA));
}

struct FrameCell {
    int dx, dy;
    uint8_t ch;  // 0: character left as it was
    uint8_t attr;
};

TEST_F(Window, BoxFrameMarginAndShadow) {
    // A box of 4 rows at (23, 10).
    std::vector<uint16_t> before = f.screen;
    // The frame covers 32 columns, 23 to 54. With the margin in column 22, the shadow in column 55
    // and the shadow row 14, the box touches at most the rectangle (22, 10) to (55, 14), the one
    // used in the save test.
    drawBoxFrame(23, 10, 4, colBoxQuestion);
    const FrameCell cells[] = {
        {-1, 0, ' ', colNormal},        {0, 0, 0x01, colBoxQuestion},   {1, 0, 0x06, colBoxQuestion},
        {30, 0, 0x06, colBoxQuestion},  {31, 0, 0x02, colBoxQuestion},  {-1, 1, ' ', colNormal},
        {0, 1, 0x05, colBoxQuestion},   {1, 1, ' ', colBoxText},        {30, 2, ' ', colBoxText},
        {31, 2, 0x05, colBoxQuestion},  {-1, 3, ' ', colNormal},        {0, 3, 0x03, colBoxQuestion},
        {15, 3, 0x06, colBoxQuestion},  {31, 3, 0x04, colBoxQuestion},  {32, 1, 0, colShadow},
        {32, 4, 0, colShadow},          {1, 4, 0, colShadow},           {20, 4, 0, colShadow},
    };
    for (const auto& c : cells) {
        int x = 23 + c.dx, y = 10 + c.dy;
        uint8_t oldCh = static_cast<uint8_t>(before[static_cast<size_t>(y) * 80 + x] & 0xFF);
        EXPECT_EQ(f.charAt(x, y), c.ch ? c.ch : oldCh) << x << "," << y;
        EXPECT_EQ(f.attrAt(x, y), c.attr) << x << "," << y;
        // The pattern was never refreshed, so the two buffers agree here just because the box
        // refreshed this cell.
        EXPECT_EQ(f.shown[static_cast<size_t>(y) * 80 + x], f.screen[static_cast<size_t>(y) * 80 + x]);
    }
    // Outside the touched area nothing changes.
    const int outside[][2] = {{55, 10}, {22, 14}, {23, 14}, {56, 11}, {21, 11}, {23, 15}};
    for (const auto& o : outside) {
        size_t i = static_cast<size_t>(o[1]) * 80 + o[0];
        EXPECT_EQ(f.screen[i], before[i]) << o[0] << "," << o[1];
    }
}

TEST_F(Window, BoxAtTheEdgesOfItsRange) {
    drawBoxFrame(1, 1, 3, colBoxMessage);
    EXPECT_EQ(f.charAt(0, 1), ' ');
    EXPECT_EQ(f.attrAt(0, 1), colNormal);
    EXPECT_EQ(f.charAt(1, 1), 0x01);
    // From column 45 the right corner is 45 + 31 = 76 and the shadow falls on 77. Five rows end at
    // row 14, with the shadow on row 15.
    drawBoxFrame(45, 10, 5, colBoxEdit);
    EXPECT_EQ(f.charAt(76, 10), 0x02);
    EXPECT_EQ(f.attrAt(77, 11), colShadow);
    EXPECT_EQ(f.attrAt(77, 15), colShadow);
    EXPECT_EQ(f.attrAt(46, 15), colShadow);
    EXPECT_NE(f.attrAt(78, 11), colShadow);
}

TEST(WindowPlacement, BoxFollowsTheOrigin) {
    plat::FakeScope scope(132, 25);
    ASSERT_EQ(startScreen(), StartResult::ok);
    drawBoxFrame(23, 10, 4, colBoxQuestion);
    // The box is given in layout coordinates; on 132 columns the origin of 16 is added, for the
    // frame and the shadow alike.
    EXPECT_EQ(scope.fake.charAt(16 + 23, 10), 0x01);
    EXPECT_EQ(scope.fake.attrAt(16 + 55, 11), colShadow);
}

}  // namespace
