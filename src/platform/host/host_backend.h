// The host machine: terminal screen and keyboard, console streams, palette
// and environment; drives, loader and files are delegated to their modules.
#pragma once

#include "platform/platform.h"

namespace hostterm {

// The one host backend (created on first use).
plat::Backend& backend();
// Gives the terminal back (normal screen, cursor shown, keyboard protocol
// popped, cooked mode) before a command runs, and takes it again afterwards.
void suspend();
void resume();
// Restores the terminal as it was found; safe to call on every exit path.
void restoreTerminal();

}  // namespace hostterm
