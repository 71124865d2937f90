// The two entry dialogs of the sector editor: the jump target (a sector or a
// cluster number) and the search pattern (text or hexadecimal bytes).
#pragma once

#include <cstdint>

#include "disk/drive.h"

namespace sector {

// Returned by askSectorNumber for a number no sector can have (the caller
// refuses it as above the last sector).
constexpr int64_t kNoSuchSector = 0x100000000LL;

// Design-area column and row of the box. hexadecimal: 0 decimal entry, 1
// hexadecimal entry. The sector number, or -1 when cancelled.
int64_t askSectorNumber(int column, int row, const char* message, int hexadecimal, const disk::DriveParams& dp);

// pattern holds limit + 1 bytes; length its byte count (in/out). 0 when
// confirmed (pattern and length replaced), -1 when cancelled (unchanged).
int askSearchPattern(int column, int row, int limit, uint8_t* pattern, int& length);

}  // namespace sector
