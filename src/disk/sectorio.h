// Absolute sector input and output.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace disk {

constexpr uint8_t diskRead = 0x25;   // '%'
constexpr uint8_t diskWrite = 0x26;  // '&'

// 0 on success, -1 on failure or an unknown command byte.
int16_t absoluteDiskIo(uint8_t command, int drive, uint32_t firstSector, uint16_t count, void* buffer);
// A read as absoluteDiskIo's, from the medium itself rather than any cache
// (the surface check's). 0 on success, -1 on failure.
int16_t readFromMedium(int drive, uint32_t firstSector, uint16_t count, void* buffer);
// The same read, its bytes dropped: 0 when every sector could be read.
int16_t verifyOnMedium(int drive, uint32_t firstSector, uint16_t count);

// Runs scan over count sectors from firstSector where the drive shows them in
// place, without a read (plat::scanSectors), its answer in *result; false
// when it cannot, and the sectors are then read with absoluteDiskIo.
bool scanSectorsInPlace(int drive, uint32_t firstSector, uint16_t count, plat::SectorScan scan, void* context,
                        int* result);

}  // namespace disk
