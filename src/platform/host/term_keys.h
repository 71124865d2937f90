// Terminal input to BIOS keystrokes: the byte sequences terminals send
// (xterm, VT220, rxvt, the Linux console and the kitty keyboard protocol)
// become the key words the BIOS keyboard service reports (scan code high,
// character low) with the shift state of the moment. Typed UTF-8 text becomes
// code page 932 bytes, a double-byte character one keystroke of two words.
//
// Works on byte strings and a clock given by the caller, so it can be tested
// without a terminal.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace hostterm {

enum class TermFamily : uint8_t { xterm, vt220, rxvt, linuxConsole };
TermFamily familyForTerm(const char* term);

// BIOS shift-state bits.
enum ShiftBits : uint8_t { kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08 };

struct KeyEvent {
    uint16_t word = 0;   // BIOS key word
    uint8_t shift = 0;   // shift state while the key was typed
    bool continuesKeystroke = false;  // second byte of a double-byte character
};

// Keys with their own scan codes.
enum class SpecialKey : uint8_t { up, down, left, right, home, end, pgUp, pgDn, ins, del, f1 };
// The BIOS key word of a special key (f1 + n - 1 for Fn, n up to 12) with
// the given shift bits: Alt before Ctrl before Shift, as the BIOS picks them.
uint16_t specialKeyWord(SpecialKey key, int fn, uint8_t shift);
// The BIOS key word of an ASCII character (0x00-0x7F) typed with the given
// shift bits; 0 when the BIOS has no keystroke for it.
uint16_t asciiKeyWord(uint8_t c, uint8_t shift);

class KeyDecoder {
public:
    static constexpr long kEscTimeoutMs = 50;

    explicit KeyDecoder(TermFamily family = TermFamily::xterm) : family_(family) {}
    void setFamily(TermFamily family) { family_ = family; }
    TermFamily family() const { return family_; }

    // Bytes read from the terminal at time nowMs (milliseconds, any epoch).
    // liveShift: the shift state the terminal reports by other means (the
    // Linux console's), -1 when there is none.
    void feed(const char* bytes, size_t n, long nowMs, int liveShift = -1);
    // Lets the time pass: an Esc (or an unfinished sequence) that waited
    // kEscTimeoutMs is taken as typed on its own.
    void tick(long nowMs, int liveShift = -1);
    // Milliseconds until tick would resolve what is waiting; -1 when nothing.
    long msUntilTimeout(long nowMs) const;

    std::deque<KeyEvent> keys;  // decoded keystrokes, oldest first

    // Kitty keyboard protocol.
    bool kittyReplied = false;   // the terminal answered the flags query
    bool attributesReplied = false;  // the terminal answered the device attributes query
    bool liveModsKnown = false;  // a kitty event reported the modifiers
    uint8_t liveMods = 0;        // shift bits held, from kitty events

    // A cursor position report asked for: the next CSI row;col R is its
    // answer, not Shift+F3, as long as it comes before positionReportUntil
    // (ms, the clock of feed) and its row and column lie between
    // positionRow and positionColumns[0..1]. xterm sends Shift, Alt and Ctrl
    // with F3 in the same form, so a terminal that never answers must not
    // keep eating those keys.
    static constexpr long kPositionReportMs = 200;
    bool expectPositionReport = false;
    long positionReportUntil = LONG_MAX;
    long positionRow = 0, positionColumns[2] = {0, LONG_MAX};
    long reportedRow = 0, reportedColumn = 0;
    // Asks for the report of a cursor that can only be at row, between the
    // columns first and last, sent at nowMs.
    void expectPositionReportAt(long row, long first, long last, long nowMs);

private:
    void parse(bool flushAll, int liveShift);
    // Decodes one key at buf_[pos]; returns the bytes used, 0 when more bytes
    // are needed.
    size_t decodeOne(size_t pos, bool flushAll, int liveShift, uint8_t extraShift);
    size_t decodeCsi(size_t pos, bool flushAll, int liveShift, uint8_t extraShift);
    size_t decodeSs3(size_t pos, bool flushAll, int liveShift, uint8_t extraShift);
    void kittyKey(long code, long shiftedCode, int mods, int event, const std::u32string& text);
    void pushSpecial(SpecialKey key, int fn, uint8_t shift);
    void pushAscii(uint8_t c, uint8_t shift);
    void pushText(char32_t c, uint8_t shift);
    uint8_t kittyShift(int mods);

    TermFamily family_;
    std::string buf_;
    long now_ = 0;    // the clock of the last feed or tick
    long since_ = 0;  // when buf_ got its first waiting byte
};

}  // namespace hostterm
