// Placeholder until the help viewer lands.
#include "viewers/help.h"

#include "screen/screen.h"

namespace viewers {
void showHelp(const char*) { screen::beep(); }
}  // namespace viewers
