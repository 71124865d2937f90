// Shared by the viewer and information screen tests: a recognisable screen to
// draw over, and shorthands for the keys the screens read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake.h"
#include "screen/screen.h"

namespace viewtest {

// Fills every cell with a character and attribute that depend on its place,
// makes it visible, and returns the cells.
inline std::vector<uint16_t> fillPattern(plat::FakePlatform& f) {
    for (size_t i = 0; i < f.screen.size(); ++i) {
        uint16_t ch = static_cast<uint16_t>('!' + i % 90);
        uint16_t attr = static_cast<uint16_t>(0x40 + i % 7);
        f.screen[i] = static_cast<uint16_t>(attr << 8 | ch);
    }
    f.refresh(0, f.screen.size());
    return f.screen;
}

constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kEsc = 0x011B, kEnter = 0x1C0D, kHome = 0x4700;
constexpr uint16_t kF11 = 0x8500;

// A text typed into a box followed by Enter.
inline void typeLine(plat::FakePlatform& f, const std::string& text) {
    f.pushText(text);
    f.pushKey(kEnter);
}

}  // namespace viewtest
