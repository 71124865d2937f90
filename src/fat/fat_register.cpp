// Chain registration (a root entry for a chain) and the owner lookup.
#include "fat/fat_internal.h"
#include "screen/screen.h"

namespace fat {

void findChainOwner(FatEditorState&) { screen::beep(); }
void makeRootEntry(FatEditorState&) { screen::beep(); }

}  // namespace fat
