/*
 * Points the inline forwarders at a backend.
 */
#include "platform/platform.h"

namespace plat {
// Must run before any forwarder, which dereferences current unchecked; it starts null.
void install(Backend* backend) { detail::current = backend; }
}  // namespace plat
