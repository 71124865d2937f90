// Placeholder until the pager lands.
#include "viewers/pager.h"

#include "screen/screen.h"

namespace viewers {
void runPager() { screen::beep(); }
}  // namespace viewers
