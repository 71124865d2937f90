// The FAT editor's screen: layouts, the grid with its row labels and cell
// texts, the information panel, the mode word, the key bar sets, the cursor
// paint and the scrolling by one line.
#include <cstring>

#include "fat/fat_internal.h"
#include "screen/command_keys.h"
#include "screen/convert.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace fat {

using namespace screen;

namespace {

// The width of one grid line's buffer. The map layout needs all of it: its last cell, c = 39,
// lands on column 7 + 39 + 5 = 51, while hex cells end at column 46.
constexpr int kGridText = 45;  // columns 7 .. 51

void put(int x, int y, const char* text, uint8_t attr) { putAt(x, y, text, attr); }

// Drawn from column 6 for both widths: +0 stands on columns 10 and 11, the last two digits of the
// first cell, and the labels then step five columns, as the cells do.
const char kHexHeader[] = "    +0   +1   +2   +3   +4   +5   +6   +7     ";
// Each label ends over the last cell of a group of eight: +7 ends on column 15, where cellColumn
// puts cell 7 of the map layout.
const char kMapHeader[] = "        +7       +F      +17      +1F      +27";

const char* const kPlainLabels[12] = {"Vw/ed ", "Trace ", "cHain ", "Jump  ", "maKfil", "Sector",
                                      "Write ", "Dump  ", "Check ", "Quit  ", "viewer", "help  "};
const char* const kShiftLabels[12] = {"Asc/st", "Temp  ", "Map   ", "Delete", "      ", "      ",
                                      "      ", "      ", "      ", " Owner", "      ", "      "};
const char* const kCtrlLabels[12] = {"      ", "      ", "      ", "      ", "      ", "      ",
                                     "Audit ", "      ", "      ", "Init  ", "      ", "      "};

}  // namespace

const CommandKeys fatKeys = {
    {kPlainLabels, kShiftLabels, kCtrlLabels},
    {"VTHJKSWDCQ", "ATMD     O", "         I"},
};

// Returns the digit count without the terminator, which is added here; out needs room for both.
int formatPanelHex(uint32_t value, char* out) {
    int n = formatHexShort(value, out, true);
    out[n] = 0;
    return n;
}

int formatPanelDecimal(uint32_t value, char* out) {
    int n = formatDecimal(value, out);
    out[n] = 0;
    return n;
}

// The last character lands on column 77: five characters start at 73. Nothing to the left is
// erased, so a shorter value needs the field blanked first.
void putRightAligned(int y, const char* text, uint8_t attr) {
    put(78 - static_cast<int>(std::strlen(text)), y, text, attr);
}

// Digits plus gap make five columns for either width (4 + 1 or 3 + 2), which lets one header serve
// both. Rows are counted in perRow clusters, so topRow and cursorRow mean other clusters after a
// layout switch and have to be worked out again, as placeCursor does.
void setHexLayout(FatEditorState& st) {
    st.layout.map = false;
    st.layout.perRow = 8;
    st.layout.cellWidth = static_cast<uint16_t>(fatfmt::hexDigits(st.width));
    st.layout.groupSize = 1;
    st.layout.groupGap = st.width == FatWidth::fat16 ? 1 : 2;
}

void setMapLayout(FatEditorState& st) {
    st.layout.map = true;
    st.layout.perRow = 40;
    st.layout.cellWidth = 1;
    st.layout.groupSize = 8;
    st.layout.groupGap = 1;
}

// A gap stands before every group, the first included, hence the + 1. In the map, cell 8 opens the
// second group at 7 + 8 + 2 = 17, leaving column 16 blank after cell 7.
int cellColumn(const FatGridLayout& layout, int c) {
    return 7 + c * layout.cellWidth + (c / layout.groupSize + 1) * layout.groupGap;
}

// Clusters 0 and 1 hold no data, so their entries are not read as links. An 'o' is a link to the
// very next cluster; 'v' is a jump, forward or back.
char mapChar(const FatEditorState& st, Cluster k) {
    if (k < 2) return '#';
    Cluster e = entryOf(st, k);
    if (e == 0) return '.';
    // Tested before the bad mark, because the end mark is the larger value and would pass that
    // test as well.
    if (e == st.endMark) return '/';
    if (e >= st.badMark) return '*';
    if (e == static_cast<Cluster>(k + 1)) return 'o';
    return 'v';
}

// Writes up to four digits and a terminator, so callers pass at least five bytes.
void cellTextHex(const FatEditorState& st, Cluster k, char* out) {
    int n = fatfmt::hexDigits(st.width);
    Cluster e = entryOf(st, k);
    formatHex(st.width == FatWidth::fat16 ? e : (e & 0x0FFF), n, out);
    out[n] = 0;
}

void cellText(const FatEditorState& st, Cluster k, char* out) {
    if (!st.layout.map) return cellTextHex(st, k, out);
    out[0] = mapChar(st, k);
    out[1] = 0;
}

void drawGridHeader(const FatEditorState& st) { put(6, 5, st.layout.map ? kMapHeader : kHexHeader, colFatHeader); }

