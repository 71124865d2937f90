// The main screen frame and the drive summary panel.
#pragma once

#include <cstdint>

namespace screen {

void drawMainFrame();
void drawDrivePanel(int drive, const char* path, uint32_t totalBytes, uint32_t freeBytes);

}  // namespace screen
