// Placeholder until the sector editor lands.
#include "sector/sector_editor.h"

#include "screen/screen.h"

namespace sector {
void runSectorEditor(int, disk::DriveParams&, uint32_t&, disk::FatTable&) { screen::beep(); }
}  // namespace sector