bool rowShown(const FatEditorState& st, uint16_t row) {
    return row >= st.topRow && static_cast<uint32_t>(row) < static_cast<uint32_t>(st.topRow) + st.layout.gridRows;
}

// onlyRow counts from the top of the grid, not of the FAT; a negative value draws all rows.
// Outside Plain, the chain buffer is first turned into a colour per visible cell, and the cells
// are then drawn one by one in those colours. The cursor is not drawn here, so a redraw wipes it
// until paintCursor runs.
void drawFatGrid(FatEditorState& st, int onlyRow) {
    const FatGridLayout& g = st.layout;
    const uint32_t perRow = g.perRow;
    const uint32_t first = st.topRow;
    const bool plain = st.activity == Activity::Plain;
    uint8_t* map = st.colourMap.get();
    const size_t cells = static_cast<size_t>(g.gridRows) * perRow;
    if (!plain && map && cells <= st.colourMapSize) {
        std::memset(map, colNormal, cells);
        const uint8_t colour = st.activity == Activity::Trace ? colFatTrace : colFatChain;
        for (size_t i = 0; i < st.chainCapacity && st.chain[i] != st.endMark; ++i) {
            uint32_t k = st.chain[i];
            uint32_t r = k / perRow;
            // Clusters scrolled out of view are skipped, which keeps the index inside the visible
            // cells. With 8 per row and first = 4, cluster 83 is row 10, column 3, so its index is
            // 6 * 8 + 3 = 51.
            if (r >= first && r < first + g.gridRows) map[(r - first) * perRow + k % perRow] = colour;
        }
    }
    const int from = onlyRow < 0 ? 0 : onlyRow;
    const int to = onlyRow < 0 ? g.gridRows - 1 : onlyRow;
    for (int i = from; i <= to; ++i) {
        const uint32_t r = first + static_cast<uint32_t>(i);
        const int y = 6 + i;
        const uint32_t base = r * perRow;
        char label[5] = "    ";
        // Rows past the highest cluster keep a blank label and blank cells, which also erases what
        // stood there before.
        if (base <= st.highest) formatHex(base, 4, label);
        put(3, y, label, colFatHeader);
        char line[kGridText + 1];
        std::memset(line, ' ', kGridText);
        line[kGridText] = 0;
        if (plain) {
            for (uint32_t c = 0; c < perRow && base + c <= st.highest; ++c) {
                char text[5];
                cellText(st, static_cast<Cluster>(base + c), text);
                // The line starts at screen column 7, hence the subtraction. The terminator is not
                // copied, as it would cut the line off after this cell.
                std::memcpy(line + (cellColumn(g, static_cast<int>(c)) - 7), text, std::strlen(text));
            }
            put(7, y, line, colNormal);
        } else {
            // The blank line clears old text and the gaps; the cells then go on top, each with its
            // own colour.
            put(7, y, line, colNormal);
            for (uint32_t c = 0; c < perRow && base + c <= st.highest; ++c) {
                char text[5];
                cellText(st, static_cast<Cluster>(base + c), text);
                uint8_t colour = map ? map[static_cast<size_t>(i) * perRow + c] : static_cast<uint8_t>(colNormal);
                put(cellColumn(g, static_cast<int>(c)), y, text, colour);
            }
        }
    }
    refreshRows(originY + 6 + from, originY + 6 + to);
}

void drawModeWord(const FatEditorState& st) {
    if (st.activity == Activity::Check)
        put(48, 4, "CHK ", colFatCheck);
    else if (st.viewMode == ViewMode::View)
        put(48, 4, "VIEW", colModeView);
    else
        put(48, 4, "EDIT", colModeEdit);
}

// Clusters 2 to highest make highest - 1 in all, so highest 4086 with 4000 free gives 85 in use. A
// free count above that total turns the result negative; the formatter takes unsigned values, so
// the sign is written by hand.
void drawCounts(const FatEditorState& st) {
    const uint32_t freeCount = fatFreeCount(st);
    const int32_t inUse = static_cast<int32_t>(st.highest) - static_cast<int32_t>(freeCount) - 1;
    char digits[16];
    // Blanks columns 70 to 77, or a shorter number would leave digits of the old one standing.
    put(70, 9, "        ", colNormal);
    put(70, 10, "        ", colNormal);
    if (inUse < 0) {
        digits[0] = '-';
        formatPanelDecimal(static_cast<uint32_t>(-inUse), digits + 1);
    } else {
        formatPanelDecimal(static_cast<uint32_t>(inUse), digits);
    }
    putRightAligned(9, digits, colNormal);
    formatPanelDecimal(freeCount, digits);
    putRightAligned(10, digits, colNormal);
}

