/*
 * Turns the byte stream of a terminal into BIOS-style key words, scan code in the high byte and
 * character in the low one. Bytes enter through feed, collect in buf_ and are taken apart by
 * decodeOne, which hands escape sequences to decodeSs3 or decodeCsi; the results go through the
 * push methods into keys. An unfinished sequence stays in buf_ until more bytes come or tick finds
 * it too old and flushes it. Replies to terminal queries arrive in the same stream and set flags
 * instead of giving keys. The modifiers held are tracked in liveMods when the terminal reports
 * them.
 */
#include "platform/host/term_keys.h"

#include <cstring>
#include <vector>

#include "platform/cp932.h"

namespace hostterm {

// Goes by the start of the name, so "rxvt-unicode" counts as rxvt and "vt320" as vt220. "linux"
// must stand alone or be followed by a hyphen. A null or unknown name falls back to xterm.
TermFamily familyForTerm(const char* term) {
    if (!term) return TermFamily::xterm;
    if (std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0) return TermFamily::linuxConsole;
    if (std::strncmp(term, "rxvt", 4) == 0) return TermFamily::rxvt;
    if (std::strncmp(term, "vt2", 3) == 0 || std::strncmp(term, "vt3", 3) == 0 || std::strncmp(term, "vt4", 3) == 0)
        return TermFamily::vt220;
    return TermFamily::xterm;
}

// ---- Key words ----------------------------------------------------------

namespace {

// Scan codes of the US keyboard for ASCII 0x20-0x7E.
const uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ' '-'/'
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                      // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                        // :-@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // N-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                              // [-`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // n-z
    0x1A, 0x2B, 0x1B, 0x29,                                                                          // {-~
};

// The table starts at the space, so 'A' (0x41) reads entry 33, which is 0x1E. Characters outside
// 0x20-0x7E give 0.
uint8_t scanOf(uint8_t c) { return c >= 0x20 && c <= 0x7E ? kAsciiScan[c - 0x20] : 0; }
bool isLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
uint16_t word(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

}  // namespace

// Gives the key word with a zero low byte, or 0 for a function key number outside 1-12. fn matters
// only when key is f1. The table is indexed by the enum value, so its rows have to stay in the
// order of SpecialKey.
uint16_t specialKeyWord(SpecialKey key, int fn, uint8_t shift) {
    // Scan codes: plain, Shift, Ctrl, Alt.
    static const uint8_t table[10][4] = {
        {0x48, 0x48, 0x8D, 0x98},  // up
        {0x50, 0x50, 0x91, 0xA0},  // down
        {0x4B, 0x4B, 0x73, 0x9B},  // left
        {0x4D, 0x4D, 0x74, 0x9D},  // right
        {0x47, 0x47, 0x77, 0x97},  // home
        {0x4F, 0x4F, 0x75, 0x9F},  // end
        {0x49, 0x49, 0x84, 0x99},  // pgUp
        {0x51, 0x51, 0x76, 0xA1},  // pgDn
        {0x52, 0x52, 0x92, 0xA2},  // ins
        {0x53, 0x53, 0x93, 0xA3},  // del
    };
    // One modifier decides the column: Alt wins over Ctrl, and Ctrl over Shift.
    int column = (shift & kAlt) ? 3 : (shift & kCtrl) ? 2 : (shift & (kLeftShift | kRightShift)) ? 1 : 0;
    if (key != SpecialKey::f1) return word(table[static_cast<int>(key)][column], 0);
    if (fn < 1 || fn > 12) return 0;
    if (fn <= 10) {
        static const uint8_t firstScan[4] = {0x3B, 0x54, 0x5E, 0x68};
        // F1 to F10 have consecutive scan codes in each column: Ctrl+F5 is 0x5E + 4 = 0x62.
        return word(static_cast<uint8_t>(firstScan[column] + fn - 1), 0);
    }
    // F11 and F12 lie outside those runs, in pairs of their own: Alt+F12 is 0x8B + 1 = 0x8C.
    static const uint8_t f11[4] = {0x85, 0x87, 0x89, 0x8B};
    return word(static_cast<uint8_t>(f11[column] + (fn - 11)), 0);
}

// Gives the key word of an ASCII character or control byte under the given modifiers; 0 means that
// the combination has no key word, and pushAscii drops it. Alt is tested before Ctrl, so Ctrl+Alt
// counts as Alt.
uint16_t asciiKeyWord(uint8_t c, uint8_t shift) {
    if (c > 0x7F) return 0;
    if (shift & kAlt) {
        // The top row has scan codes of its own with Alt, Shift or not:
        // Alt+'!' is Alt+1.
        static const char kShiftedTop[] = "!@#$%^&*()_+";
        static const char kTop[] = "1234567890-=";
        // strchr also finds the terminating zero of the string, so a c of 0 must not be looked up.
        // The two strings pair up by position: '+' at index 11 becomes '='.
        if (const char* at = c ? std::strchr(kShiftedTop, c) : nullptr)
            c = static_cast<uint8_t>(kTop[at - kShiftedTop]);
        switch (c) {
            case 0x0D: return 0x1C00;
            case 0x1B: return 0x0100;
            case 0x08:
            case 0x7F: return 0x0E00;
            case 0x09: return 0xA500;
            case ' ': return 0x3920;
            case '-': return 0x8200;
            case '=': return 0x8300;
            case '0': return 0x8100;
            default: break;
        }
        // Alt+1 is 0x7800 and Alt+9 is 0x8000; '0' follows '9' on the keyboard and is handled in
        // the switch.
        if (c >= '1' && c <= '9') return word(static_cast<uint8_t>(0x78 + c - '1'), 0);
        // A control byte is taken back to its letter first: 0x03 + 0x60 is 'c', which gives
        // 0x2E00.
        if (c >= 0x01 && c <= 0x1A) return word(scanOf(static_cast<uint8_t>(c + 0x60)), 0);
        uint8_t s = scanOf(c);
        return s ? word(s, 0) : 0;
    }
    if (shift & kCtrl) {
        switch (c) {
            case 0x0D: return 0x1C0A;
            case 0x08:
            case 0x7F: return 0x0E7F;
            case 0x09: return 0x9400;
            case 0x1B:
            case '[': return 0x1A1B;
            case 0x1C:
            case '\\': return 0x2B1C;
            case 0x1D:
            case ']': return 0x1B1D;
            case 0x1E:
            case '6':
            case '^': return 0x071E;
            case 0x1F:
            case '-':
            case '_': return 0x0C1F;
            case 0x00:
            case '2':
            case '@': return 0x0300;
            case ' ': return 0x3920;
            default: break;
        }
        // A letter and the control byte it makes lead to the same word: 'C' & 0x1F is 3, so both
        // 'C' and 0x03 give 0x2E03.
        if (isLetter(c)) return word(scanOf(c), static_cast<uint8_t>(c & 0x1F));
        if (c >= 0x01 && c <= 0x1A) return word(scanOf(static_cast<uint8_t>(c + 0x60)), c);
        return 0;
    }
    switch (c) {
        case 0x0D: return 0x1C0D;
        case 0x1B: return 0x011B;
        case 0x08:
        case 0x7F: return 0x0E08;
        case 0x09: return (shift & (kLeftShift | kRightShift)) ? 0x0F00 : 0x0F09;
        case 0x00: return 0x0300;
        case 0x1C: return 0x2B1C;
        case 0x1D: return 0x1B1D;
        case 0x1E: return 0x071E;
        case 0x1F: return 0x0C1F;
        default: break;
    }
    // The control bytes left here take the scan code of their letter and keep their own value as
    // the character.
    if (c < 0x20) return word(scanOf(static_cast<uint8_t>(c + 0x60)), c);
    return word(scanOf(c), c);
}

// ---- Decoder --------------------------------------------------------------

namespace {

// Parameters of a control sequence: fields separated by ';', sub-fields by
// ':'; -1 for an empty one.
struct Params {
    // Outer index the field, inner index the sub-field: "1;2:3" is stored as {{1}, {2, 3}}.
    std::vector<std::vector<long>> f;
    // An absent field and an empty one both give def, so callers need no bounds checks of their
    // own.
    long get(size_t i, size_t j = 0, long def = -1) const {
        if (i >= f.size() || j >= f[i].size() || f[i][j] < 0) return def;
        return f[i][j];
    }
};

// Reads the range from (included) to to (excluded). Even an empty range gives one field holding
// -1, so f is never empty.
Params parseParams(const std::string& s, size_t from, size_t to) {
    Params p;
    p.f.emplace_back();
    long cur = -1;
    for (size_t i = from; i < to; ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
            // Capped at the highest Unicode code point, so that a long run of digits cannot
            // overflow cur.
            if (cur > 0x10FFFF) cur = 0x10FFFF;
        } else if (c == ':') {
            p.f.back().push_back(cur);
            cur = -1;
        } else if (c == ';') {
            p.f.back().push_back(cur);
            p.f.emplace_back();
            cur = -1;
        }
    }
    p.f.back().push_back(cur);
    return p;
}

// xterm's modifier parameter (1 + shift 1, alt 2, ctrl 4, meta 8).
uint8_t xtermShift(long m) {
    if (m < 2) return 0;
    // The parameter is one more than the bit set: 6 gives bits 5, Shift and Ctrl. Meta counts as
    // Alt, and a missing parameter (-1) gives no modifiers.
    long bits = m - 1;
    uint8_t s = 0;
    if (bits & 1) s |= kLeftShift;
    if (bits & 2) s |= kAlt;
    if (bits & 4) s |= kCtrl;
    if (bits & 8) s |= kAlt;
    return s;
}

bool isShift(uint8_t s) { return (s & (kLeftShift | kRightShift)) != 0; }

// What the number in a "CSI n ~" sequence stands for. shift holds a modifier implied by the number
// itself; when known is false the other fields mean nothing.
struct TildeKey {
    SpecialKey key;
    int fn;
    uint8_t shift;
    bool known;
};

// The numbers have gaps, hence the two offsets: 15 - 10 is F5 and 17 - 11 is F6, while 16 and 22
// belong to no key.
TildeKey tildeKey(long n) {
    switch (n) {
        case 1:
        case 7: return {SpecialKey::home, 0, 0, true};
        case 2: return {SpecialKey::ins, 0, 0, true};
        case 3: return {SpecialKey::del, 0, 0, true};
        case 4:
        case 8: return {SpecialKey::end, 0, 0, true};
        case 5: return {SpecialKey::pgUp, 0, 0, true};
        case 6: return {SpecialKey::pgDn, 0, 0, true};
        case 11: case 12: case 13: case 14: case 15:
            return {SpecialKey::f1, static_cast<int>(n - 10), 0, true};
        case 17: case 18: case 19: case 20: case 21:
            return {SpecialKey::f1, static_cast<int>(n - 11), 0, true};
        case 23: return {SpecialKey::f1, 11, 0, true};
        case 24: return {SpecialKey::f1, 12, 0, true};
        // F13-F20, which these terminals send for Shift+F3 to Shift+F10.
        case 25: return {SpecialKey::f1, 3, kLeftShift, true};
        case 26: return {SpecialKey::f1, 4, kLeftShift, true};
        case 28: return {SpecialKey::f1, 5, kLeftShift, true};
        case 29: return {SpecialKey::f1, 6, kLeftShift, true};
        case 31: return {SpecialKey::f1, 7, kLeftShift, true};
        case 32: return {SpecialKey::f1, 8, kLeftShift, true};
        case 33: return {SpecialKey::f1, 9, kLeftShift, true};
        case 34: return {SpecialKey::f1, 10, kLeftShift, true};
        default: return {SpecialKey::up, 0, 0, false};
    }
}

// Shared by the SS3 and CSI decoders. fn is reset in any case, but key is left unset when the
// result is false, so it must not be read then.
bool letterKey(char final, SpecialKey& key, int& fn) {
    fn = 0;
    switch (final) {
        case 'A': key = SpecialKey::up; return true;
        case 'B': key = SpecialKey::down; return true;
        case 'C': key = SpecialKey::right; return true;
        case 'D': key = SpecialKey::left; return true;
        case 'H': key = SpecialKey::home; return true;
        case 'F': key = SpecialKey::end; return true;
        case 'P': key = SpecialKey::f1, fn = 1; return true;
        case 'Q': key = SpecialKey::f1, fn = 2; return true;
        case 'R': key = SpecialKey::f1, fn = 3; return true;
        case 'S': key = SpecialKey::f1, fn = 4; return true;
        default: return false;
    }
}

// Longest sequence taken for a key, counted from its Esc up to but without the final byte.
constexpr size_t kMaxSequence = 64;

}  // namespace

