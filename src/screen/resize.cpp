#include "screen/resize.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "screen/screen.h"

namespace screen {

unsigned long resizeCount = 0;

namespace {

RedrawOnResize* topLayer = nullptr;

bool tooSmall() { return geometry.columns < kMinColumns || geometry.rows < kMinRows; }

// The whole screen blank in the program's colours and the one line in its
// middle.
void drawSizeLine() {
    fillCells(0, 0, ' ', colNormal, static_cast<int>(geometry.columns) * geometry.rows);
    char text[96];
    sizeNeededText(text, sizeof text, geometry.columns, geometry.rows);
    int n = static_cast<int>(std::strlen(text));
    if (n > geometry.columns) n = geometry.columns, text[n] = 0;
    putText((geometry.columns - n) / 2, geometry.rows / 2, text, colNormal);
    refreshRows(0, geometry.rows - 1);
}

void applyNewSize() {
    ++resizeCount;
    readScreenGeometry(geometry);
    placeDesignArea();
}

// The size line until the window is large enough; every key meanwhile is
// dropped.
void waitWhileTooSmall() {
    while (tooSmall()) {
        drawSizeLine();
        for (;;) {
            const uint16_t key = plat::readKey();
            if (key == plat::kResizeWord) break;
            plat::dropRestOfKeystroke();
        }
        if (plat::takeResize()) applyNewSize();
    }
}

}  // namespace

RedrawOnResize::RedrawOnResize(std::function<void()> draw) : draw_(std::move(draw)), below_(topLayer) {
    topLayer = this;
}

RedrawOnResize::~RedrawOnResize() {
    // Layers end in the order they began; one that does not is taken out
    // wherever it stands.
    for (RedrawOnResize** p = &topLayer; *p; p = &(*p)->below_) {
        if (*p == this) {
            *p = below_;
            break;
        }
    }
}

void placeDesignArea() {
    if (geometry.columns <= 100) {
        originX = 0;
        layoutWidth = static_cast<int16_t>(geometry.columns);
    } else {
        originX = static_cast<int16_t>((geometry.columns - 100) / 2);
        layoutWidth = 100;
    }
    originY = 0;
    usableRows = static_cast<int16_t>(geometry.rows - 1);
}

void sizeNeededText(char* out, unsigned size, int columns, int rows) {
    std::snprintf(out, size, "torv needs a terminal of at least %dx%d; this one is %dx%d", kMinColumns, kMinRows,
                  columns, rows);
}

void redrawAllLayers() {
    RedrawOnResize* layers[64];
    int n = 0;
    for (RedrawOnResize* l = topLayer; l && n < 64; l = l->below_) layers[n++] = l;
    holdRefreshes(true);
    fillCells(0, 0, ' ', 0x07, static_cast<int>(geometry.columns) * geometry.rows);
    for (int i = n - 1; i >= 0; --i) {
        if (layers[i]->draw_) layers[i]->draw_();
    }
    holdRefreshes(false);
    refreshRows(0, geometry.rows - 1);
}

bool takeResize() {
    if (!plat::takeResize()) return false;
    applyNewSize();
    // With no screen up (a command's output waits for its key) the screen
    // is left as it is; the first screen drawn takes the new size.
    if (!topLayer) return true;
    waitWhileTooSmall();
    redrawAllLayers();
    return true;
}

void waitUntilLargeEnough() { waitWhileTooSmall(); }

}  // namespace screen
