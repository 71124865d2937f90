// The hexadecimal drawing shortcuts of the conversions: digits straight
// onto the screen at design-area positions.
#include "screen/convert.h"
#include "screen/screen.h"

namespace screen {

void drawHexByte(int x, int y, unsigned value, uint8_t colour) {
    char digits[3];
    byteToHex(static_cast<uint8_t>(value & 0xFF), digits);
    putText(x + originX, y + originY, digits, colour);
}

void drawHexDigit(int x, int y, unsigned value, uint8_t colour) {
    fillCells(x + originX, y + originY, static_cast<uint8_t>("0123456789ABCDEF"[value & 0x0F]), colour, 1);
}

}  // namespace screen