// A word of 0 means that the combination has no key and nothing is queued; pushAscii keeps the
// same rule.
void KeyDecoder::pushSpecial(SpecialKey key, int fn, uint8_t shift) {
    uint16_t w = specialKeyWord(key, fn, shift);
    if (w) keys.push_back({w, shift, false});
}

void KeyDecoder::pushAscii(uint8_t c, uint8_t shift) {
    uint16_t w = asciiKeyWord(c, shift);
    if (w) keys.push_back({w, shift, false});
}

// Queues a character as code page 932 bytes with scan code 0, and ASCII with its real scan code. A
// two-byte character becomes two entries, lead byte first, the second marked by the true in its
// last member: 0x82A0 is queued as 0x0082 and 0x00A0.
void KeyDecoder::pushText(char32_t c, uint8_t shift) {
    if (c < 0x80) {
        pushAscii(static_cast<uint8_t>(c), shift);
        return;
    }
    int code = cp932::encode(c);
    if (code < 0) return;  // code page 932 has no such character
    if (code <= 0xFF) {
        keys.push_back({static_cast<uint16_t>(code), shift, false});
        return;
    }
    keys.push_back({static_cast<uint16_t>(code >> 8), shift, false});
    keys.push_back({static_cast<uint16_t>(code & 0xFF), shift, true});
}

