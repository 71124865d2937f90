/*
 * Maps column and row positions to linear indexes in the platform's shadow buffer and stores
 * 16-bit cells there, attribute in the high byte and character in the low byte. A changed cell
 * becomes visible only through a refresh: fillCells and setAttrRun do their own, while putText,
 * copyCellsIn and the scrolls leave it to the caller, usually through refreshRows. startScreen
 * checks the mode and size first and touches the palette only when both pass. The hold flag
 * suppresses refreshes from all these functions alike.
 */
#include "screen/screen.h"

#include <cstring>

#include "platform/platform.h"
#include "screen/keys.h"
#include "screen/resize.h"

namespace screen {

ScreenGeometry geometry;
int16_t originX = 0, originY = 0, layoutWidth = 80, usableRows = 24;

const uint8_t programPalette[17] = {0x08, 0x11, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
uint8_t savedPalette[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                            0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

const uint8_t colListing[7][2] = {{0x1E, 0xE1}, {0x1D, 0xD1}, {0x1C, 0xC1}, {0x19, 0x91},
                                  {0x1A, 0xA1}, {0x1B, 0xB1}, {0x1F, 0xF1}};

namespace {

// Spans skipped while this is set are not remembered, so after releasing the hold the caller must
// refresh the rows it changed.
bool refreshesHeld = false;

// The shadow buffer as the machine describes it now. The bounds come from the
// backend on every call, so a write can never land outside the buffer.
struct Buffer {
    uint16_t* cells;
    long columns;
    long size;  // cells in all
};

Buffer buffer() {
    plat::VideoInfo v = plat::videoInfo();
    long cols = v.columns;
    return {plat::cells(), cols, cols * static_cast<long>(v.rows)};
}

// x is not checked against the row width: with 80 columns, (82, 3) gives 322, which is column 2 of
// row 4.
long cellIndex(const Buffer& b, int x, int y) { return static_cast<long>(y) * b.columns + x; }

// Makes the cells [first, first + n) visible, clipped to the buffer.
void refreshSpan(const Buffer& b, long first, long n) {
    if (n <= 0 || refreshesHeld) return;
    // The end is taken before first is raised to 0, so a negative start shortens the span: first
    // -5 with n 10 refreshes cells 0 to 4.
    long end = first + n;
    if (first < 0) first = 0;
    if (end > b.size) end = b.size;
    if (first >= end) return;
    plat::refresh(static_cast<size_t>(first), static_cast<size_t>(end - first));
}

}  // namespace

void readScreenGeometry(ScreenGeometry& g) {
    plat::VideoInfo v = plat::videoInfo();
    // Bit 7 is dropped, so 0x83 counts as mode 3 in the check at start-up.
    g.videoMode = static_cast<uint8_t>(v.mode & 0x7F);
    g.columns = v.columns;
    g.rows = v.rows;
}

StartResult startScreen() {
    readScreenGeometry(geometry);
    if (geometry.videoMode != 3 && geometry.videoMode != 0x70) {
        static const char msg[] = "Sorry,not supported current video mode.\n";
        plat::writeErr(msg, sizeof msg - 1);
        return StartResult::unsupportedMode;
    }
    // The boxes and the frame need 25 rows as well as 80 columns.
    if (geometry.columns < 80 || geometry.rows < 25) {
        static const char msg[] = "Sorry,too small screen size for TORV.\n";
        plat::writeErr(msg, sizeof msg - 1);
        char needed[96];
        // One byte is held back for the newline appended next.
        sizeNeededText(needed, sizeof needed - 1, geometry.columns, geometry.rows);
        std::strcat(needed, "\n");
        plat::writeErr(needed, std::strlen(needed));
        return StartResult::tooSmall;
    }
    placeDesignArea();
    // Must come before setPalette, or savedPalette would hold the program's own colours.
    getPalette(savedPalette);
    setPalette(programPalette);
    return StartResult::ok;
}

void holdRefreshes(bool hold) { refreshesHeld = hold; }

void resetState() {
    refreshesHeld = false;
    discardPendingScan();
}

// Both rows are included: at 80 columns, rows 7 to 9 are 240 cells from index 560.
void refreshRows(int top, int bottom) {
    if (bottom < top) return;
    Buffer b = buffer();
    refreshSpan(b, cellIndex(b, 0, top), static_cast<long>(bottom - top + 1) * b.columns);
}

// Does not refresh. Each byte takes one cell, so a two-byte character fills two; cells before the
// buffer are skipped but still use up their byte.
void putText(int x, int y, const char* text, uint8_t attr) {
    if (!text) return;
    Buffer b = buffer();
    long i = cellIndex(b, x, y);
    for (const char* p = text; *p; ++p, ++i) {
        if (i >= b.size) break;
        // Without the cast, a byte of 0x80 or more could be sign-extended over the attribute. 'A'
        // in 0x1F is stored as 0x1F41.
        if (i >= 0) b.cells[i] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(*p));
    }
}

void fillCells(int x, int y, uint8_t ch, uint8_t attr, int n) {
    if (n <= 0) return;
    Buffer b = buffer();
    long first = cellIndex(b, x, y);
    for (long i = first; i < first + n; ++i) {
        if (i >= 0 && i < b.size) b.cells[i] = static_cast<uint16_t>(attr << 8 | ch);
    }
    refreshSpan(b, first, n);
}

void putAt(int x, int y, const char* text, uint8_t attr) { putText(originX + x, originY + y, text, attr); }

void fillAt(int x, int y, uint8_t ch, uint8_t attr, int n) { fillCells(originX + x, originY + y, ch, attr, n); }

// Recolours cells in place: the low byte, the character, is kept.
void setAttrRun(int x, int y, uint8_t attr, int n) {
    if (n <= 0) return;
    Buffer b = buffer();
    long first = cellIndex(b, x, y);
    for (long i = first; i < first + n; ++i) {
        if (i >= 0 && i < b.size) b.cells[i] = static_cast<uint16_t>(attr << 8 | (b.cells[i] & 0xFF));
    }
    refreshSpan(b, first, n);
}

void copyCellsOut(int x, int y, int n, uint8_t* dst) {
    if (n <= 0 || !dst) return;
    Buffer b = buffer();
    long first = cellIndex(b, x, y);
    for (long k = 0; k < n; ++k) {
        long i = first + k;
        // A position outside the buffer yields a blank in attribute 0x07, so dst is filled with 2
        // * n bytes in either case.
        uint16_t c = (i >= 0 && i < b.size) ? b.cells[i] : 0x0720;
        dst[2 * k] = static_cast<uint8_t>(c & 0xFF);
        dst[2 * k + 1] = static_cast<uint8_t>(c >> 8);
    }
}

// Takes the layout copyCellsOut writes, character then attribute, and does not refresh.
void copyCellsIn(int x, int y, int n, const uint8_t* src) {
    if (n <= 0 || !src) return;
    Buffer b = buffer();
    long first = cellIndex(b, x, y);
    for (long k = 0; k < n; ++k) {
        long i = first + k;
        if (i >= 0 && i < b.size) b.cells[i] = static_cast<uint16_t>(src[2 * k + 1] << 8 | src[2 * k]);
    }
}

namespace {

// Copies columns x1..x2 of row `from` onto row `to`, clipped to the buffer.
void copyRowPart(const Buffer& b, int x1, int x2, int from, int to) {
    for (int x = x1; x <= x2; ++x) {
        long s = cellIndex(b, x, from), d = cellIndex(b, x, to);
        if (s >= 0 && s < b.size && d >= 0 && d < b.size) b.cells[d] = b.cells[s];
    }
}

}  // namespace

// Runs from the top so a row is read before it is overwritten. With y1 5, y2 10 and k 2, rows 7 to
// 10 land on 5 to 8; rows 9 and 10 keep their old cells for the caller to fill.
void scrollRectUp(int x1, int y1, int x2, int y2, int k) {
    if (k <= 0 || x1 > x2) return;
    Buffer b = buffer();
    for (int r = y1; r <= y2 - k; ++r) copyRowPart(b, x1, x2, r + k, r);
}

// The mirror case must run from the bottom for the same reason; the top k rows keep their old
// cells.
void scrollRectDown(int x1, int y1, int x2, int y2, int k) {
    if (k <= 0 || x1 > x2) return;
    Buffer b = buffer();
    for (int r = y2; r >= y1 + k; --r) copyRowPart(b, x1, x2, r - k, r);
}

void showCursor() { plat::setCursorShape(0x0607); }
void hideCursor() { plat::setCursorShape(0x2000); }

void getPalette(uint8_t buf[17]) { plat::getPalette(buf); }
void setPalette(const uint8_t buf[17]) { plat::setPalette(buf); }

void clearScreen() {
    static const char clear[] = "\x1b[2J\n";
    plat::writeOut(clear, sizeof clear - 1);
}

void beep() { plat::writeOut("\a", 1); }

}  // namespace screen
