// The drive parameter block DOS builds for a FAT volume, made from the
// volume's boot sector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace plat {

// Builds a DOS 4+ drive parameter block from a FAT12/FAT16 boot sector the
// way DOS does.
// Returns false when the volume is not one DOS (and this program) can serve.
bool dpbFromBootSector(const uint8_t* boot, size_t size, int driveNumber, uint8_t dpb[kDpbSize]);
// Converts a DOS 4+ block to the DOS 2/3 layout (sectors per FAT as one byte).
void dpbToDos3Layout(const uint8_t dos4[kDpbSize], uint8_t dos3[kDpbSize]);

}  // namespace plat
