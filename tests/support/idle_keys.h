// The end of a key script for screens that wait for keys by polling (their
// key bars follow the Shift key): once the script is used up, a long run of
// empty polls counts as waiting for a key.
#pragma once

#include "platform/fake.h"

namespace idlekeys {

inline long emptyPolls = 0;

// For FakePlatform::onEmpty; reset() before each run.
inline bool endWhenIdle(plat::FakePlatform&) {
    if (++emptyPolls > 20000) throw plat::FakeKeysExhausted{};
    return false;
}

inline void reset() { emptyPolls = 0; }

}  // namespace idlekeys
