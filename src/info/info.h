// The disk information screen.
#pragma once

#include "disk/drive.h"
#include "disk/session.h"

namespace info {

// Shows the session drive's parameter block until a key; borrows nothing.
void showDiskInformation(const disk::DriveSession& session);
// The same screen for a parameter record alone.
void showDiskInformation(const disk::DriveParams& dp);

}  // namespace info