// The panels are cleared before anything is put, since the values are written without erasing
// their fields. The activity and dump state are redrawn too, so this can restore the screen in the
// middle of a trace.
void drawWholeScreen(FatEditorState& st) {
    clearLeftPanel();
    clearRightPanel();
    // The panel titles' row back to the frame's line first: the directory
    // editor, which hands its clusters straight to this one, leaves a
    // longer title there.
    fillAt(1, 3, frameHorizontal, colFrame, 52);
    fillAt(54, 3, frameHorizontal, colFrame, 25);
    drawLeftPanelTitle(" FAT VI/ED ");
    drawRightPanelTitle("   Info   ");
    drawGridHeader(st);
    put(41, 4, "mode : ", colCaption);
    drawKeyBar(kPlainLabels);
    drawModeWord(st);

    put(56, 4, SJ("ＦＡＴタイプ  "), colCaption);
    put(56, 5, "Sector/Cluster", colCaption);
    put(56, 6, "Bytes /Cluster", colCaption);
    put(56, 7, SJ("最終ｸﾗｽﾀ番号  "), colCaption);
    put(56, 8, SJ("予約ｸﾗｽﾀ      "), colCaption);
    put(56, 9, SJ("使用中ｸﾗｽﾀ    "), colCaption);
    put(56, 10, SJ("未使用ｸﾗｽﾀ    "), colCaption);
    put(73, 4, st.width == FatWidth::fat16 ? "16BIT" : "12BIT", colNormal);
    char digits[16];
    const uint32_t spc = disk::sectorsPerCluster(*st.dp);
    formatPanelDecimal(spc, digits);
    putRightAligned(5, digits, colNormal);
    formatPanelDecimal(spc * st.dp->bytesPerSector, digits);
    putRightAligned(6, digits, colNormal);
    formatPanelHex(st.highest, digits);
    putRightAligned(7, digits, colNormal);
    // The FAT count, as the program has always shown on this row.
    formatPanelHex(st.dp->fatCount, digits);
    putRightAligned(8, digits, colNormal);
    drawCounts(st);

    if (st.activity == Activity::Trace || st.activity == Activity::Chain) drawActivityCaptions(st);
    if (st.dump.shown) drawDumpFrame(st);
    drawFatGrid(st, -1);
    refreshRows(originY, originY + usableRows - 1);
}

// Changes only the colour of the cell, not its text. The position comes from st, so the old cell
// has to be painted off before placeCursor moves the cursor. A row outside the view is left alone,
// as its screen line would fall outside the grid.
void paintCursor(const FatEditorState& st, bool on) {
    if (!rowShown(st, st.cursorRow)) return;
    uint8_t colour = colNormal;
    switch (st.activity) {
    case Activity::Plain: colour = on ? colCursor : colNormal; break;
    case Activity::Trace: colour = on ? colFatTraceCursor : colFatTrace; break;
    case Activity::Chain:
        // In Chain the cursor may stand on a cluster outside the chain, so painting it off has to
        // look up which colour the cell had.
        colour = on ? colFatChainCursor : inChainBuffer(st, cursorCluster(st)) ? colFatChain : colNormal;
        break;
    case Activity::Check: colour = on ? colFatCheck : colNormal; break;
    }
    setAttrRun(originX + cellColumn(st.layout, st.cursorCol), originY + 6 + st.cursorRow - st.topRow, colour,
               st.layout.cellWidth);
}

// topRow moves first because drawFatGrid reads it to fill the uncovered bottom row. The refresh
// here leaves that row out, since drawFatGrid refreshes it itself. No limit is checked and the
// cursor row stays as it is; both are up to the caller.
void scrollForward(FatEditorState& st) {
    ++st.topRow;
    const int rows = st.layout.gridRows;
    scrollRectUp(originX + 2, originY + 6, originX + 54, originY + rows + 5, 1);
    refreshRows(originY + 6, originY + rows + 4);
    drawFatGrid(st, rows - 1);
}

// The mirror of scrollForward, with the top row redrawn. topRow must be above 0, or the unsigned
// value wraps.
void scrollBack(FatEditorState& st) {
    --st.topRow;
    const int rows = st.layout.gridRows;
    scrollRectDown(originX + 2, originY + 6, originX + 54, originY + rows + 5, 1);
    refreshRows(originY + 7, originY + rows + 5);
    drawFatGrid(st, 0);
}

// Returns true when topRow had to change, which means the caller must redraw the grid. With 8 per
// row, cluster 291 gives row 36, column 3, and if that row is hidden topRow becomes 29, leaving
// seven rows above it.
bool placeCursor(FatEditorState& st, Cluster k) {
    st.cursorRow = static_cast<uint16_t>(k / st.layout.perRow);
    st.cursorCol = static_cast<uint16_t>(k % st.layout.perRow);
    if (rowShown(st, st.cursorRow)) return false;
    st.topRow = st.cursorRow >= 7 ? static_cast<uint16_t>(st.cursorRow - 7) : 0;
    return true;
}

// A cluster beyond the FAT leaves cursor and view unchanged. The cursor itself is not painted,
// whether or not the grid is redrawn.
void bringIntoView(FatEditorState& st, Cluster k) {
    if (k > st.highest) return;
    if (placeCursor(st, k)) drawFatGrid(st, -1);
}

}  // namespace fat