uint8_t KeyDecoder::kittyShift(int mods) {
    int bits = mods > 0 ? mods - 1 : 0;
    uint8_t s = 0;
    // The protocol's Shift bit does not tell left from right. The side already in liveMods is
    // kept, and without one the left Shift is assumed.
    if (bits & 1) s |= (liveMods & (kLeftShift | kRightShift)) ? (liveMods & (kLeftShift | kRightShift)) : kLeftShift;
    if (bits & 2) s |= kAlt;
    if (bits & 4) s |= kCtrl;
    if (bits & 32) s |= kAlt;  // Meta
    return s;
}

// Handles one key event of the kitty protocol: it brings liveMods up to date, then queues the key
// unless it is a modifier or a release. event is 1 for press, 2 for repeat and 3 for release; code
// and shiftedCode are -1 when the sequence left them out.
void KeyDecoder::kittyKey(long code, long shiftedCode, int mods, int event, const std::u32string& text) {
    // Modifiers held, as this event reports them.
    uint8_t held = kittyShift(mods);
    // held is worked out before this line because kittyShift reads the old liveMods to find the
    // side of Shift.
    liveMods = held;
    liveModsKnown = true;
    // The modifier keys themselves.
    uint8_t bit = 0;
    switch (code) {
        case 57441: bit = kLeftShift; break;
        case 57447: bit = kRightShift; break;
        case 57442:
        case 57448: bit = kCtrl; break;
        case 57443:
        case 57449:
        case 57446:
        case 57452: bit = kAlt; break;
        default: break;
    }
    if (bit) {
        if (event == 3) {
            // The modifiers reported with a release may still include the key being released, so
            // its bit is taken out by hand.
            liveMods = static_cast<uint8_t>(liveMods & ~bit);
        } else {
            // kittyShift may have assumed the left Shift. The key's own code tells the side, so
            // both bits are cleared before the right one is set.
            if (bit & (kLeftShift | kRightShift)) liveMods &= static_cast<uint8_t>(~(kLeftShift | kRightShift));
            liveMods |= bit;
        }
        return;
    }
    // Tested only after the modifiers were recorded, since a release also tells what is still
    // held.
    if (event == 3) return;  // key released
    if (code >= 57344) {
        // Functional keys in the private use area.
        if (code >= 57364 && code <= 57375) return pushSpecial(SpecialKey::f1, static_cast<int>(code - 57363), held);
        // Text from the terminal comes first, and the table serves when there is none: 57414 -
        // 57399 is 15, the carriage return. With Ctrl or Alt held these codes go on to the switch,
        // where Enter is the one that gives a key.
        if (code >= 57399 && code <= 57416 && !(held & (kCtrl | kAlt))) {
            if (!text.empty()) {
                for (char32_t c : text) pushText(c, held);
                return;
            }
            static const char kpChars[] = "0123456789./*-+\r=,";
            return pushAscii(static_cast<uint8_t>(kpChars[code - 57399]), held);
        }
        switch (code) {
            case 57414: return pushAscii(0x0D, held);
            case 57417: return pushSpecial(SpecialKey::left, 0, held);
            case 57418: return pushSpecial(SpecialKey::right, 0, held);
            case 57419: return pushSpecial(SpecialKey::up, 0, held);
            case 57420: return pushSpecial(SpecialKey::down, 0, held);
            case 57421: return pushSpecial(SpecialKey::pgUp, 0, held);
            case 57422: return pushSpecial(SpecialKey::pgDn, 0, held);
            case 57423: return pushSpecial(SpecialKey::home, 0, held);
            case 57424: return pushSpecial(SpecialKey::end, 0, held);
            case 57425: return pushSpecial(SpecialKey::ins, 0, held);
            case 57426: return pushSpecial(SpecialKey::del, 0, held);
            default: return;  // lock keys, media keys, F13 and beyond
        }
    }
    if (held & (kCtrl | kAlt)) {
        // The Esc key itself (not Ctrl+[, which comes as code '['): the BIOS
        // reports Ctrl+Esc as Esc.
        if (code == 0x1B && !(held & kAlt)) {
            // Queued directly because asciiKeyWord treats 0x1B with Ctrl as Ctrl+[ and would give
            // 0x1A1B.
            keys.push_back({0x011B, held, false});
            return;
        }
        // With Ctrl or Alt the key's own code counts, not its text. A missing code of -1 becomes
        // 0xFF here, which asciiKeyWord turns into no key.
        if (code < 0x80) return pushAscii(static_cast<uint8_t>(code), held);
        for (char32_t c : text) pushText(c, held);
        return;
    }
    // The text already has Shift and the keyboard layout applied, so it goes before the guesses
    // below: the shifted code, then 'a' - 32 = 'A', then the plain code.
    if (!text.empty()) {
        for (char32_t c : text) pushText(c, held);
        return;
    }
    if (isShift(held) && shiftedCode > 0) return pushText(static_cast<char32_t>(shiftedCode), held);
    if (isShift(held) && code >= 'a' && code <= 'z') return pushAscii(static_cast<uint8_t>(code - 32), held);
    if (code >= 0) pushText(static_cast<char32_t>(code), held);
}

