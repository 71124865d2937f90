// The fake machine's screen and keyboard with the host's drives behind it,
// for the tests and benchmarks that run the editors over real image files.
#pragma once

#include "platform/fake.h"
#include "platform/host/drives.h"

namespace hostdrives {

class FakeMachineOverDrives : public plat::FakePlatform {
public:
    bool getDpb(int drive, uint8_t dpb[plat::kDpbSize]) override { return hostdrives::getDpb(drive, dpb); }
    int readSectors(int drive, uint32_t first, uint16_t count, void* buffer) override {
        return hostdrives::readSectors(drive, first, count, buffer);
    }
    int writeSectors(int drive, uint32_t first, uint16_t count, const void* buffer) override {
        return hostdrives::writeSectors(drive, first, count, buffer);
    }
    uint16_t sectorSize(int drive) override { return hostdrives::sectorSize(drive); }
    bool scanSectors(int drive, uint32_t first, uint16_t count, plat::SectorScan scan, void* context,
                     int* result) override {
        ++scansAsked;
        return hostdrives::scanSectors(drive, first, count, scan, context, result);
    }
    long scansAsked = 0;
};

}  // namespace hostdrives
