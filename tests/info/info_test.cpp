/*
 * Runs the disk information screen on a fake platform and reads the drawn cells back. Most tests
 * pass hand-made drive parameters; the FAT copy tests mount an image, so that there are sectors to
 * compare. The screen ends by waiting for a key, and an empty key queue makes the fake throw
 * FakeKeysExhausted, which leaves the finished picture in place for the checks. A test that wants
 * the screen to return or to open the pager queues its keys first. startScreen has to succeed
 * before anything is drawn.
 */
#include "info/info.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/drive.h"
#include "disk/mount.h"
#include "support/testvolume.h"
#include "format/fatfmt.h"
#include "platform/cp932.h"
#include "platform/fake.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "support/testvolume.h"
#include "viewers/pager.h"
#include "viewers/screen_pattern.h"

namespace {

using namespace screen;
using plat::FakeKeysExhausted;

disk::DriveParams sampleParams() {
    disk::DriveParams dp;
    dp.driveNumber = 2;
    dp.unitNumber = 1;
    dp.bytesPerSector = 512;
    // This is the highest sector index, counted from 0, so row 9 is expected to show 3 + 1 = 4. It
    // has to agree with the shift count below: 1 << 2 = 4.
    dp.highestSectorInCluster = 3;
    dp.clusterShift = 2;
    dp.reservedSectors = 1;
    dp.fatCount = 2;
    dp.rootEntries = 512;
    dp.firstDataSector = 0x0123;
    // Above 32767 on purpose: printed as a signed 16-bit number it would come out as -25536
    // instead of 40000.
    dp.highestCluster = 40000;
    dp.sectorsPerFat = 157;
    dp.firstDirSector = 315;
    dp.mediaDescriptor = 0xF8;
    dp.accessFlag = 0xFF;
    // The opposite case to highestCluster: the same 16 bits are expected as -1 in decimal and FFFF
    // in hex.
    dp.lastAccessCluster = 0xFFFF;
    return dp;
}

// Gives each test a fresh fake platform with the screen started. The pager keeps state outside the
// fixture, so it is reset on both sides of a test and nothing carries over to the next one.
class DiskInfo : public ::testing::Test {
protected:
    plat::FakeScope scope;
    // Refers into scope, so scope must stay declared above it: members are initialised in
    // declaration order.
    plat::FakePlatform& f = scope.fake;
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test draws on a screen that
        // did not start.
        ASSERT_EQ(startScreen(), StartResult::ok);
        viewers::resetPager();
    }
    void TearDown() override { viewers::resetPager(); }

    // Shows the screen and leaves it up, waiting for a key.
    void showAndStay(const disk::DriveParams& dp) {
        // Keys queued by the caller are used up first; the throw comes at the next wait. If one of
        // those keys ended the screen, the call would return and this check would fail.
        EXPECT_THROW(info::showDiskInformation(dp), FakeKeysExhausted);
    }
    // The value whose last digit stands in column 41.
    std::string valueAt(int y, const std::string& digits) {
        // Values are right-aligned, so the start follows from the length: "512" begins at 42 - 3 =
        // 39 and fills columns 39 to 41.
        return f.textAt(42 - static_cast<int>(digits.size()), y, static_cast<int>(digits.size()));
    }
};