// Call this when a cursor position query is sent. Until the deadline decodeCsi takes a matching
// "CSI row ; column R" as the answer. A row of 0 accepts any row, and both column limits are
// included.
void KeyDecoder::expectPositionReportAt(long row, long first, long last, long nowMs) {
    expectPositionReport = true;
    positionReportUntil = nowMs + kPositionReportMs;
    positionRow = row;
    positionColumns[0] = first;
    positionColumns[1] = last;
}

// Adds bytes and decodes as many whole keys as they complete. liveShift is the modifier state
// known from elsewhere, or negative when there is none. With n of 0 it only updates the clock and
// ends an overdue wait for a position report.
void KeyDecoder::feed(const char* bytes, size_t n, long nowMs, int liveShift) {
    now_ = nowMs;
    if (expectPositionReport && nowMs > positionReportUntil) expectPositionReport = false;
    if (n == 0) return;
    if (buf_.empty()) since_ = nowMs;
    size_t before = buf_.size();
    buf_.append(bytes, n);
    size_t kept = buf_.size();
    parse(false, liveShift);
    // Something was decoded and a new unfinished sequence is left, so its time starts now. When
    // nothing was decoded since_ stays, and bytes trickling in cannot put off the timeout.
    if (buf_.size() < kept && !buf_.empty() && before < kept) since_ = nowMs;
}

