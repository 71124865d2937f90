// Number and text conversions.
#pragma once

#include <cstdint>
#include <string>

namespace screen {

void byteToHex(uint8_t value, char out[3]);
uint8_t hexPairToByte(char* text);  // upper-cases text[0..1] in place
uint16_t hexToWord(const char* text);
uint32_t hexToLong(const char* text);
// Numbers as digits, without the printf family and without a terminator.
// formatDecimal and formatHexShort write no leading zeros and return the
// number of characters written; formatHex writes exactly digits upper-case
// digits (the low ones of value).
int formatDecimal(uint64_t value, char* out);
void formatHex(uint32_t value, int digits, char* out);
int formatHexShort(uint64_t value, char* out, bool lowerCase = false);
void drawHexByte(int x, int y, unsigned value, uint8_t colour);   // design-area position
void drawHexDigit(int x, int y, unsigned value, uint8_t colour);  // design-area position
void copyBounded(char* destination, const char* source, int n);
void appendBounded(char* destination, const char* source, int n);
// 0 single byte, 1 lead byte, 2 trail byte of the byte at p in the string at start.
int sjisByteClass(const uint8_t* start, const uint8_t* p);

// A host path as one word of the command interpreter's line: every
// one-byte character but letters, digits and "/._-+,:@%" gets a backslash in
// front (a file name may hold '&', '$', '`', '(' ...); the double-byte
// characters, whose trail bytes may look like such characters, are left
// whole.
std::string interpreterWord(const std::string& path);

}  // namespace screen
