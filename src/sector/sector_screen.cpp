// The sector editor's screen: fixed captions, header values, page rows,
// the key bar sets and the cursor paint.
#include <cstring>

#include "platform/platform.h"
#include "screen/command_keys.h"
#include "screen/convert.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "sector/editor_state.h"

namespace sector {

using namespace screen;

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

const char* const kPlainLabels[12] = {"Vw/ed ", "Foward", "Back  ", "Jump  ", "Search", "Repeat",
                                      "Write ", "Copy  ", "Paste ", "Quit  ", "viewer", "help  "};
const char* const kShiftLabels[12] = {"Asc/st", "Foward", "Back  ", "Jump  ", "Search", "Repeat",
                                      "fsiZe ", "Copy  ", "Paste ", "Owner ", "      ", "      "};
const char* const kCtrlLabels[12] = {"fOut  ", "Fout  ", "finpUt", "      ", "      ", "      ",
                                     "      ", "      ", "      ", "Init  ", "      ", "      "};

}  // namespace

// The letters: V F B J S R W C P Q for F1 to F10; with Shift A F B J S R Z C
// P O; with Ctrl O F U and I (Ctrl+F1 to Ctrl+F3, Ctrl+F10).
const CommandKeys sectorKeys = {{kPlainLabels, kShiftLabels, kCtrlLabels}, {"VFBJSRWCPQ", "AFBJSRZCPO", "OFU      I"}};

