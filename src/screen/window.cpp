/*
 * Copies screen rectangles out of the shadow buffer and back, and paints a framed box 32 columns
 * wide. saveRect stores the four corners ahead of the cells, so restoreRect needs only the buffer.
 * The caller owns that buffer and sizes it with savedRectSize for the same corners.
 */
#include "screen/window.h"

#include <cstring>

#include "screen/screen.h"

namespace screen {

namespace {

// Stores the low byte first; -1 becomes FF FF, which getCorner sign-extends back to -1.
void putCorner(uint8_t* p, int v) {
    auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}

int getCorner(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }

}  // namespace

size_t savedRectSize(int x1, int y1, int x2, int y2) {
    if (x1 > x2 || y1 > y2) return 8;
    // Corners are inclusive: columns 0-31 and rows 0-4 give 8 + 32 * 5 * 2 = 328 bytes.
    return 8 + static_cast<size_t>(x2 - x1 + 1) * static_cast<size_t>(y2 - y1 + 1) * 2;
}

void saveRect(int x1, int y1, int x2, int y2, uint8_t* buf) {
    if (!buf || x1 > x2 || y1 > y2) return;
    putCorner(buf, x1);
    putCorner(buf + 2, y1);
    putCorner(buf + 4, x2);
    putCorner(buf + 6, y2);
    int w = x2 - x1 + 1;
    uint8_t* p = buf + 8;
    for (int y = y1; y <= y2; ++y, p += 2 * w) copyCellsOut(x1, y, w, p);
}

void restoreRect(const uint8_t* buf) {
    if (!buf) return;
    int x1 = getCorner(buf), y1 = getCorner(buf + 2), x2 = getCorner(buf + 4), y2 = getCorner(buf + 6);
    if (x1 > x2 || y1 > y2) return;
    int w = x2 - x1 + 1;
    const uint8_t* p = buf + 8;
    for (int y = y1; y <= y2; ++y, p += 2 * w) copyCellsIn(x1, y, w, p);
}

void drawBoxFrame(int x, int y, int h, uint8_t frameColour) {
    int ax = x + originX, ay = y + originY;
    for (int r = 0; r < h; ++r) {
        int row = ay + r;
        fillCells(ax - 1, row, ' ', colNormal, 1);
        if (r == 0 || r == h - 1) {
            bool top = r == 0;
            fillCells(ax, row, top ? frameTopLeft : frameBottomLeft, frameColour, 1);
            fillCells(ax + 1, row, frameHorizontal, frameColour, 30);
            fillCells(ax + 31, row, top ? frameTopRight : frameBottomRight, frameColour, 1);
        } else {
            fillCells(ax, row, frameVertical, frameColour, 1);
            fillCells(ax + 1, row, ' ', colBoxText, 30);
            fillCells(ax + 31, row, frameVertical, frameColour, 1);
        }
    }
    // The shadow is shifted one cell right and down, so it starts at the second row and ends one
    // row below the box.
    for (int r = 1; r <= h; ++r) setAttrRun(ax + 32, ay + r, colShadow, 1);
    setAttrRun(ax + 1, ay + h, colShadow, 32);
}

}  // namespace screen
