// Placeholder until the loader lands.
#include "platform/host/loader.h"

namespace hostloader {
uint8_t* parentArea(size_t* size) {
    if (size) *size = 0;
    return nullptr;
}
int runInterpreter(const char*) { return -1; }
}  // namespace hostloader