TEST_F(DiskInfo, ShowsEveryRowAtItsColumn) {
    f.dosVersion = 5;
    showAndStay(sampleParams());
    const struct {
        int row;
        const char* label;
        const char* value;
    } rows[] = {
        {6, "ドライブ番号                =", "2"},
        {7, "ユニット番号                =", "1"},
        {8, "１セクタあたりのバイト数    =", "512"},
        {9, "１クラスタあたりのセクタ数  =", "4"},
        {10, "シフトカウント              =", "2"},
        {11, "予約セクタ（ＦＡＴの先頭）  =", "1"},
        {12, "ＦＡＴの個数                =", "2"},
        {13, "ﾙｰﾄﾃﾞｨﾚｸﾄﾘの最大ﾃﾞｨﾚｸﾄﾘ数   =", "512"},
        {14, "データ領域の先頭セクタ      =", "291"},
        {15, "最大クラスタ番号            =", "40000"},  // unsigned, not negative
        {16, "１ＦＡＴあたりのセクタ数    =", "157"},
        {17, "ﾙｰﾄﾃﾞｨﾚｸﾄﾘの先頭セクタ      =", "315"},
        {18, "Media Descriptor            =", "248"},
        {19, "Change Disk                 =", "255"},   // bytes are unsigned
        {20, "Cluster of last access      =", "-1"},    // 16-bit fields are signed
    };
    for (const auto& r : rows) {
        const std::string label = cp932::fromUtf8(r.label);
        // The length is taken after the conversion to code page 932, where a full-width character
        // is two bytes and fills two cells. The UTF-8 length would be wrong here.
        EXPECT_EQ(f.textAt(4, r.row, static_cast<int>(label.size())), label) << r.row;
        EXPECT_EQ(f.attrAt(4, r.row), colNormal) << r.row;
        EXPECT_EQ(valueAt(r.row, r.value), r.value) << r.row;
        // The cell left of the value must be blank, or a longer number with the same last digits
        // would pass. For "512" that is column 38.
        EXPECT_EQ(f.charAt(41 - static_cast<int>(std::string(r.value).size()), r.row), ' ') << r.row;
        EXPECT_EQ(f.attrAt(41, r.row), colNormal) << r.row;
    }
    EXPECT_EQ(f.textAt(44, 15, 6), "(9C40)");
    EXPECT_EQ(f.textAt(44, 18, 4), "(F8)");
    EXPECT_EQ(f.textAt(44, 20, 6), "(FFFF)");
    // Of the table's rows, these must have nothing in the hex column; 15, 18 and 20 are the ones
    // checked for a hex value above.
    for (int y : {6, 7, 8, 14, 16, 17, 19}) EXPECT_EQ(f.textAt(44, y, 6), "      ") << y;
    EXPECT_EQ(f.attrAt(45, 15), colNormal);

    EXPECT_EQ(f.textAt(24, 3, 10), "DISK INFO ");
    EXPECT_EQ(f.attrAt(24, 3), colPanelTitle);
    EXPECT_EQ(f.textAt(3, 4, 34), "             Disk Information     ");
    // The title has 13 blanks in front of it from column 3 on, so its first letter stands in
    // column 16.
    EXPECT_EQ(f.attrAt(16, 4), colInfoTitle);
    EXPECT_EQ(f.textAt(4, 21, 12), "Hit any key ");
    EXPECT_EQ(f.attrAt(4, 21), colInfoPrompt);
    // Key bar: only F11 has a label.
    EXPECT_EQ(f.textAt(68, 23, 5), "viewe");
    EXPECT_EQ(f.attrAt(68, 23), colKeyLabel);
    EXPECT_EQ(f.textAt(2, 23, 5), "     ");
    EXPECT_EQ(f.textAt(74, 23, 5), "     ");
    EXPECT_EQ(f.shown, f.screen);
}

// A drive of 64 KiB clusters (128 sectors of 512 bytes) is served, and its
// rows show 128 and the shift count 7 as any other count.
TEST_F(DiskInfo, SixtyFourKiBClusters) {
    f.dosVersion = 5;
    testvol::Geometry g;
    g.sectorsPerCluster = 128;
    g.rootEntries = 512;
    g.totalSectors = 2880;
    f.addDrive(testvol::makeVolume(g));
    disk::DriveParams dp;
    ASSERT_EQ(disk::getDriveParams(0, dp), 1) << "a 64 KiB cluster is refused";
    // 128 * 512 = 65536 is one more than 16 bits can hold; a 16-bit product would wrap to 0.
    EXPECT_EQ(disk::clusterBytes(dp), 65536u);
    showAndStay(dp);
    EXPECT_EQ(valueAt(9, "128"), "128");
    EXPECT_EQ(f.charAt(38, 9), ' ');
    EXPECT_EQ(valueAt(10, "7"), "7");
    EXPECT_EQ(f.charAt(40, 10), ' ');
}

