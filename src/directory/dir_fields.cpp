// Field edits: attributes, stamps, file/directory turn, size, first cluster
// and long name (not built yet: each beeps).
#include "directory/dir_internal.h"

#include "screen/screen.h"

namespace directory {

bool attributeDialog(int, int, const char*, uint8_t&) { return false; }
bool dateTimeDialog(int, int, const char*, uint16_t&, uint16_t&, DateTimeMode) { return false; }
void editAttributes(DirEditor&) { screen::beep(); }
void editTime(DirEditor&) { screen::beep(); }
void editLongName(DirEditor&) { screen::beep(); }
void turnFileDirectory(DirEditor&) { screen::beep(); }
void editSize(DirEditor&) { screen::beep(); }
void editFirstCluster(DirEditor&) { screen::beep(); }
void editCreationTime(DirEditor&) { screen::beep(); }
void editAccessDate(DirEditor&) { screen::beep(); }

}  // namespace directory
