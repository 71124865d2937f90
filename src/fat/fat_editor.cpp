// The FAT editor is not built yet: its menu item beeps.
#include "fat/fat_editor.h"

#include "screen/screen.h"

namespace fat {
void runFatEditor(int, disk::DriveParams&, disk::FatTable&, uint16_t) { screen::beep(); }
}  // namespace fat
