// BIOS key words as the fake keyboard takes them (scan code high, character
// low) and the shift bits that go with them, for the screens' tests.
#pragma once

#include <cstdint>

namespace bioskey {
constexpr uint16_t up = 0x4800, down = 0x5000, left = 0x4B00, right = 0x4D00;
constexpr uint16_t pgUp = 0x4900, pgDn = 0x5100, ins = 0x5200, del = 0x5300, home = 0x4700, end = 0x4F00;
constexpr uint16_t esc = 0x011B, enter = 0x1C0D, bs = 0x0E08;
constexpr uint16_t ctrlUp = 0x8D00, ctrlDown = 0x9100, ctrlLeft = 0x7300, ctrlRight = 0x7400;
constexpr uint16_t altUp = 0x9800, altDown = 0xA000, altLeft = 0x9B00, altRight = 0x9D00;
// F1..F12 with no shift, Shift and Ctrl (F11 and F12 have scan codes of
// their own after 0x84).
constexpr uint16_t f(int n) { return static_cast<uint16_t>((n <= 10 ? 0x3A + n : 0x85 + n - 11) << 8); }
constexpr uint16_t shiftF(int n) { return static_cast<uint16_t>((n <= 10 ? 0x53 + n : 0x87 + n - 11) << 8); }
constexpr uint16_t ctrlF(int n) { return static_cast<uint16_t>((n <= 10 ? 0x5D + n : 0x89 + n - 11) << 8); }
constexpr uint8_t shift = 1, ctrl = 4, alt = 8;
}  // namespace bioskey
