#include "disk/drive.h"

#include <vector>

#include "platform/platform.h"

namespace disk {

uint16_t dosMajorVersion() { return static_cast<uint16_t>(plat::dosMajorVersion()); }

void flushDiskBuffers() { plat::diskReset(); }

int getDriveParams(int drive, DriveParams& dp) {
    uint8_t block[plat::kDpbSize] = {};
    if (drive < 0 || !plat::getDpb(drive, block)) return 0;
    static_cast<plat::DpbFields&>(dp) = plat::decodeDpb(block, dosMajorVersion());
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
