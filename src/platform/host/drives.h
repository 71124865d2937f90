// The host's drives: disk images and block devices mounted as drive letters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace hostdrives {

bool getDpb(int drive, uint8_t dpb[plat::kDpbSize]);
int readSectors(int drive, uint32_t first, uint16_t count, void* buffer);
int writeSectors(int drive, uint32_t first, uint16_t count, const void* buffer);
uint16_t sectorSize(int drive);
void diskReset();
// The drive DOS would call current: the first mounted drive (0 = A:).
int currentDrive();
// Closes and unlocks every image while a command runs, and opens them again.
void releaseAll();
bool reacquireAll();

}  // namespace hostdrives
