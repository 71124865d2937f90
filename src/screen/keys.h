// The key reader, the key table, the key bar, titles and panels.
#pragma once

#include <cstdint>

namespace screen {

// Key codes returned by readKey with result 2.
enum KeyCode : uint8_t {
    keyUp = 1, keyDown = 2, keyLeft = 3, keyRight = 4,
    keyShiftUp = 5, keyShiftLeft = 6, keyShiftRight = 7, keyShiftDown = 8,
    keyCtrlUp = 9, keyCtrlDown = 10, keyCtrlLeft = 11, keyCtrlRight = 12,
    keyAltUp = 13, keyAltDown = 14, keyAltLeft = 15, keyAltRight = 16,
    keyPgDn = 17, keyPgUp = 18, keyEnd = 19, keyIns = 20, keyDel = 21,
    keyEsc = 22, keyBackspace = 23, keyEnter = 24, keyShiftEnter = 25,
    keyHome = 32,
    keyF1 = 49,        // F1..F12 = 49..60
    keyShiftF1 = 65,   // Shift+F1..F12 = 65..76
    keyCtrlF1 = 81,    // Ctrl+F1..F12 = 81..92
};
constexpr uint8_t keyF(int n) { return static_cast<uint8_t>(48 + n); }
constexpr uint8_t keyShiftF(int n) { return static_cast<uint8_t>(64 + n); }
constexpr uint8_t keyCtrlF(int n) { return static_cast<uint8_t>(80 + n); }

struct KeyMapRow {
    uint8_t code;
    uint16_t match[3];
};
extern const KeyMapRow KeyMap[];  // ends with a row whose code is 0

bool keyAvailable();
uint16_t readKeyFlush();
uint8_t getShiftState();
uint8_t normaliseShift(uint8_t shift);  // bits 0-3, both Shift keys as bit 0
// Translates a key word (shift state folded in) through KeyMap: the code, or 0.
uint8_t translateKeyWord(uint16_t word);
// What a key read gave.
enum KeyRead : int {
    noKey = 0,         // nothing (noWait only)
    characterKey = 1,  // a plain character in ch
    codeKey = 2,       // a KeyMap code in ch
};
KeyRead readKey(uint8_t& ch, bool noWait);
// Reads one key as readKey does, but keeps both bytes of a double-byte
// character typed as one keystroke (for the entry dialogs that take text):
// for a character, trail is set to its second byte for a lead byte, else 0.
KeyRead readTextKey(uint8_t& ch, uint8_t& trail, bool noWait);
// A key read without echo as DOS gives it: the character byte; an extended
// key gives 0 and its scan code on the next call.
uint8_t readCharNoEcho();
// Forgets the scan code readCharNoEcho still holds (a box that read a whole
// key does not leave half of it for the next one).
void discardPendingScan();

// labels: 12 labels of 6 bytes each.
void drawKeyBar(const char* const labels[12]);
void drawTitle(const char* text);
void drawBanner(const char* text);
void drawLeftPanelTitle(const char* text);
void drawRightPanelTitle(const char* text);
void clearTopBox();
void clearLeftPanel();
void clearRightPanel();

}  // namespace screen