TEST_F(DiskInfo, TheLastRowDependsOnTheDosVersion) {
    const struct {
        int version;
        const char* label;  // nullptr: no label and no decimal value
    } cases[] = {
        {2, "Cluster of Current DIR      ="},
        {3, "Cluster of last access      ="},
        {4, "Cluster of last access      ="},
        {5, "Cluster of last access      ="},
        {6, nullptr},
        {7, nullptr},
    };
    auto dp = sampleParams();
    // 1 * 256 + 2 = 258. The two bytes differ, so swapped bytes would show up as 513.
    dp.lastAccessCluster = 0x0102;
    for (const auto& c : cases) {
        f.dosVersion = c.version;
        showAndStay(dp);
        if (c.label) {
            EXPECT_EQ(f.textAt(4, 20, 29), c.label) << c.version;
            EXPECT_EQ(valueAt(20, "258"), "258") << c.version;
        } else {
            // Columns 1 to 43, up to the hex value, which stays in every version. Version 6 draws
            // over the picture of version 5, so this also proves that the old label is wiped.
            EXPECT_EQ(f.textAt(1, 20, 43), std::string(43, ' ')) << c.version;
        }
        EXPECT_EQ(f.textAt(44, 20, 6), "(0102)") << c.version;
    }
}

TEST_F(DiskInfo, LeavesTheRightPanelAndTheFrameAlone) {
    // The pattern is copied before the screen is drawn, so a cell that still equals its copy was
    // left alone. Columns 1 to 52 belong to the panel; column 0 and columns 53 to 79 do not.
    auto before = viewtest::fillPattern(f);
    showAndStay(sampleParams());
    const int cols = f.video.columns;
    auto cell = [&](int x, int y) { return static_cast<size_t>(y * cols + x); };
    for (int y = 4; y <= 21; ++y) {
        EXPECT_EQ(f.screen[cell(0, y)], before[cell(0, y)]) << y;
        for (int x = 53; x < 80; ++x) EXPECT_EQ(f.screen[cell(x, y)], before[cell(x, y)]) << x << "," << y;
        EXPECT_EQ(f.attrAt(1, y), colNormal) << y;  // the left panel was cleared
        EXPECT_EQ(f.attrAt(52, y), colNormal) << y;
    }
    for (int x = 0; x < 80; ++x) EXPECT_EQ(f.screen[cell(x, 1)], before[cell(x, 1)]) << x;
}

TEST_F(DiskInfo, F11AndHomeOpenThePagerAndComeBack) {
    f.files["/t/a.txt"].data = {'h', 'i', '\n'};
    for (uint16_t key : {viewtest::kF11, viewtest::kHome}) {
        // The second key must not start with the pager state left by the first.
        viewers::resetPager();
        f.pushKey(key);
        viewtest::typeLine(f, "/t/a.txt");
        f.pushKey(viewtest::kEsc);  // leaves the pager
        showAndStay(sampleParams());
        EXPECT_TRUE(f.keys.empty());
        // The screen is the information screen again, not redrawn over.
        EXPECT_EQ(f.textAt(4, 21, 12), "Hit any key ");
        EXPECT_EQ(valueAt(15, "40000"), "40000");
    }
}

TEST_F(DiskInfo, AnyOtherKeyEndsTheScreen) {
    // ';' is 0x3B and F1 is 0x3B00: the same number in the low and in the high byte, so both are
    // tried.
    const uint16_t keys[] = {viewtest::kEsc, viewtest::kEnter, 'a', ';', 0x3B00 /* F1 */, 0x8600 /* F12 */};
    for (uint16_t k : keys) {
        f.pushKey(k);
        // There is no EXPECT_THROW here: the call has to return after one key. A second wait would
        // throw and fail the test.
        info::showDiskInformation(sampleParams());
        EXPECT_TRUE(f.keys.empty()) << std::hex << k;
    }
}

