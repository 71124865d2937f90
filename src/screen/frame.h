// The main screen frame and the drive summary panel.
#pragma once

#include <cstdint>

namespace screen {

void drawMainFrame();
void drawDrivePanel(int drive, const char* path, uint32_t totalBytes, uint32_t freeBytes);
// The summary's Total and Free fields alone, refreshed: the screens call it
// whenever the free space may have changed.
void drawSpaceFields(uint32_t totalBytes, uint32_t freeBytes);
// A space field's text: bytes div 1000 and 'K'; from 1,000,000 K on bytes div
// 1,000,000 and 'M', and in G where the M form would not fit, so that it
// always fits the field's seven cells.
void formatSpace(uint32_t bytes, char out[16]);

}  // namespace screen