// Has to be called as time passes, since a lone Esc is told from the start of a sequence only by
// the silence after it. msUntilTimeout gives the longest wait before the next call.
void KeyDecoder::tick(long nowMs, int liveShift) {
    now_ = nowMs;
    if (expectPositionReport && nowMs > positionReportUntil) expectPositionReport = false;
    if (!buf_.empty() && nowMs - since_ >= kEscTimeoutMs) parse(true, liveShift);
}

// -1 means that nothing is pending and the caller may wait without limit; 0 means that tick is due
// at once.
long KeyDecoder::msUntilTimeout(long nowMs) const {
    if (buf_.empty()) return -1;
    long left = kEscTimeoutMs - (nowMs - since_);
    return left < 0 ? 0 : left;
}

// Decodes from the front until decodeOne returns 0, its sign for needing more bytes. The used part
// is erased once at the end, because positions into buf_ must hold during the loop.
void KeyDecoder::parse(bool flushAll, int liveShift) {
    size_t pos = 0;
    while (pos < buf_.size()) {
        size_t used = decodeOne(pos, flushAll, liveShift, 0);
        if (used == 0) break;
        pos += used;
    }
    buf_.erase(0, pos);
}

// Decodes one key or sequence at pos and returns the number of bytes used, or 0 when it is
// unfinished and flushAll is false. extraShift carries the Alt of an Esc that came before.
size_t KeyDecoder::decodeOne(size_t pos, bool flushAll, int liveShift, uint8_t extraShift) {
    const size_t size = buf_.size();
    const auto b = static_cast<uint8_t>(buf_[pos]);
    const uint8_t live = liveShift >= 0 ? static_cast<uint8_t>(liveShift) : 0;
    if (b == 0x1B) {
        if (pos + 1 >= size) {
            // The Esc may still turn out to be the start of a sequence, so it becomes a key only
            // on a flush.
            if (!flushAll) return 0;
            pushAscii(0x1B, live | extraShift);
            return 1;
        }
        const auto n = static_cast<uint8_t>(buf_[pos + 1]);
        if (n == '[') return decodeCsi(pos, flushAll, liveShift, extraShift);
        if (n == 'O') return decodeSs3(pos, flushAll, liveShift, extraShift);
        if (n == 0x1B) {
            // Esc before an escape sequence is Alt with that key; two Escs
            // on their own are two Esc keys.
            if (pos + 2 >= size && !flushAll) return 0;
            if (pos + 2 < size && (buf_[pos + 2] == '[' || buf_[pos + 2] == 'O') && !(extraShift & kAlt)) {
                size_t used = decodeOne(pos + 1, flushAll, liveShift, extraShift | kAlt);
                // Esc Esc [ A uses 3 bytes inside and 4 in all. A 0 is passed on as it is, so that
                // the first Esc stays in the buffer with the rest.
                return used ? used + 1 : 0;
            }
            pushAscii(0x1B, live | extraShift);
            return 1;
        }
        if (extraShift & kAlt) {  // Esc Esc x: the first Esc stands alone
            pushAscii(0x1B, live | extraShift);
            return 1;
        }
        // Esc before any other byte is Alt with that key: Esc x uses 1 + 1 bytes and gives Alt+x.
        size_t used = decodeOne(pos + 1, flushAll, liveShift, extraShift | kAlt);
        return used ? used + 1 : 0;
    }
    if (b < 0x80) {
        uint8_t shift = live | extraShift;
        // Backspace, Tab and Enter have keys of their own; the other control bytes can only be
        // typed with Ctrl, so 0x03 becomes Ctrl+C.
        if ((b < 0x20 && b != 0x08 && b != 0x09 && b != 0x0D) ) shift |= kCtrl;
        // An upper-case letter that came without modifier information was
        // typed with Shift, as the BIOS would report it.
        if (b >= 'A' && b <= 'Z' && liveShift < 0) shift |= kLeftShift;
        pushAscii(b, shift);
        return 1;
    }
    size_t p = pos;
    long c = cp932::decodeUtf8(std::string_view(buf_), p);
    if (c < 0) {
        // The first bytes of a UTF-8 character wait for the rest, which may come with the next
        // read.
        if (!flushAll) return 0;
        return size - pos;  // an unfinished character: dropped
    }
    pushText(static_cast<char32_t>(c), live | extraShift);
    return p - pos;
}

