/*
 * Allocates a drive session's sector and cluster buffers from the sizes in its parameters, and
 * compares the session's FAT table with one freshly read from the disk.
 */
#include "disk/session.h"

namespace disk {

bool sizeWorkAreas(DriveSession& session) {
    WorkAreas& w = session.work;
    const DriveParams& dp = session.dp;
    if (dp.bytesPerSector == 0) return false;
    const size_t sector = static_cast<size_t>(dp.bytesPerSector) + 1;
    if (w.sectorBuffer.allocate(sector) && w.secondSectorBuffer.allocate(sector) &&
        w.clusterBuffer.allocate(clusterBytes(dp)))
        return true;
    // One failed allocation resets the whole set, so callers never find it half sized.
    w = WorkAreas{};
    return false;
}

}  // namespace disk

namespace disk {

int fatDiffersFromDisk(const DriveSession& session) {
    FatTable onDisk;
    allocateFat(session.dp, onDisk);
    if (readFat(session.drive, session.dp, onDisk) == fatUnreadable) return -1;
    return onDisk.entry == session.fat.entry ? 0 : 1;
}

}  // namespace disk
