// The FAT editor is not built yet: its menu item beeps.
#include "fat/fat_editor.h"

#include "screen/screen.h"

namespace fat {
void runFatEditor(disk::DriveSession&, uint16_t) { screen::beep(); }
}  // namespace fat
