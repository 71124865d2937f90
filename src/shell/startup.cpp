// Placeholder until the start-up and main menu land.
#include "shell/startup.h"

namespace shell {
int torvMain(int, char**) { return 0; }
}  // namespace shell
