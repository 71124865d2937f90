// Placeholder until the loader link lands: no loader, commands do not run.
#include "shell/loader.h"

namespace shell {
uint8_t* findLoader() { return nullptr; }
bool isFreshStart() { return true; }
void saveReturnState(uint8_t, uint8_t, uint16_t, uint16_t, uint16_t, const char*) {}
bool loadReturnState(uint8_t&, uint8_t&, uint16_t&, uint16_t&, uint16_t&, char*) { return false; }
bool loaderPath(char*) { return false; }
void runCommand(const char*) {}
}  // namespace shell
