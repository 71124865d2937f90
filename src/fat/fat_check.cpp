// The cluster surface check.
#include "fat/fat_internal.h"
#include "screen/screen.h"

namespace fat {

void startCheck(FatEditorState&) { screen::beep(); }
void checkCursorCluster(FatEditorState&) {}
void continueCheck(FatEditorState& st) {
    st.activity = Activity::Plain;
    st.redrawAll = true;
}

}  // namespace fat
