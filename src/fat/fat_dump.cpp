// The dump panel below the grid: the first sector of the cursor cluster in
// hexadecimal and as text, and the hand-off to the sector editor.
#include <cstdint>
#include <cstring>

#include "fat/fat_ops.h"
#include "screen/convert.h"

namespace fat {

DumpGeometry dumpGeometry(uint16_t r0) {
    DumpGeometry g;
    uint16_t rows = static_cast<uint16_t>(r0 - r0 / 3);
    g.gridRows = rows > 15 ? 15 : rows;
    g.dumpTop = static_cast<uint16_t>(g.gridRows + 8);
    g.dumpRows = static_cast<uint16_t>(r0 - g.gridRows - 2);
    return g;
}

void dumpHex(const uint8_t* row, char out[49]) {
    static const char digits[] = "0123456789ABCDEF";
    for (int j = 0; j < 16; ++j) {
        out[3 * j] = ' ';
        out[3 * j + 1] = digits[row[j] >> 4];
        out[3 * j + 2] = digits[row[j] & 0x0F];
    }
    out[48] = 0;
}

int dumpText(const uint8_t* sector, int bytesPerSector, int line, int textMode, char* out) {
    const uint8_t* row = sector + line * 16;
    int n = 16;
    if (textMode == 0) {
        for (int j = 0; j < 16; ++j) {
            const uint8_t b = row[j];
            const bool dot = b < 0x20 || (b >= 0x80 && b <= 0x9F) || b >= 0xE0;
            out[j] = dot ? '.' : static_cast<char>(b);
        }
    } else {
        for (int j = 0; j < 16; ++j) out[j] = row[j] == 0 ? ' ' : static_cast<char>(row[j]);
        if (screen::sjisByteClass(sector, row) == 2) out[0] = ' ';
        if (screen::sjisByteClass(sector, row + 15) == 1) {
            if ((line + 1) * 16 < bytesPerSector) {
                // The character's second byte stands on the next line; it is
                // shown here too, reaching into column 73.
                out[16] = row[16] == 0 ? ' ' : static_cast<char>(row[16]);
                n = 17;
            } else {
                // A first byte that closes the sector has no second byte.
                out[15] = ' ';
            }
        }
    }
    out[n] = 0;
    return n;
}

}  // namespace fat
