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

// The fields of a drive parameter block.
struct DpbFields {
    uint8_t driveNumber = 0;
    uint8_t unitNumber = 0;
    uint16_t bytesPerSector = 0;
    uint8_t highestSectorInCluster = 0;
    uint8_t clusterShift = 0;
    uint16_t reservedSectors = 0;
    uint8_t fatCount = 0;
    uint16_t rootEntries = 0;
    uint16_t firstDataSector = 0;
    uint16_t highestCluster = 0;
    uint16_t sectorsPerFat = 0;
    uint16_t firstDirSector = 0;
    uint32_t driverHeader = 0;
    uint8_t mediaDescriptor = 0;
    uint8_t accessFlag = 0;
    uint32_t nextParams = 0;
    uint16_t lastAccessCluster = 0;
};
// Reads a block in the layout of DOS version dosMajor: DOS 4 widened the
// sectors-per-FAT count to a word, and every later field sits one byte on.
DpbFields decodeDpb(const uint8_t dpb[kDpbSize], int dosMajor);

}  // namespace plat
