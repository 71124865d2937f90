// Placeholder until the terminal layer lands.
#include "platform/host/host_backend.h"

namespace hostterm {
plat::Backend& backend() { return *plat::installed(); }
void suspend() {}
void resume() {}
void restoreTerminal() {}
}  // namespace hostterm
