// The sector editor.
#pragma once

#include <cstdint>

#include "disk/drive.h"
#include "disk/fat.h"

namespace sector {

// Runs the editor on the drive from the given sector; the sector is updated
// in place to the last one shown.
void runSectorEditor(int drive, disk::DriveParams& dp, uint32_t& currentSector, disk::FatTable& fat);

}  // namespace sector
