// Code page 932 (Shift-JIS as DOS/V and Windows use it) <-> Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/fatfmt.h"

namespace cp932 {

// 0x81-0x9F and 0xE0-0xFC (the classes the FAT short names use too).
constexpr bool isLeadByte(uint8_t b) { return fatfmt::isLeadByte(b); }
constexpr bool isTrailByte(uint8_t b) { return fatfmt::isTrailByte(b); }

// The character of a single byte (0 when the byte has none, as the lead bytes).
char32_t decodeSingle(uint8_t b);
// The character of a double-byte code, 0 when the pair is unmapped or broken.
char32_t decodeDouble(uint8_t lead, uint8_t trail);
// The code of a character: 0x00-0xFF for a single byte, 0x8140-0xFCFC for a
// pair; -1 when code page 932 has no such character.
int encode(char32_t c);

// UTF-8 to code page 932; a character without a code becomes '?', invalid
// UTF-8 bytes become '?'.
std::string fromUtf8(std::string_view utf8);
// UTF-16 (a long name's units) to code page 932; a character without a
// code, a control character and a lone surrogate become '?'.
std::string fromUtf16(std::u16string_view units);
// Code page 932 to UTF-8; an unmapped or broken byte becomes U+FFFD.
std::string toUtf8(std::string_view sjis);
// Appends the UTF-8 form of one character.
void appendUtf8(std::string& out, char32_t c);
// Decodes one UTF-8 character at s[pos]; advances pos; returns U+FFFD on a bad
// sequence (consuming one byte) and -1 when the sequence is incomplete.
long decodeUtf8(std::string_view s, size_t& pos);

}  // namespace cp932
