// The cluster dump panel's own state (shown below the grid while Dump is on).
#pragma once

#include <cstdint>

namespace fat {

struct DumpPanel {
    bool shown = false;     // dumpShown: cleared at every editor start
    uint32_t sector = 0;    // dumpSector: the sector whose bytes are shown, 0 = none
    uint16_t scroll = 0;    // dumpScroll: first 16-byte line shown
    uint8_t textMode = 1;   // dumpTextMode: 1 Shift-JIS text, 0 ASCII
    uint16_t top = 0;       // dumpTop: screen row of the first dump line
    uint16_t rows = 0;      // dumpRows: number of dump lines
    // False once another transfer has used sectorBuffer since the panel read
    // its sector (the editor clears it after Write, Check, Temp, Sector and
    // every other command that reads or writes the disk).
    bool bufferHolds = false;
};

}  // namespace fat