// Decodes Esc O sequences: cursor and function keys, and the application keypad. A final byte that
// matches no key is still used up, so it does not show up as typed text.
size_t KeyDecoder::decodeSs3(size_t pos, bool flushAll, int liveShift, uint8_t extraShift) {
    const size_t size = buf_.size();
    const uint8_t live = liveShift >= 0 ? static_cast<uint8_t>(liveShift) : 0;
    if (pos + 2 >= size) {
        if (!flushAll) return 0;
        pushAscii('O', kAlt | kLeftShift | live);  // Alt+Shift+O
        return 2;
    }
    size_t i = pos + 2;
    while (i < size && ((buf_[i] >= '0' && buf_[i] <= '9') || buf_[i] == ';')) ++i;
    if (i >= size) return flushAll ? size - pos : 0;
    if (i - pos > kMaxSequence) return i - pos + 1;  // no key: dropped with its final byte
    Params p = parseParams(buf_, pos + 2, i);
    // Both forms of the modifier are read: "Esc O 5 P" and "Esc O 1;5 P" are each Ctrl+F1.
    long m = p.f.size() > 1 ? p.get(1) : p.get(0);
    uint8_t shift = static_cast<uint8_t>(xtermShift(m) | extraShift | live);
    const char final = buf_[i];
    SpecialKey key;
    int fn;
    if (letterKey(final, key, fn)) {
        pushSpecial(key, fn, shift);
    } else if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl+arrows
        static const SpecialKey arrows[4] = {SpecialKey::up, SpecialKey::down, SpecialKey::right, SpecialKey::left};
        pushSpecial(arrows[final - 'a'], 0, shift | kCtrl);
    } else if (final == 'M') {
        pushAscii(0x0D, shift);
    } else if (final >= 'j' && final <= 'y') {  // application keypad
        static const char kp[] = "*+,-./0123456789";
        // 'j' is '*' and 'p', six places on, is '0'.
        pushAscii(static_cast<uint8_t>(kp[final - 'j']), shift);
    }
    return i - pos + 1;
}

