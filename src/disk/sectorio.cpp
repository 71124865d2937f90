#include "disk/sectorio.h"

#include "platform/platform.h"

namespace disk {

int16_t absoluteDiskIo(uint8_t command, int drive, uint32_t firstSector, uint16_t count, void* buffer) {
    if (command != diskRead && command != diskWrite) return -1;
    // Before DOS 4 the absolute disk services take a 16-bit sector number;
    // no drive there has more sectors.
    if (plat::dosMajorVersion() < 4) firstSector &= 0xFFFF;
    int result = command == diskRead ? plat::readSectors(drive, firstSector, count, buffer)
                                     : plat::writeSectors(drive, firstSector, count, buffer);
    return result == 0 ? 0 : -1;
}

int16_t readFromMedium(int drive, uint32_t firstSector, uint16_t count, void* buffer) {
    if (plat::dosMajorVersion() < 4) firstSector &= 0xFFFF;
    return plat::readSectorsFromMedium(drive, firstSector, count, buffer) == 0 ? 0 : -1;
}

int16_t verifyOnMedium(int drive, uint32_t firstSector, uint16_t count) {
    return readFromMedium(drive, firstSector, count, nullptr);
}

bool scanSectorsInPlace(int drive, uint32_t firstSector, uint16_t count, plat::SectorScan scan, void* context,
                        int* result) {
    // Before DOS 4 only reads keep to the 16-bit sector numbers.
    if (plat::dosMajorVersion() < 4) return false;
    return plat::scanSectors(drive, firstSector, count, scan, context, result);
}

}  // namespace disk
