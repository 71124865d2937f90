// The dump panel below the grid: the first sector of the cursor cluster in
// hexadecimal and as text, and the hand-off to the sector editor.
#include <cstdint>
#include <cstring>

#include "disk/sectorio.h"
#include "fat/fat_internal.h"
#include "fat/fat_ops.h"
#include "screen/convert.h"
#include "screen/screen.h"
#include "sector/sector_editor.h"

namespace fat {

using namespace screen;

DumpGeometry dumpGeometry(uint16_t r0) {
    DumpGeometry g;
    uint16_t rows = static_cast<uint16_t>(r0 - r0 / 3);
    g.gridRows = rows > 15 ? 15 : rows;
    g.dumpTop = static_cast<uint16_t>(g.gridRows + 8);
    g.dumpRows = static_cast<uint16_t>(r0 - g.gridRows - 2);
    return g;
}

void dumpHex(const uint8_t* row, char out[49]) {
    for (int j = 0; j < 16; ++j) {
        out[3 * j] = ' ';
        formatHex(row[j], 2, out + 3 * j + 1);
    }
    out[48] = 0;
}

int dumpText(const uint8_t* sector, int bytesPerSector, int line, int textMode, char* out) {
    const uint8_t* row = sector + line * 16;
    int n = 16;
    if (textMode == 0) {
        for (int j = 0; j < 16; ++j) {
            const uint8_t b = row[j];
            const bool dot = b < 0x20 || (b >= 0x80 && b <= 0x9F) || b >= 0xE0;
            out[j] = dot ? '.' : static_cast<char>(b);
        }
    } else {
        for (int j = 0; j < 16; ++j) out[j] = row[j] == 0 ? ' ' : static_cast<char>(row[j]);
        if (sjisByteClass(sector, row) == 2) out[0] = ' ';
        if (sjisByteClass(sector, row + 15) == 1) {
            if ((line + 1) * 16 < bytesPerSector) {
                // The character's second byte stands on the next line; it is
                // shown here too, reaching into column 73.
                out[16] = row[16] == 0 ? ' ' : static_cast<char>(row[16]);
                n = 17;
            } else {
                // A first byte that closes the sector has no second byte.
                out[15] = ' ';
            }
        }
    }
    out[n] = 0;
    return n;
}

void hex4(uint16_t v, char out[5]) {
    formatHex(v, 4, out);
    out[4] = 0;
}

namespace {

uint16_t lastLine(const FatEditorState& st) { return static_cast<uint16_t>(st.dp->bytesPerSector / 16 - 1); }

void blankLine(int y) {
    static const char spaces[] = "                                                ";  // 48
    putAt(1, y, "    ", colHexHeader);
    putAt(5, y, spaces, colNormal);
    putAt(57, y, spaces + 31, colNormal);  // columns 57 .. 73
    putAt(74, y, "    ", colHexHeader);
}

// The dump lines from line dumpScroll on; blank lines past the sector's end,
// or everywhere when bytes is null.
void drawClusterDump(const FatEditorState& st, const uint8_t* bytes) {
    const DumpPanel& d = st.dump;
    const int bps = st.dp->bytesPerSector;
    for (int j = 0; j < d.rows; ++j) {
        const int line = d.scroll + j;
        const int y = d.top + j;
        if (!bytes || line > lastLine(st)) {
            blankLine(y);
            continue;
        }
        char offset[5];
        hex4(static_cast<uint16_t>(line * 16), offset);
        char hex[49];
        dumpHex(bytes + line * 16, hex);
        char text[18];
        dumpText(bytes, bps, line, d.textMode, text);
        putAt(73, y, " ", colNormal);
        putAt(1, y, offset, colHexHeader);
        putAt(74, y, offset, colHexHeader);
        putAt(5, y, hex, colNormal);
        putAt(57, y, text, colNormal);
    }
    refreshRows(originY + d.top, originY + d.top + d.rows - 1);
}

}  // namespace

void toggleDump(FatEditorState& st) {
    DumpPanel& d = st.dump;
    if (!d.shown) {
        d.scroll = 0;
        d.sector = 0;
        d.bufferHolds = false;
        const DumpGeometry g = dumpGeometry(st.layout.gridRows);
        st.layout.gridRows = g.gridRows;
        d.top = g.dumpTop;
        d.rows = g.dumpRows;
        d.shown = true;
        if (!rowShown(st, st.cursorRow)) st.topRow = st.cursorRow >= 7 ? static_cast<uint16_t>(st.cursorRow - 7) : 0;
    } else {
        restoreDumpFrame(st);
        d.shown = false;
        st.layout.gridRows = static_cast<uint16_t>(st.H > 9 ? st.H - 8 : 1);
    }
    st.redrawAll = true;
}

void scrollDump(FatEditorState& st, int direction) {
    DumpPanel& d = st.dump;
    if (direction < 0 && d.scroll > 0) --d.scroll;
    if (direction > 0 && d.scroll < lastLine(st)) ++d.scroll;
}

void toggleDumpTextMode(FatEditorState& st) { st.dump.textMode = static_cast<uint8_t>(1 - st.dump.textMode); }

void updateDump(FatEditorState& st) {
    DumpPanel& d = st.dump;
    const Cluster k = cursorCluster(st);
    if (k < 2 || k > st.highest || entryOf(st, k) == st.badMark) {
        // Clusters 0 and 1 have no sector and a bad cluster is not read:
        // their lines stay blank rather than show the bytes of the cluster
        // before.
        d.sector = 0;
        drawClusterDump(st, nullptr);
        return;
    }
    uint8_t* buffer = st.session->work.sectorBuffer.data();
    const uint32_t s = disk::clusterFirstSector(*st.dp, k);
    if (s != d.sector || !d.bufferHolds) {
        disk::absoluteDiskIo(disk::diskRead, st.drive, s, 1, buffer);
        if (s != d.sector) d.scroll = 0;
        d.sector = s;
        d.bufferHolds = true;
    }
    drawClusterDump(st, buffer);
}

void drawDumpFrame(const FatEditorState& st) {
    const int y = st.layout.gridRows + 6;
    fillAt(0, y, frameLeftJunction, colFrame, 1);
    fillAt(1, y, frameHorizontal, colFrame, 52);
    fillAt(53, y, frameCross, colFrame, 1);
    fillAt(54, y, frameHorizontal, colFrame, 25);
    fillAt(79, y, frameRightJunction, colFrame, 1);
    putAt(5, st.dump.top - 1, " +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F", colHexHeader);
    putAt(57, st.dump.top - 1, "0123456789ABCDEF", colHexHeader);
}

void restoreDumpFrame(const FatEditorState& st) {
    const int y = st.layout.gridRows + 6;
    fillAt(0, y, frameVertical, colFrame, 1);
    fillAt(53, y, frameVertical, colFrame, 1);
    fillAt(79, y, frameVertical, colFrame, 1);
}

void openSectorEditor(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    if (k <= 1 || k > st.highest) return;
    if (st.dump.shown) restoreDumpFrame(st);
    const disk::DriveParams& dp = *st.dp;
    uint32_t s = disk::clusterFirstSector(dp, k);
    // Beneath the sector editor this screen's drawing at a new size leaves
    // the panel's frame out, as it does here.
    st.handedOff = true;
    sector::runSectorEditor(*st.session, s);
    st.handedOff = false;
    // The cluster of the sector it ended on; the root, the FAT and the boot
    // sector count as cluster 0.
    const uint32_t c = s < dp.firstDataSector ? 0 : (s - dp.firstDataSector) / disk::sectorsPerCluster(dp) + 2;
    if (c <= st.highest) placeCursor(st, static_cast<Cluster>(c));
    st.dump.bufferHolds = false;
    st.redrawAll = true;
}

}  // namespace fat
