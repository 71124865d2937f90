// Copy and clean (not built yet: each beeps).
#include "directory/dir_internal.h"

#include "screen/screen.h"

namespace directory {

void copyRecord(DirEditor&) { screen::beep(); }
void cleanCommand(DirEditor&) { screen::beep(); }
int cleanDirectory(disk::DirectoryImage&, int lastSlot) { return lastSlot; }

}  // namespace directory
