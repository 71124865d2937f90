#include "disk/drive.h"

#include "platform/platform.h"

namespace disk {

namespace {
uint16_t word(const uint8_t* p) { return fatfmt::le16(p); }
uint32_t dword(const uint8_t* p) { return fatfmt::le32(p); }
}  // namespace

uint16_t dosMajorVersion() { return static_cast<uint16_t>(plat::dosMajorVersion()); }

void flushDiskBuffers() { plat::diskReset(); }

int getDriveParams(int drive, DriveParams& dp) {
    uint8_t block[plat::kDpbSize] = {};
    if (drive < 0 || !plat::getDpb(drive, block)) return 0;
    const uint8_t* p = block;
    DriveParams out;
    out.driveNumber = p[0x00];
    out.unitNumber = p[0x01];
    out.bytesPerSector = word(p + 0x02);
    out.highestSectorInCluster = p[0x04];
    out.clusterShift = p[0x05];
    out.reservedSectors = word(p + 0x06);
    out.fatCount = p[0x08];
    out.rootEntries = word(p + 0x09);
    out.firstDataSector = word(p + 0x0B);
    out.highestCluster = word(p + 0x0D);
    // DOS 4 widened the sectors-per-FAT count to a word; every later field
    // sits one byte further on.
    if (dosMajorVersion() > 3) {
        out.sectorsPerFat = word(p + 0x0F);
        p += 1;
    } else {
        out.sectorsPerFat = p[0x0F];
    }
    out.firstDirSector = word(p + 0x10);
    out.driverHeader = dword(p + 0x12);
    out.mediaDescriptor = p[0x16];
    out.accessFlag = p[0x17];
    out.nextParams = dword(p + 0x18);
    out.lastAccessCluster = word(p + 0x1C);
    dp = out;
    return 1;
}

}  // namespace disk
