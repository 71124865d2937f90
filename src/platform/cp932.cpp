/*
 * Converts text between code page 932 and Unicode, using the lookup tables of the included file.
 * Decoding computes an index straight from the one or two bytes, while encoding does a binary
 * search by character. The string functions are loops over these single-character steps: text
 * entering the code page goes through encode and appendCode, text leaving it through decodeSingle
 * or decodeDouble and then appendUtf8. What cannot be converted is replaced, so none of them
 * reports an error.
 */
#include "platform/cp932.h"

#include <algorithm>

namespace cp932 {
namespace {
#include "platform/cp932_table.inc"

// Numbers the pairs row by row, 189 trail cells (0x40 to 0xFC) per lead byte. Leads 0x81 to 0x9F
// are rows 0 to 30, and 0xE0 onwards continues at row 31. The pair 0x82 0xA0 gives 1 * 189 + 96 =
// 285.
int doubleIndex(uint8_t lead, uint8_t trail) {
    if (!isLeadByte(lead) || trail < 0x40 || trail > 0xFC) return -1;
    int l = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    return l * (0xFD - 0x40) + (trail - 0x40);
}
}  // namespace

char32_t decodeSingle(uint8_t b) {
    if (isLeadByte(b)) return 0;
    return kSingleToUnicode[b];
}

char32_t decodeDouble(uint8_t lead, uint8_t trail) {
    int i = doubleIndex(lead, trail);
    // 0x7F is no trail byte, yet it has a cell in each row so that the index stays a plain
    // subtraction.
    if (i < 0 || trail == 0x7F) return 0;
    return kDoubleToUnicode[i];
}

int encode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    const auto* end = kUnicodeToCp932 + sizeof kUnicodeToCp932 / sizeof kUnicodeToCp932[0];
    // Relies on the table being sorted by ascending Unicode value. The search stops at the first
    // entry not below c, which may be another character or the end, hence both tests after it.
    const auto* it = std::lower_bound(kUnicodeToCp932, end, c,
                                      [](const UnicodeToCp932& e, char32_t v) { return e.unicode < v; });
    if (it == end || it->unicode != c) return -1;
    return it->code;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The caller must make sure that pos is inside s. On -1 pos does not move.
long decodeUtf8(std::string_view s, size_t& pos) {
    auto b0 = static_cast<uint8_t>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int n;
    char32_t c;
    if ((b0 & 0xE0) == 0xC0) {
        n = 1;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 2;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 3;
        c = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // Only a tail made wholly of continuation bytes counts as incomplete: E3 81 at the end returns
    // -1, but E3 41 is a bad sequence and skips just the E3.
    if (pos + n >= s.size()) {  // fewer than n continuation bytes left
        for (size_t k = pos + 1; k < s.size(); ++k)
            if ((static_cast<uint8_t>(s[k]) & 0xC0) != 0x80) {
                ++pos;
                return 0xFFFD;
            }
        return -1;
    }
    for (int k = 1; k <= n; ++k) {
        auto b = static_cast<uint8_t>(s[pos + k]);
        if ((b & 0xC0) != 0x80) {
            // Skips the lead byte alone, since the byte that broke the sequence may begin a
            // character of its own.
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    pos += n + 1;
    return c;
}

namespace {
// Appends a code of encode(): one byte, a pair, or '?' for none.
void appendCode(std::string& out, int code) {
    if (code < 0) {
        out += '?';
    } else if (code > 0xFF) {
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    } else {
        out += static_cast<char>(code);
    }
}
}  // namespace

std::string fromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        long c = decodeUtf8(utf8, pos);
        if (c < 0) {
            // The position has not advanced, so going on would loop forever; the whole cut-off
            // tail becomes one '?'.
            out += '?';
            break;
        }
        appendCode(out, encode(static_cast<char32_t>(c)));
    }
    return out;
}

std::string fromUtf16(std::u16string_view units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An
            // unpaired half stays as it is and is turned into '?' below.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        appendCode(out, (c >= 0xD800 && c <= 0xDFFF) || c < 0x20 ? -1 : encode(c));
    }
    return out;
}

std::string toUtf8(std::string_view sjis) {
    std::string out;
    // An estimate for pairs, whose two bytes mostly become three; the string still grows when
    // needed.
    out.reserve(sjis.size() * 3 / 2);
    for (size_t i = 0; i < sjis.size(); ++i) {
        auto b = static_cast<uint8_t>(sjis[i]);
        if (isLeadByte(b)) {
            char32_t c = 0;
            if (i + 1 < sjis.size()) c = decodeDouble(b, static_cast<uint8_t>(sjis[i + 1]));
            if (c) {
                appendUtf8(out, c);
                ++i;
            } else {
                // Only the lead byte is replaced. The next byte is read again on its own, so 0x81
                // followed by a space keeps the space.
                appendUtf8(out, 0xFFFD);
            }
        } else {
            char32_t c = decodeSingle(b);
            appendUtf8(out, c ? c : 0xFFFD);
        }
    }
    return out;
}

}  // namespace cp932