namespace {

inline bool dotInAscii(uint8_t b) { return b < 0x20 || (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

}  // namespace

void drawFixedParts(const SectorEditorState& e) {
    (void)e;
    clearLeftPanel();
    clearRightPanel();
    drawLeftPanelTitle(" SEC VI/ED");
    drawRightPanelTitle(globals.textMode ? "  STRING  " : "   ASCII  ");
    putAt(5, 6, " +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F", colHexHeader);
    putAt(57, 6, "0123456789ABCDEF", colHexHeader);
    putAt(3, 4, "sector  : ", colCaption);
    putAt(3, 5, "cluster : ", colCaption);
    putAt(41, 4, "mode : ", colCaption);
}

// Columns 13-32 of rows 4 and 5, built whole and written once each: this
// runs for every sector a search walks through.
void formatSectorLine(uint32_t s, char line[21]) {
    char digits[24];
    std::memset(line, ' ', 20);
    line[20] = 0;
    int n = formatDecimal(s, digits);
    if (n <= 8) std::memcpy(line + 8 - n, digits, static_cast<size_t>(n));
    if (s > 0xFFFF) {
        line[9] = '(';
        formatHex(s, 8, line + 10);
    } else {
        line[13] = '(';
        formatHex(s, 4, line + 14);
    }
    line[18] = ')';
}

void drawSectorLine(uint32_t s) {
    char line[21];
    formatSectorLine(s, line);
    putAt(13, 4, line, colNormal);
    if (s > 99999999) {
        char digits[24];
        digits[formatDecimal(s, digits)] = 0;
        putAt(21 - static_cast<int>(std::strlen(digits)), 4, digits, colNormal);
    }
}

namespace {

// One step of a decimal number right-aligned in field[0..last]: the index of
// the leftmost character changed, or -1 when the field cannot hold it.
int stepDecimal(char* field, int last, int direction) {
    int i = last;
    if (direction > 0) {
        for (; i >= 0 && field[i] == '9'; --i) field[i] = '0';
        if (i < 0) return -1;
        field[i] = field[i] == ' ' ? '1' : static_cast<char>(field[i] + 1);
        return i;
    }
    for (; i >= 0 && field[i] == '0'; --i) field[i] = '9';
    if (i < 0 || field[i] == ' ') return -1;
    --field[i];
    // A leading digit that fell to 0 goes, unless it is the only one.
    if (field[i] == '0' && i < last && (i == 0 || field[i - 1] == ' ')) field[i] = ' ';
    return i;
}

int stepHex(char* field, int last, int first, int direction) {
    int i = last;
    if (direction > 0) {
        for (; i >= first && field[i] == 'F'; --i) field[i] = '0';
        if (i < first) return -1;
        field[i] = field[i] == '9' ? 'A' : static_cast<char>(field[i] + 1);
        return i;
    }
    for (; i >= first && field[i] == '0'; --i) field[i] = 'F';
    if (i < first) return -1;
    field[i] = field[i] == 'A' ? '9' : static_cast<char>(field[i] - 1);
    return i;
}

}  // namespace

void SectorLineWriter::show(uint32_t s) {
    const bool wide = s > 0xFFFF;
    const int64_t step = static_cast<int64_t>(s) - shown_;
    if (valid_ && sizeChanges_ == resizeCount && (step == 1 || step == -1) && wide == (shown_ > 0xFFFF) && s <= 99999999) {
        const int direction = static_cast<int>(step);
        int d = stepDecimal(line_, 7, direction);
        int h = stepHex(line_, 17, wide ? 10 : 14, direction);
        if (d >= 0 && h >= 0) {
            // Only the changed digits are written, then the span from the
            // first of them to the hex number's end is made visible. This
            // runs once per sector of a search: the buffer as found by the
            // whole line's drawing, one refresh.
            shown_ = s;
            const long row = (originY + 4L) * columns_ + originX + 13;
            if (row + d >= 0 && row + 18 <= cellCount_) {
                for (int k = d; k < 8; ++k) cells_[row + k] = static_cast<uint16_t>(colNormal << 8 | static_cast<uint8_t>(line_[k]));
                for (int k = h; k < 18; ++k) cells_[row + k] = static_cast<uint16_t>(colNormal << 8 | static_cast<uint8_t>(line_[k]));
                plat::refresh(static_cast<size_t>(row + d), static_cast<size_t>(18 - d));
                return;
            }
            // A line that does not lie wholly in the buffer: drawn clipped.
            drawSectorLine(s);
            refreshRows(originY + 4, originY + 4);
            return;
        }
    }
    formatSectorLine(s, line_);
    shown_ = s;
    valid_ = s <= 99999999;
    drawSectorLine(s);
    refreshRows(originY + 4, originY + 4);
    const plat::VideoInfo v = plat::videoInfo();
    cells_ = plat::cells();
    sizeChanges_ = resizeCount;
    columns_ = v.columns;
    cellCount_ = columns_ * v.rows;
}

void drawClusterLine(uint32_t s, const disk::DriveParams& dp) {
    char line[21];
    char digits[24];
    int n = 0;
    std::memset(line, ' ', 20);
    line[20] = 0;
    if (s < dp.firstDataSector) {
        line[7] = '-';
        std::memcpy(line + 13, "(----)", 6);
    } else {
        // The header shows the cluster in 16 bits, as the FAT12/FAT16 volumes
        // it serves number them.
        const auto k = static_cast<uint16_t>(disk::sectorCluster(dp, s));
        n = formatDecimal(k, digits);
        std::memcpy(line + 8 - n, digits, static_cast<size_t>(n));
        line[13] = '(';
        formatHex(k, 4, line + 14);
        line[18] = ')';
    }
    putAt(13, 5, line, colNormal);
}

void drawHeaderNumbers(uint32_t s, const disk::DriveParams& dp) {
    drawSectorLine(s);
    drawClusterLine(s, dp);
}

void drawModeWord(const SectorEditorState& e) {
    switch (e.mode) {
    case SectorEditorMode::view: putAt(48, 4, "VIEW", colModeView); break;
    case SectorEditorMode::edit: putAt(48, 4, "EDIT", colModeEdit); break;
    case SectorEditorMode::copy: putAt(48, 4, "COPY", colModeCopy); break;
    }
}

void drawHeaderValues(const SectorEditorState& e) {
    drawHeaderNumbers(*e.current, *e.dp);
    drawModeWord(e);
}

void drawSectorRows(const SectorEditorState& e, int top, int which) {
    int first = which < 0 ? 0 : which;
    int last = which < 0 ? e.visibleRows - 1 : which;
    for (int i = first; i <= last; ++i) {
        int r = top + i;
        int y = 7 + i;
        putAt(73, y, " ", colNormal);
        if (r < 0 || r > e.lastRow) {
            putAt(1, y, "    ", colHexHeader);
            putAt(74, y, "    ", colHexHeader);
            char blanks[49];
            std::memset(blanks, ' ', 48);
            blanks[48] = 0;
            putAt(5, y, blanks, colNormal);
            blanks[16] = 0;
            putAt(57, y, blanks, colNormal);
            continue;
        }
        const int off = r * 16;
        const uint8_t* row = e.page + off;
        char offset[5];
        formatHex(static_cast<uint32_t>(off), 4, offset);
        offset[4] = 0;
        putAt(1, y, offset, colHexHeader);
        putAt(74, y, offset, colHexHeader);

        char hex[49];
        for (int c = 0; c < 16; ++c) {
            hex[3 * c] = ' ';
            hex[3 * c + 1] = kHexDigits[row[c] >> 4];
            hex[3 * c + 2] = kHexDigits[row[c] & 0x0F];
        }
        hex[48] = 0;
        putAt(5, y, hex, colNormal);

        char text[18];
        int len = 16;
        if (globals.textMode == 0) {
            for (int c = 0; c < 16; ++c) text[c] = dotInAscii(row[c]) ? '.' : static_cast<char>(row[c]);
        } else {
            for (int c = 0; c < 16; ++c) text[c] = row[c] == 0 ? ' ' : static_cast<char>(row[c]);
            if (sjisByteClass(e.page, row) == 2) text[0] = ' ';
            if (sjisByteClass(e.page, row + 15) == 1) {
                if (r < e.lastRow) {
                    // The whole character is shown; its second byte reaches into column 73.
                    text[16] = row[16] == 0 ? ' ' : static_cast<char>(row[16]);
                    len = 17;
                } else {
                    // A lead byte closing the page has no second byte to show.
                    text[15] = ' ';
                }
            }
        }
        text[len] = 0;
        putAt(57, y, text, colNormal);
    }
    refreshRows(originY + 7, originY + e.usable - 3);
}

void drawPage(const SectorEditorState& e) { drawSectorRows(e, e.top, -1); }

bool rowVisible(const SectorEditorState& e, int row) {
    return row >= e.top && row <= e.top + e.visibleRows - 1 && row <= e.lastRow;
}

namespace {
void paintByte(const SectorEditorState& e, int row, int col, uint8_t attr) {
    int y = originY + 7 + (row - e.top);
    setAttrRun(originX + 6 + 3 * col, y, attr, 2);
    setAttrRun(originX + 57 + col, y, attr, 1);
}
}  // namespace

void paintCursor(const SectorEditorState& e, bool on) {
    if (e.mode == SectorEditorMode::view) return;
    if (rowVisible(e, e.cursorRow)) paintByte(e, e.cursorRow, e.cursorCol, on ? colCursor : colNormal);
    if (e.mode == SectorEditorMode::copy && rowVisible(e, e.copyRow))
        paintByte(e, e.copyRow, e.copyCol, on ? colCopyMark : colCopyMarkDim);
}

}  // namespace sector
