// Rename, delete, undelete and wipe (not built yet: each beeps).
#include "directory/dir_internal.h"

#include "screen/screen.h"

namespace directory {

void renameRecord(DirEditor&) { screen::beep(); }
void deleteRecord(DirEditor&) { screen::beep(); }
void undeleteRecord(DirEditor&) { screen::beep(); }
void wipeRecord(DirEditor&) { screen::beep(); }

}  // namespace directory
