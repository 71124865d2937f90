// Placeholder until the disk information screen lands.
#include "info/info.h"

#include "screen/screen.h"

namespace info {
void showDiskInformation(const disk::DriveParams&) { screen::beep(); }
}  // namespace info
