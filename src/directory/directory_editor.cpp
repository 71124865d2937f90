// The directory editor is not built yet: its menu item beeps.
#include "directory/directory_editor.h"

#include "screen/screen.h"

namespace directory {
void runDirectoryEditor(disk::DriveSession&, disk::DirectoryPosition& position) {
    position.link = 0;
    screen::beep();
}
}  // namespace directory
