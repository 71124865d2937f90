// The cluster dump panel and the hand-off to the sector editor.
#include "fat/fat_internal.h"
#include "screen/screen.h"

namespace fat {

void toggleDump(FatEditorState&) { screen::beep(); }
void scrollDump(FatEditorState&, int) {}
void toggleDumpTextMode(FatEditorState&) {}
void updateDump(FatEditorState&) {}
void drawDumpFrame(const FatEditorState&) {}
void restoreDumpFrame(const FatEditorState&) {}
void openSectorEditor(FatEditorState&) { screen::beep(); }

}  // namespace fat
