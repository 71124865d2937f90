/*
 * Fetches a drive's raw parameter block through the platform layer and decodes it into
 * DriveParams.
 */
#include "disk/drive.h"

#include "platform/platform.h"

namespace disk {

uint16_t dosMajorVersion() { return static_cast<uint16_t>(plat::dosMajorVersion()); }

void flushDiskBuffers() { plat::diskReset(); }

int getDriveParams(int drive, DriveParams& dp) {
    uint8_t block[plat::kDpbSize] = {};
    // The short circuit keeps negative drive numbers from reaching getDpb.
    if (drive < 0 || !plat::getDpb(drive, block)) return 0;
    static_cast<plat::DpbFields&>(dp) = plat::decodeDpb(block, dosMajorVersion());
    return 1;
}

}  // namespace disk
