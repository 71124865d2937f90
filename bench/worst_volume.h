// The largest FAT16 volume served (65,524 clusters), built in memory on the
// fake machine, whose one file WHOLE.BIN takes every cluster in the worst
// order for the walks: 2, highest, 3, highest - 1, ... (no link joins
// neighbours, every step turns). Mounted as the start-up mounts a drive.
#pragma once

#include <vector>

#include "../tests/support/testvolume.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "platform/fake.h"

namespace benchvol {

struct WorstVolume : disk::DriveSession {
    plat::FakeScope scope;
    fatfmt::Cluster last = 0;  // the file's last cluster

    explicit WorstVolume(const testvol::Geometry& g) {
        std::vector<uint8_t> img = testvol::makeVolume(g);
        const fatfmt::Cluster highest = g.clusters() + 1;
        std::vector<fatfmt::Cluster> order;
        for (uint32_t lo = 2, hi = highest; lo <= hi; ++lo, --hi) {
            order.push_back(lo);
            if (hi != lo) order.push_back(hi);
        }
        for (size_t i = 0; i + 1 < order.size(); ++i) testvol::setFat(img, g, order[i], order[i + 1]);
        testvol::setFat(img, g, order.back(), 0xFFFF);
        last = order.back();
        testvol::putRecord(img, testvol::rootSlot(g, 0), "WHOLE   BIN", 0x20, 2,
                           static_cast<uint32_t>(order.size()) * g.bytesPerSector);
        drive = scope.fake.addDrive(std::move(img));
        disk::getDriveParams(drive, dp);
        disk::sizeWorkAreas(*this);
        disk::allocateFat(dp, fat);
        disk::readFat(drive, dp, fat);
    }
};

}  // namespace benchvol
