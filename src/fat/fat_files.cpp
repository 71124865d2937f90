// Chain copy into a file, chain deletion and clearing the FAT.
#include "fat/fat_internal.h"
#include "screen/screen.h"

namespace fat {

void copyChainToFile(FatEditorState&) { screen::beep(); }
void deleteChain(FatEditorState&) { screen::beep(); }
void clearFat(FatEditorState&) { screen::beep(); }

}  // namespace fat
