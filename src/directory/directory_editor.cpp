// The directory editor is not built yet: its menu item beeps.
#include "directory/directory_editor.h"

#include "screen/screen.h"

namespace directory {
void runDirectoryEditor(int, disk::DriveParams&, char*, disk::FatTable&, uint16_t&, uint16_t& clusterLink) {
    clusterLink = 0;
    screen::beep();
}
}  // namespace directory