// Decodes Esc [ sequences. It first finds the end of the sequence, then sorts out replies to
// queries, kitty keys and the legacy forms in that order. Nothing is queued or recorded before the
// final byte is there.
size_t KeyDecoder::decodeCsi(size_t pos, bool flushAll, int liveShift, uint8_t extraShift) {
    const size_t size = buf_.size();
    const uint8_t live = liveShift >= 0 ? static_cast<uint8_t>(liveShift) : 0;
    if (pos + 2 >= size) {
        if (!flushAll) return 0;
        pushAscii('[', kAlt | live);  // Alt+[
        return 2;
    }
    size_t i = pos + 2;
    if (buf_[i] == '[') {  // Linux console F1-F5: CSI [ A..E
        if (i + 1 >= size) return flushAll ? size - pos : 0;
        char f = buf_[i + 1];
        if (f >= 'A' && f <= 'E') pushSpecial(SpecialKey::f1, f - 'A' + 1, static_cast<uint8_t>(live | extraShift));
        return i + 2 - pos;
    }
    char prefix = 0;
    // A private prefix marks a reply and not a key. It is taken off here so that the parameters
    // after it parse as usual.
    if (buf_[i] == '<' || buf_[i] == '=' || buf_[i] == '>' || buf_[i] == '?') prefix = buf_[i++];
    const size_t paramsFrom = i;
    while (i < size && ((buf_[i] >= '0' && buf_[i] <= '9') || buf_[i] == ';' || buf_[i] == ':')) ++i;
    const size_t paramsTo = i;
    while (i < size && buf_[i] >= 0x20 && buf_[i] <= 0x2F && buf_[i] != '$') ++i;  // intermediates
    // Decided only once the sequence is complete, so that how its bytes
    // came in reads does not matter.
    if (i >= size) return flushAll ? size - pos : 0;
    const char final = buf_[i];
    const size_t used = i - pos + 1;
    // The byte that broke the sequence is not counted, so it is decoded afresh; it may be the Esc
    // of the next key.
    if (!((final >= 0x40 && final <= 0x7E) || final == '$')) return i - pos;  // malformed: dropped
    if (i - pos > kMaxSequence) return used;  // too long for any key: dropped whole
    Params p = parseParams(buf_, paramsFrom, paramsTo);

    if (prefix == '?') {
        if (final == 'u') kittyReplied = true;
        if (final == 'c') {
            attributesReplied = true;
            expectPositionReport = false;  // answers come in order: none is coming
        }
        return used;
    }
    if (prefix) return used;

    // The same form can be a key: "CSI 1;2 R" is also Shift+F3. It counts as a report only while
    // one is expected and the position fits; otherwise it goes on to the key handling below.
    if (final == 'R' && expectPositionReport && p.f.size() == 2 && now_ <= positionReportUntil) {
        const long row = p.get(0, 0, 1), column = p.get(1, 0, 1);
        // Only where the cursor can be after the probe: anything else is a key.
        if ((positionRow == 0 || row == positionRow) && column >= positionColumns[0] &&
            column <= positionColumns[1]) {
            expectPositionReport = false;
            reportedRow = row;
            reportedColumn = column;
            return used;
        }
    }
    // The fields are code:shifted, modifiers:event and text. "CSI 97:65;2;65 u" is Shift+a with
    // the text "A" and ends as 0x1E41.
    if (final == 'u') {
        std::u32string text;
        // An empty text field holds a single -1, which the test for c > 0 leaves out.
        if (p.f.size() > 2)
            for (long c : p.f[2])
                if (c > 0) text += static_cast<char32_t>(c);
        kittyKey(p.get(0), p.get(0, 1), static_cast<int>(p.get(1, 0, 1)), static_cast<int>(p.get(1, 1, 1)), text);
        return used;
    }

    // Left out, the modifiers default to 1 (none held) and the event to 1 (pressed).
    const long m = p.get(1, 0, 1);
    const long event = p.get(1, 1, 1);
    // An event sub-field shows the protocol in use even before the terminal has answered the
    // query, but liveModsKnown waits for that answer.
    if (kittyReplied || p.get(1, 1) >= 0) {
        // The kitty protocol reports these keys in their legacy forms too.
        uint8_t held = kittyShift(static_cast<int>(m));
        liveMods = (liveMods & (kLeftShift | kRightShift) & held) | held;
        liveModsKnown = kittyReplied;
    }
    // A release gives no key, but it comes after the tracking above so that liveMods still follows
    // it.
    if (event == 3) return used;  // key released
    uint8_t shift = static_cast<uint8_t>(xtermShift(m) | extraShift | live);

    if (final == '~' || final == '$' || final == '^' || final == '@') {
        long n = p.get(0);
        // "CSI 27;5;99 ~" is Ctrl with character 99, 'c', and gives 0x2E03.
        if (n == 27 && final == '~') {  // modifyOtherKeys: CSI 27 ; mods ; char ~
            long c = p.get(2);
            if (c >= 0) pushText(static_cast<char32_t>(c), shift);
            return used;
        }
        TildeKey k = tildeKey(n);
        if (!k.known) return used;
        // Adds the Shift that the number implies: 25 is F3 with Shift.
        shift |= k.shift;
        if (final == '$') shift |= kLeftShift;          // rxvt: Shift
        if (final == '^') shift |= kCtrl;               // rxvt: Ctrl
        if (final == '@') shift |= kCtrl | kLeftShift;  // rxvt: Ctrl+Shift
        // The sequence carries no modifier, so only the live state can tell the two apart. Without
        // it the key stays F11 or F12.
        if (family_ == TermFamily::linuxConsole && k.key == SpecialKey::f1 && (k.fn == 11 || k.fn == 12) &&
            isShift(live)) {
            // The console sends Shift+F1 and Shift+F2 as its F11 and F12.
            k.fn -= 10;
        }
        pushSpecial(k.key, k.fn, shift);
        return used;
    }
    SpecialKey key;
    int fn;
    // "CSI 1;5 A" has modifier 5, bits 4, and so gives Ctrl+Up, 0x8D00.
    if (letterKey(final, key, fn)) {
        pushSpecial(key, fn, shift);
        return used;
    }
    if (final >= 'a' && final <= 'd') {  // rxvt: Shift+arrows
        static const SpecialKey arrows[4] = {SpecialKey::up, SpecialKey::down, SpecialKey::right, SpecialKey::left};
        pushSpecial(arrows[final - 'a'], 0, shift | kLeftShift);
        return used;
    }
    if (final == 'Z') {  // Shift+Tab
        // The sequence itself means Shift, so the bit is added; asciiKeyWord then gives 0x0F00
        // unless Ctrl or Alt is held too.
        pushAscii(0x09, shift | kLeftShift);
        return used;
    }
    return used;  // anything else (focus reports, keypad 5, ...) is dropped
}

}  // namespace hostterm
