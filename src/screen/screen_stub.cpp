// Placeholder for beep until the screen primitives land (the stubs of other
// modules call it).
#include "screen/screen.h"

#include "platform/platform.h"

namespace screen {
void beep() { plat::writeOut("\a", 1); }
}  // namespace screen
