// Number and text conversions: bounded copies, hexadecimal in both
// directions and the Shift-JIS byte classifier. The two drawing shortcuts
// live in convert_draw.cpp, beside the screen primitives they call.
#include "screen/convert.h"

#include <cstddef>
#include <cstring>

#include "platform/cp932.h"

namespace screen {

namespace {

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Position of c among the sixteen digits; anything else counts as 0.
uint8_t digitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

// Copies the first len characters of text right-aligned into a work copy of
// width characters, the free places on the left filled with '0'.
void rightAlign(char* work, int width, const char* text, size_t len) {
    size_t pad = static_cast<size_t>(width) - len;
    std::memset(work, '0', pad);
    std::memcpy(work + pad, text, len);
    work[width] = 0;
}

}  // namespace

void byteToHex(uint8_t value, char out[3]) {
    static const char digits[] = "0123456789ABCDEF";
    out[0] = digits[value >> 4];
    out[1] = digits[value & 0x0F];
    out[2] = 0;
}

uint8_t hexPairToByte(char* text) {
    text[0] = upperAscii(text[0]);
    uint8_t high = digitValue(text[0]);
    // A one-character text ends at text[1]; an empty one must not be read
    // past its terminator.
    uint8_t low = 0;
    if (text[0] != 0) {
        text[1] = upperAscii(text[1]);
        low = digitValue(text[1]);
    }
    return static_cast<uint8_t>((high << 4) | low);
}

uint16_t hexToWord(const char* text) {
    char work[5];
    rightAlign(work, 4, text, strnlen(text, 4));
    uint16_t high = hexPairToByte(work);
    uint16_t low = hexPairToByte(work + 2);
    return static_cast<uint16_t>((high << 8) | low);
}

uint32_t hexToLong(const char* text) {
    size_t len = 0;
    while (text[len] != 0 && text[len] != ' ') {
        if (++len > 8) return 0;
    }
    char work[9];
    rightAlign(work, 8, text, len);
    uint32_t b3 = hexPairToByte(work);
    uint32_t b2 = hexPairToByte(work + 2);
    return (b3 << 24) | (b2 << 16) | hexToWord(work + 4);
}

int formatDecimal(uint64_t value, char* out) {
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

void formatHex(uint32_t value, int digits, char* out) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = "0123456789ABCDEF"[value & 0x0F];
        value >>= 4;
    }
}

int formatHexShort(uint64_t value, char* out, bool lowerCase) {
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    char tmp[20];
    int n = 0;
    do {
        tmp[n++] = digits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

void copyBounded(char* destination, const char* source, int n) {
    int i = 0;
    for (; i < n && source[i] != 0; ++i) destination[i] = source[i];
    destination[i] = 0;
}

void appendBounded(char* destination, const char* source, int n) {
    copyBounded(destination + std::strlen(destination), source, n);
}

int sjisByteClass(const uint8_t* start, const uint8_t* p) {
    const uint8_t b = *p;
    if (b < 0x40 || b == 0x7F || b > 0xFC) return 0;
    if (b <= 0x80) {
        if (p == start) return 0;
        const uint8_t before = p[-1];
        bool lead = cp932::isLeadByte(before);
        return lead ? 2 : 0;
    }
    if (p == start) return 1;
    // Count the run of bytes 0x7F and above in front of p; the scan stops on
    // the first byte below 0x7F or on the first byte of the string.
    std::ptrdiff_t d = 1;
    while (p[-d] >= 0x7F && p - d != start) ++d;
    return (d % 2 == 1) ? 1 : 2;
}

std::string interpreterWord(const std::string& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<uint8_t>(path[i]);
        if (cp932::isLeadByte(b) && i + 1 < path.size()) {
            out += path.substr(i++, 2);
            continue;
        }
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b >= 0x80 ||
                           std::strchr("/._-+,:@%", b) != nullptr;
        if (!plain) out += '\\';
        out += static_cast<char>(b);
    }
    return out;
}

}  // namespace screen
