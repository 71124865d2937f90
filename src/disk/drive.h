// Drive parameters: the program's copy of the drive parameter block, the FAT
// width that follows from it, the derived numbers and the work areas.
#pragma once

#include <cstdint>

#include "format/fatfmt.h"
#include "platform/dpb.h"

namespace disk {

using fatfmt::Cluster;
using fatfmt::FatWidth;

// The program's copy of the drive's parameter block, field by field.
// namedFatWidth is not part of the block: it is the width the boot sector
// names (12, 16 or 0), read by getDriveParams only at the one cluster count
// where it decides (fatfmt::isFat16).
struct DriveParams : plat::DpbFields {
    uint8_t namedFatWidth = 0;
};

// The FAT width of the drive and its end and bad marks.
using FatKind = fatfmt::FatKind;
inline FatKind fatKind(const DriveParams& dp) { return fatfmt::fatKind(dp.highestCluster, dp.namedFatWidth); }

uint16_t dosMajorVersion();
void flushDiskBuffers();
// 1 on success, 0 when the drive is invalid (the record is then unchanged).
int getDriveParams(int drive, DriveParams& dp);
// For a drive getDriveParams refuses: why its boot sector is refused, when
// the reason is one to tell (a sector size or a cluster size not served).
fatfmt::BootRefusal bootSectorRefusal(int drive);

inline uint16_t sectorsPerCluster(const DriveParams& dp) { return static_cast<uint16_t>(dp.highestSectorInCluster + 1); }
inline uint32_t clusterBytes(const DriveParams& dp) { return static_cast<uint32_t>(dp.bytesPerSector) * sectorsPerCluster(dp); }
inline uint32_t clusterFirstSector(const DriveParams& dp, Cluster n) {
    return static_cast<uint32_t>(n - 2) * sectorsPerCluster(dp) + dp.firstDataSector;
}
// Defined for s >= firstDataSector.
inline Cluster sectorCluster(const DriveParams& dp, uint32_t s) {
    return static_cast<Cluster>((s - dp.firstDataSector) / sectorsPerCluster(dp) + 2);
}
inline uint32_t lastSector(const DriveParams& dp) {
    return static_cast<uint32_t>(dp.highestCluster - 2) * sectorsPerCluster(dp) + dp.firstDataSector +
           dp.highestSectorInCluster;
}

}  // namespace disk
