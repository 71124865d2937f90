#include "platform/platform.h"

namespace plat {
namespace {
Backend* current = nullptr;
}
void install(Backend* backend) { current = backend; }
Backend* installed() { return current; }
}  // namespace plat
