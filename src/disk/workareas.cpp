#include "disk/directory.h"

namespace disk {

WorkAreas work;

bool allocateWorkAreas(const DriveParams& dp) {
    if (dp.bytesPerSector == 0) return false;
    const size_t sector = static_cast<size_t>(dp.bytesPerSector) + 1;
    work.sectorBuffer.assign(sector, 0);
    work.secondSectorBuffer.assign(sector, 0);
    work.clusterBuffer.assign(clusterBytes(dp), 0);
    return true;
}

}  // namespace disk
