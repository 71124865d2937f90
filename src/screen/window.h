// Saved screen rectangles and the framed box with margin and drop shadow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace screen {

// Size of a SavedRect buffer for the rectangle (8 bytes of corners and the cells).
size_t savedRectSize(int x1, int y1, int x2, int y2);
void saveRect(int x1, int y1, int x2, int y2, uint8_t* buf);
void restoreRect(const uint8_t* buf);
// Design-area coordinates; h >= 3.
void drawBoxFrame(int x, int y, int h, uint8_t frameColour);

}  // namespace screen
