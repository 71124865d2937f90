#include "disk/drive.h"

#include <vector>

#include "platform/aligned.h"
#include "platform/platform.h"

namespace disk {

uint16_t dosMajorVersion() { return static_cast<uint16_t>(plat::dosMajorVersion()); }

void flushDiskBuffers() { plat::diskReset(); }

namespace {
// The width named by the boot sector, read only where it decides; an
// unreadable boot sector names none.
int namedFatWidth(int drive, const DriveParams& dp) {
    if (dp.highestCluster != fatfmt::kDisputedHighestCluster || dp.bytesPerSector == 0) return 0;
    plat::AlignedBuffer boot;
    if (!boot.allocate(dp.bytesPerSector) || plat::readSectors(drive, 0, 1, boot.data()) != 0) return 0;
    return fatfmt::namedFatWidth(boot.data(), dp.bytesPerSector);
}
}  // namespace

int getDriveParams(int drive, DriveParams& dp) {
    uint8_t block[plat::kDpbSize] = {};
    if (drive < 0 || !plat::getDpb(drive, block)) return 0;
    static_cast<plat::DpbFields&>(dp) = plat::decodeDpb(block, dosMajorVersion());
    dp.namedFatWidth = static_cast<uint8_t>(namedFatWidth(drive, dp));
    return 1;
}

fatfmt::BootRefusal bootSectorRefusal(int drive) {
    const uint16_t size = drive < 0 ? 0 : plat::sectorSize(drive);
    if (size == 0) return fatfmt::BootRefusal::other;
    // A boot sector is 512 bytes, whatever sectors the drive has.
    const uint16_t count = size < 512 ? static_cast<uint16_t>((512 + size - 1) / size) : 1;
    std::vector<uint8_t> sector(static_cast<size_t>(count) * size, 0);
    if (plat::readSectors(drive, 0, count, sector.data()) != 0) return fatfmt::BootRefusal::other;
    return fatfmt::bootSectorRefusal(sector.data(), sector.size());
}

}  // namespace disk
