#include "screen/frame.h"

#include <cstdio>
#include <cstring>

#include "screen/screen.h"

namespace screen {

void drawMainFrame() {
    int ox = originX, oy = originY;
    // The key bar takes row usableRows - 1, so with 24 usable rows the frame ends on row 22 and
    // the bar is on row 23.
    int bottom = usableRows - 2;
    auto cell = [&](int x, int y, uint8_t ch) { fillCells(ox + x, oy + y, ch, colFrame, 1); };
    auto line = [&](int x, int y, int n) { fillCells(ox + x, oy + y, frameHorizontal, colFrame, n); };

    cell(0, 0, frameTopLeft);
    line(1, 0, 78);
    cell(79, 0, frameTopRight);
    for (int y = 1; y <= 2; ++y) {
        cell(0, y, frameVertical);
        cell(79, y, frameVertical);
    }
    cell(0, 3, frameLeftJunction);
    line(1, 3, 52);
    cell(53, 3, frameTopJunction);
    line(54, 3, 25);
    cell(79, 3, frameRightJunction);
    for (int y = 4; y <= bottom - 1; ++y) {
        cell(0, y, frameVertical);
        cell(53, y, frameVertical);
        cell(79, y, frameVertical);
    }
    cell(0, bottom, frameBottomLeft);
    line(1, bottom, 52);
    cell(53, bottom, frameBottomJunction);
    line(54, bottom, 25);
    cell(79, bottom, frameBottomRight);

    putText(ox + 2, oy + 1, "Drive : ", colCaption);
    putText(ox + 2, oy + 2, "Path : ", colCaption);
    putText(ox + 50, oy + 2, "Total : ", colCaption);
    putText(ox + 65, oy + 2, "Free : ", colCaption);
}

namespace {

void kilobyteField(int x, int y, uint32_t bytes) {
    char text[16];
    formatSpace(bytes, text);
    putText(x, y, "       ", colNormal);
    putText(x, y, text, colNormal);
}

}  // namespace

void formatSpace(uint32_t bytes, char out[16]) {
    const unsigned long k = bytes / 1000, m = bytes / 1000000, g = bytes / 1000000000;
    if (k < 1000000) std::snprintf(out, 16, "%luK", k);
    else if (m < 1000000) std::snprintf(out, 16, "%luM", m);
    else std::snprintf(out, 16, "%luG", g);
}

void drawSpaceFields(uint32_t totalBytes, uint32_t freeBytes) {
    kilobyteField(originX + 58, originY + 2, totalBytes);
    kilobyteField(originX + 72, originY + 2, freeBytes);
    refreshRows(originY + 2, originY + 2);
}

void drawDrivePanel(int drive, const char* path, uint32_t totalBytes, uint32_t freeBytes) {
    int ox = originX, oy = originY;
    fillCells(ox + 10, oy + 1, static_cast<uint8_t>('A' + drive), colNormal, 1);
    char shown[41] = {};
    if (path) {
        size_t n = std::strlen(path);
        // 40 characters from column 9 end at column 48, short of the Total caption at 50.
        if (n > 40) n = 40;
        std::memcpy(shown, path, n);
    }
    putText(ox + 9, oy + 2, shown, colNormal);
    kilobyteField(ox + 58, oy + 2, totalBytes);
    kilobyteField(ox + 72, oy + 2, freeBytes);
}

}  // namespace screen
