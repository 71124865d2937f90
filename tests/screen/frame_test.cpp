// The main frame and the drive summary panel.
#include "screen/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/fake.h"
#include "screen/screen.h"

namespace {

using namespace screen;

// One expected cell, with x counted from the frame's left edge; expectFrame adds the origin.
// Negative rows let one table serve any screen height, since the bottom line moves with the row
// count.
struct FrameCase {
    int x, y;  // y < 0 counts from the frame's bottom line (-1 = bottom)
    uint8_t ch;
};

void expectFrame(plat::FakePlatform& f, int ox, int bottom) {
    const FrameCase cells[] = {
        {0, 0, 0x01},  {1, 0, 0x06},   {53, 0, 0x06},  {78, 0, 0x06},  {79, 0, 0x02},
        {0, 1, 0x05},  {79, 1, 0x05},  {0, 2, 0x05},   {79, 2, 0x05},  {0, 3, 0x19},
        {1, 3, 0x06},  {52, 3, 0x06},  {53, 3, 0x16},  {54, 3, 0x06},  {78, 3, 0x06},
        {79, 3, 0x17}, {0, 4, 0x05},   {53, 4, 0x05},  {79, 4, 0x05},  {0, -2, 0x05},
        {53, -2, 0x05}, {79, -2, 0x05}, {0, -1, 0x03}, {1, -1, 0x06},  {52, -1, 0x06},
        {53, -1, 0x15}, {54, -1, 0x06}, {78, -1, 0x06}, {79, -1, 0x04},
    };
    for (const auto& c : cells) {
        // With bottom 22, y = -1 gives row 22 and y = -2 gives row 21; with bottom 47 they give 47
        // and 46.
        int y = c.y >= 0 ? c.y : bottom + 1 + c.y;
        EXPECT_EQ(f.charAt(ox + c.x, y), c.ch) << c.x << "," << y;
        EXPECT_EQ(f.attrAt(ox + c.x, y), colFrame) << c.x << "," << y;
        // Cells are stored row by row at the real screen width, so the index uses video.columns
        // and not the frame's 80. On a 132-column screen with ox 16, cell (53, 3) is 3 * 132 + 16
        // + 53 = 465.
        size_t i = static_cast<size_t>(y) * f.video.columns + ox + c.x;
        EXPECT_EQ(f.shown[i], f.screen[i]) << "frame cells are refreshed: " << c.x << "," << y;
    }
    // Inside the panels and below the frame nothing is drawn.
    EXPECT_EQ(f.attrAt(ox + 1, 4), 0x07);
    // Row bottom - 1 is the last row inside the right panel; 0x07 is the attribute a cell has
    // before anything draws on it.
    EXPECT_EQ(f.attrAt(ox + 54, bottom - 1), 0x07);
    EXPECT_EQ(f.attrAt(ox + 0, bottom + 1), 0x07);
    // The divider in column 53 starts at row 3, so the top box must have no line here.
    EXPECT_EQ(f.attrAt(ox + 53, 1), 0x07);
    struct Caption {
        int x, y;
        const char* text;
    } captions[] = {{2, 1, "Drive : "}, {2, 2, "Path : "}, {50, 2, "Total : "}, {65, 2, "Free : "}};
    for (const auto& c : captions) {
        // strlen counts the blank after the colon too. The captions fix where the values start:
        // "Total : " fills columns 50 to 57, its value 58 to 64, "Free : " 65 to 71 and its value
        // 72 to 78.
        EXPECT_EQ(f.textAt(ox + c.x, c.y, static_cast<int>(std::strlen(c.text))), c.text);
        EXPECT_EQ(f.attrAt(ox + c.x, c.y), colCaption) << c.text;
    }
}

TEST(MainFrame, OnA25RowScreen) {
    plat::FakeScope scope;
    // startScreen sets the origin that drawing relies on, so a failed start ends the test before
    // anything is drawn.
    ASSERT_EQ(startScreen(), StartResult::ok);
    drawMainFrame();
    // On 25 rows the frame ends at row 22, which leaves row 23 for the key bar and row 24 below
    // it.
    expectFrame(scope.fake, 0, 22);
}

TEST(MainFrame, GrowsWithTheRowsAndFollowsTheOrigin) {
    plat::FakeScope scope(132, 50);
    ASSERT_EQ(startScreen(), StartResult::ok);
    drawMainFrame();
    // The layout is at most 100 columns wide, so the origin is (132 - 100) / 2 = 16 and the frame
    // covers columns 16 to 95. With 50 rows the bottom line is 47, three above the row count as on
    // 25 rows.
    expectFrame(scope.fake, 16, 47);
    EXPECT_EQ(scope.fake.attrAt(15, 0), 0x07);
}

// Gives each test a started screen with the frame already drawn. scope must stay declared before
// f, because members are initialised in that order and f refers into scope.
class DrivePanel : public ::testing::Test {
protected:
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    void SetUp() override {
        ASSERT_EQ(startScreen(), StartResult::ok);
        drawMainFrame();
    }
};

TEST_F(DrivePanel, ShowsLetterPathAndKilobytes) {
    // The drive is a zero-based index, so 2 shows as C. The total comes before the free count,
    // both in bytes.
    drawDrivePanel(2, "\\*.*", 1457664, 1456640);
    EXPECT_EQ(f.charAt(10, 1), 'C');
    EXPECT_EQ(f.attrAt(10, 1), colNormal);
    EXPECT_EQ(f.shown[80 + 10], f.screen[80 + 10]) << "the letter is refreshed";
    EXPECT_EQ(f.textAt(9, 2, 4), "\\*.*");
    EXPECT_EQ(f.attrAt(9, 2), colNormal);
    // K means 1000 bytes and the division drops the remainder: 1457664 / 1000 gives 1457. Blanks
    // pad the value to seven cells.
    EXPECT_EQ(f.textAt(58, 2, 7), "1457K  ");
    EXPECT_EQ(f.attrAt(64, 2), colNormal);
    EXPECT_EQ(f.textAt(72, 2, 7), "1456K  ");
    // The cells right after the two value fields, the Free caption at 65 and the border at 79,
    // must survive the padding.
    EXPECT_EQ(f.textAt(65, 2, 7), "Free : ");
    EXPECT_EQ(f.charAt(79, 2), frameVertical);
}

TEST_F(DrivePanel, FieldsAreBlankedButOldPathsStay) {
    drawDrivePanel(0, "\\LONG\\OLD\\PATH\\*.*", 123456789, 999);
    drawDrivePanel(0, "\\*.*", 1000, 0);
    EXPECT_EQ(f.charAt(10, 1), 'A');
    EXPECT_EQ(f.textAt(58, 2, 7), "1K     ");
    EXPECT_EQ(f.textAt(72, 2, 7), "0K     ");
    // The new path covers four cells of "\LONG\OLD...", so the old fifth to eighth characters,
    // "G\OL", remain.
    EXPECT_EQ(f.textAt(9, 2, 8), "\\*.*G\\OL") << "a shorter path leaves the old tail";
    // A path of 40 blanks wipes the whole path field; the short path drawn next then has blanks
    // behind it.
    drawDrivePanel(0, std::string(40, ' ').c_str(), 0, 0);
    drawDrivePanel(0, "\\*.*", 0, 0);
    EXPECT_EQ(f.textAt(9, 2, 8), "\\*.*    ");
}

TEST_F(DrivePanel, LongPathsAndLargeValues) {
    std::string path(45, 'p');
    // Marks the last character that fits. The path starts at column 9 and is cut after 40
    // characters, so index 39 lands on column 48; uncut, the 45 characters would run over the
    // Total caption at column 50.
    path[39] = 'E';
    drawDrivePanel(0, path.c_str(), 4000000000u, 1000000000u);
    EXPECT_EQ(f.charAt(48, 2), 'E');
    EXPECT_EQ(f.charAt(49, 2), ' ');
    EXPECT_EQ(f.charAt(50, 2), 'T') << "the Total caption stays";
    // 1,000,000 K and more are shown in M, inside the seven cells.
    EXPECT_EQ(f.textAt(58, 2, 7), "4000M  ");
    EXPECT_EQ(f.textAt(65, 2, 7), "Free : ") << "the Free caption stays";
    EXPECT_EQ(f.textAt(72, 2, 7), "1000M  ");
}

TEST_F(DrivePanel, SpaceFieldsAlwaysFitTheirSevenCells) {
    // A byte count and the exact field it must produce, padding included.
    struct Case {
        uint32_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0K     "},
        {1457664, "1457K  "},
        {999999999u, "999999K"},          // the largest K form
        {1000000000u, "1000M  "},         // 1,000,000 K: M from here
        {2146861056u, "2146M  "},         // a 2 GiB volume
        {4294967295u, "4294M  "},         // the largest 32-bit count
    };
    for (const Case& c : cases) {
        // Redrawing the frame restores the captions, so damage from one case cannot show up in the
        // next.
        drawMainFrame();
        drawDrivePanel(0, "\\*.*", c.bytes, c.bytes);
        // Caption and value are compared together because a Total value longer than seven cells
        // would spill from column 64 into the Free caption at 65.
        EXPECT_EQ(f.textAt(50, 2, 8) + f.textAt(58, 2, 7), std::string("Total : ") + c.shown) << c.bytes;
        EXPECT_EQ(f.textAt(65, 2, 7) + f.textAt(72, 2, 7), std::string("Free : ") + c.shown) << c.bytes;
        EXPECT_EQ(f.attrAt(65, 2), colCaption) << c.bytes;
        EXPECT_EQ(f.attrAt(72, 2), colNormal) << c.bytes;
        // drawSpaceFields writes the same two fields and shows them.
        drawMainFrame();
        drawSpaceFields(c.bytes, c.bytes);
        EXPECT_EQ(f.textAt(58, 2, 7), c.shown) << c.bytes;
        EXPECT_EQ(f.textAt(72, 2, 7), c.shown) << c.bytes;
        // Columns 58 to 78 span both values and the caption between them; column 79 is the border.
        for (int x = 58; x < 79; ++x) EXPECT_EQ(f.shown[2 * 80 + x], f.screen[2 * 80 + x]) << "refreshed at " << x;
    }
    // The G form, where M would not fit: never reached by 32-bit counts, but
    // the rule holds.
    char out[16];
    // formatSpace itself adds no padding: the result is "4294M" here but "4294M  " in the panel.
    formatSpace(4294967295u, out);
    EXPECT_STREQ(out, "4294M");
}

}  // namespace
