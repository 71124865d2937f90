// The disk information screen.
#pragma once

#include "disk/drive.h"

namespace info {

void showDiskInformation(const disk::DriveParams& dp);

}  // namespace info
