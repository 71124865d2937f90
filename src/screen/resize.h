// Following the window's size. A change of the screen's size reaches the
// program through the key reader: a read or a poll that finds one takes the
// design area's placement again (originX, originY, layoutWidth, usableRows)
// and has every screen now up draw itself again, bottom first, before it goes
// on waiting. A screen says how it draws itself with a RedrawOnResize that
// lives while it is up; a box reopens itself the same way over what is
// beneath it. Below 80x25 one centred line names the size needed and the
// size found, and keys are dropped, until the window is large enough again.
#pragma once

#include <functional>

namespace screen {

// The smallest screen the layouts fit.
constexpr int kMinColumns = 80;
constexpr int kMinRows = 25;

class RedrawOnResize {
public:
    explicit RedrawOnResize(std::function<void()> draw);
    ~RedrawOnResize();
    RedrawOnResize(const RedrawOnResize&) = delete;
    RedrawOnResize& operator=(const RedrawOnResize&) = delete;

private:
    friend void redrawAllLayers();
    std::function<void()> draw_;
    RedrawOnResize* below_;
};

// Changes of size taken so far (a drawing that keeps the shadow buffer's
// address compares this count with the one it saw).
extern unsigned long resizeCount;

// Places the design area on the screen the geometry describes (columns up
// to 100 from column 0, a wider screen centred on 100 columns).
void placeDesignArea();
// "torv needs a terminal of at least 80x25; this one is CxR".
void sizeNeededText(char* out, unsigned size, int columns, int rows);
// Takes a waiting size change, when there is one: true when it did (the
// screens are drawn again at the new size).
bool takeResize();
// Draws every layer again, bottom first, and shows the whole screen.
void redrawAllLayers();
// Before the first screen is drawn: while the screen (as a change of size
// taken with no screen up left it) is below 80x25, the size line, and keys
// are dropped.
void waitUntilLargeEnough();

}  // namespace screen
