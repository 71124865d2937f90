// The disk information screen: the drive parameter block of the current
// drive as a labelled table in the left panel.
#include "info/info.h"

#include <cstdint>
#include <string>

#include "disk/drive.h"
#include "disk/volume_check.h"
#include "platform/platform.h"
#include "screen/convert.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "viewers/pager.h"

namespace info {

namespace {

using namespace screen;

constexpr int kLabelColumn = 4;
constexpr int kValueEnd = 41;  // the last digit of every value
constexpr int kHexColumn = 44;

// Right-aligns the number by starting it its own length before the end column: 512 has three
// digits, so it starts at 41 - 3 + 1 = 39 and fills columns 39 to 41. A minus sign counts as a
// digit here.
void putValue(int y, long value) {
    std::string digits = std::to_string(value);
    putAt(kValueEnd - static_cast<int>(digits.size()) + 1, y, digits.c_str(), colNormal);
}

// 16-bit fields read as signed numbers: 0xFFFF shows as -1.
long asSigned(uint16_t v) { return static_cast<int16_t>(v); }

// High byte first, directly followed by the low byte: 0x0FF7 gives (0FF7), with the brackets in
// columns 44 and 49.
void putHexWord(int y, uint16_t value) {
    putAt(kHexColumn, y, "(", colNormal);
    drawHexByte(kHexColumn + 1, y, value >> 8, colNormal);
    drawHexByte(kHexColumn + 3, y, value & 0xFF, colNormal);
    putAt(kHexColumn + 5, y, ")", colNormal);
}

// The one-byte form needs two digits only, so its closing bracket stands at column 47.
void putHexByte(int y, uint8_t value) {
    putAt(kHexColumn, y, "(", colNormal);
    drawHexByte(kHexColumn + 1, y, value, colNormal);
    putAt(kHexColumn + 3, y, ")", colNormal);
}

// Draws the fixed rows 6 to 19 from an array, then the hexadecimal forms, then row 20, whose label
// is chosen at run time.
void drawTable(const disk::DriveParams& dp) {
    struct Row {
        const char* label;
        long value;
    };
    // The position in this array is the screen row: entry 0 lands on row 6, entry 9 on row 15.
    // Inserting or moving an entry shifts the rows below it, and the fixed row numbers after the
    // loop must then change too. The record holds the highest sector index in a cluster, hence the
    // + 1: 3 is shown as 4.
    const Row rows[] = {
        {SJ("ドライブ番号                ="), dp.driveNumber},
        {SJ("ユニット番号                ="), dp.unitNumber},
        {SJ("１セクタあたりのバイト数    ="), asSigned(dp.bytesPerSector)},
        {SJ("１クラスタあたりのセクタ数  ="), dp.highestSectorInCluster + 1},
        {SJ("シフトカウント              ="), dp.clusterShift},
        {SJ("予約セクタ（ＦＡＴの先頭）  ="), asSigned(dp.reservedSectors)},
        {SJ("ＦＡＴの個数                ="), dp.fatCount},
        {SJ("ﾙｰﾄﾃﾞｨﾚｸﾄﾘの最大ﾃﾞｨﾚｸﾄﾘ数   ="), asSigned(dp.rootEntries)},
        {SJ("データ領域の先頭セクタ      ="), asSigned(dp.firstDataSector)},
        {SJ("最大クラスタ番号            ="), dp.highestCluster},  // unsigned
        {SJ("１ＦＡＴあたりのセクタ数    ="), asSigned(dp.sectorsPerFat)},
        {SJ("ﾙｰﾄﾃﾞｨﾚｸﾄﾘの先頭セクタ      ="), asSigned(dp.firstDirSector)},
        {"Media Descriptor            =", dp.mediaDescriptor},
        {"Change Disk                 =", dp.accessFlag},
    };
    int y = 6;
    for (const Row& row : rows) {
        putAt(kLabelColumn, y, row.label, colNormal);
        putValue(y, row.value);
        ++y;
    }
    // Rows 15 and 18 are the highest cluster (entry 9) and the media descriptor (entry 12) of the
    // array above.
    putHexWord(15, dp.highestCluster);
    putHexByte(18, dp.mediaDescriptor);

    // What the last field means depends on the DOS version; other versions
    // get only its hexadecimal form.
    const char* lastLabel = nullptr;
    const int version = plat::dosMajorVersion();
    if (version == 2) lastLabel = "Cluster of Current DIR      =";
    if (version >= 3 && version <= 5) lastLabel = "Cluster of last access      =";
    // With version 6, for example, no label was chosen, so the decimal value is left out as well.
    if (lastLabel != nullptr) {
        putAt(kLabelColumn, 20, lastLabel, colNormal);
        putValue(20, asSigned(dp.lastAccessCluster));
    }
    putHexWord(20, dp.lastAccessCluster);
}

// Row 5: whether FAT copies 1 and 2 on the disk agree (nothing without a
// drive behind the record).
void drawCopiesRow(const disk::DriveSession* session) {
    // Null when the caller had only a parameter record; the row then stays blank.
    if (!session) return;
    const disk::DriveParams& dp = session->dp;
    std::string text;
    if (dp.fatCount < 2) {
        text = SJ("ＦＡＴは１つだけです");
    } else {
        // Negative means the comparison could not be made, so it must be told apart from 0, which
        // means the copies agree. A positive result is the number of differing entries and goes
        // into the message.
        const int32_t differ = disk::compareFatCopies(session->drive, dp);
        if (differ < 0) {
            text = SJ("ＦＡＴ１とＦＡＴ２を比べられません");
        } else if (differ == 0) {
            text = SJ("ＦＡＴ１とＦＡＴ２は一致しています");
        } else {
            text = SJ("ＦＡＴ１とＦＡＴ２は") + std::to_string(differ) + SJ("個のエントリが違います");
        }
    }
    putAt(kLabelColumn, 5, text.c_str(), colNormal);
}

void show(const disk::DriveParams& dp, const disk::DriveSession* session) {
    static const char* const labels[12] = {"      ", "      ", "      ", "      ", "      ", "      ",
                                           "      ", "      ", "      ", "      ", "viewer", "      "};
    // Captures by reference and is handed on for later redraws, so dp and session must stay valid
    // until this function returns. Each run also repeats the FAT comparison.
    auto draw = [&] {
        clearLeftPanel();
        drawLeftPanelTitle("DISK INFO ");
        drawKeyBar(labels);
        putAt(3, 4, "             Disk Information     ", colInfoTitle);
        drawTable(dp);
        drawCopiesRow(session);
        putAt(kLabelColumn, usableRows - 3, "Hit any key ", colInfoPrompt);
    };
    draw();
    refreshRows(originY, originY + usableRows - 1);
    // Declared before the key loop so that it lives as long as the loop does.
    RedrawOnResize redrawn(draw);

    for (;;) {
        uint8_t ch = 0;
        const KeyRead kind = readKey(ch, false);
        // F11, the key labelled "viewer" at index 10 of the bar, and Home open the pager and then
        // wait for another key. Any other key closes the screen.
        if (kind == codeKey && (ch == keyF(11) || ch == keyHome)) {
            viewers::runPager();
            continue;
        }
        return;
    }
}

}  // namespace

void showDiskInformation(const disk::DriveParams& dp) { show(dp, nullptr); }

void showDiskInformation(const disk::DriveSession& session) { show(session.dp, &session); }

}  // namespace info