// With 50 rows the prompt is 4 and the key bar 2 above the height, at 46 and 48, instead of rows
// 21 and 23 as in the tests above.
TEST(DiskInfoTall, ThePromptFollowsTheScreenHeight) {
    plat::FakeScope scope(80, 50);
    auto& f = scope.fake;
    ASSERT_EQ(startScreen(), StartResult::ok);
    f.pushKey(viewtest::kEsc);
    info::showDiskInformation(sampleParams());
    EXPECT_EQ(f.textAt(4, 46, 12), "Hit any key ");
    EXPECT_EQ(f.textAt(68, 48, 5), "viewe");
}

}  // namespace

namespace {

// Row 5 says whether FAT copies 1 and 2 on the disk agree.
TEST(DiskInfoCopies, RowFiveComparesTheFatCopies) {
    struct Case {
        const char* what;
        uint8_t fatCount;
        std::vector<uint32_t> differ;  // entries changed in copy 2
        bool unreadable;               // a sector of copy 2 fails
        const char* text;
    } cases[] = {
        {"agree", 2, {}, false, "ＦＡＴ１とＦＡＴ２は一致しています"},
        {"one entry", 2, {7}, false, "ＦＡＴ１とＦＡＴ２は1個のエントリが違います"},
        {"three entries", 2, {2, 3, 300}, false, "ＦＡＴ１とＦＡＴ２は3個のエントリが違います"},
        {"copy 2 unreadable", 2, {}, true, "ＦＡＴ１とＦＡＴ２を比べられません"},
        {"one copy", 1, {}, false, "ＦＡＴは１つだけです"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::FakeScope scope;
        auto& f = scope.fake;
        ASSERT_EQ(startScreen(), StartResult::ok);
        testvol::Geometry g;
        g.fatCount = c.fatCount;
        std::vector<uint8_t> img = testvol::makeVolume(g);
        // Copy 2 begins behind the reserved sectors and copy 1. With 1 reserved sector and 9
        // sectors per FAT that would be 10 * 512 = byte 5120.
        const size_t copy2 = static_cast<size_t>(g.reservedSectors + g.sectorsPerFat) * g.bytesPerSector;
        // Entries 2 and 3 are 12 bits wide and share byte 4, so the expected count of 3 holds only
        // if entries are compared, not bytes.
        for (uint32_t n : c.differ)
            fatfmt::setFatEntry(img.data() + copy2, static_cast<size_t>(g.sectorsPerFat) * g.bytesPerSector, fatfmt::FatWidth::fat12, n,
                                0x0ABC);
        testvol::Mounted m = testvol::mount(f, img);
        ASSERT_EQ(m.fatResult, 0);
        // Marked bad only after the mount, which must succeed first. The sector is the first one
        // of copy 2.
        if (c.unreadable) f.drives[static_cast<size_t>(m.drive)].badSectors.insert(g.reservedSectors + g.sectorsPerFat);
        EXPECT_THROW(info::showDiskInformation(m), FakeKeysExhausted);
        const std::string want = cp932::fromUtf8(c.text);
        // One cell more than the text is compared, so leftovers behind a shorter message are
        // noticed.
        EXPECT_EQ(f.textAt(4, 5, static_cast<int>(want.size()) + 1), want + " ");
        EXPECT_EQ(f.attrAt(4, 5), colNormal);
        // The table below stays where it was.
        EXPECT_EQ(f.textAt(4, 6, 12), cp932::fromUtf8("ドライブ番号"));
    }
}

TEST(DiskInfoCopies, ARecordWithoutADriveLeavesRowFiveEmpty) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    ASSERT_EQ(startScreen(), StartResult::ok);
    // Bare parameters instead of a mounted volume: there are no FAT copies to read, and the whole
    // width of the row stays blank.
    EXPECT_THROW(info::showDiskInformation(sampleParams()), FakeKeysExhausted);
    EXPECT_EQ(f.textAt(1, 5, 52), std::string(52, ' '));
}

}  // namespace
