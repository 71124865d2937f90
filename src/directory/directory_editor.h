// The directory editor (not built yet).
#pragma once

#include <cstdint>

#include "disk/drive.h"
#include "disk/fat.h"

namespace directory {

void runDirectoryEditor(int drive, disk::DriveParams& dp, char* currentPath, disk::FatTable& fat,
                        uint16_t& dirCluster, uint16_t& clusterLink);

}  // namespace directory
