// The FAT editor (not built yet).
#pragma once

#include <cstdint>

#include "disk/drive.h"
#include "disk/fat.h"

namespace fat {

void runFatEditor(int drive, disk::DriveParams& dp, disk::FatTable& fat, uint16_t startCluster);

}  // namespace fat
