#include "screen/command_keys.h"

#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"

namespace screen {

namespace {

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

const uint8_t firstCode[3] = {keyF1, keyShiftF1, keyCtrlF1};

bool waiting = false;

// Marks the wait for its length.
struct Waiting {
    bool before = waiting;
    Waiting() { waiting = true; }
    ~Waiting() { waiting = before; }
};

}  // namespace

int commandKeySet(const CommandKeys& keys, uint8_t shift) {
    shift = normaliseShift(shift);
    if ((shift & 0x01) && keys.labels[shiftSet]) return shiftSet;
    if ((shift & 0x04) && keys.labels[ctrlSet]) return ctrlSet;
    return plainSet;
}

void drawCommandKeys(const CommandKeys& keys, int set) {
    if (set < plainSet || set > ctrlSet || !keys.labels[set]) set = plainSet;
    drawKeyBar(keys.labels[set]);
    refreshRows(originY + usableRows - 1, originY + usableRows - 1);
}

uint8_t letterCommand(const CommandKeys& keys, uint8_t ch, uint8_t shift) {
    const int set = commandKeySet(keys, shift);
    const char* table = keys.letters[set];
    if (!table || ch == 0) return 0;
    const auto c = set == ctrlSet ? static_cast<uint8_t>(ch + 0x40) : upper(ch);
    for (int i = 0; i < 12 && table[i]; ++i) {
        if (table[i] != ' ' && static_cast<uint8_t>(table[i]) == c) return static_cast<uint8_t>(firstCode[set] + i);
    }
    return 0;
}

bool waitingForCommand() { return waiting; }

uint8_t waitCommand(const CommandKeys& keys, uint8_t* plain) {
    Waiting mark;
    if (plain) *plain = 0;
    uint8_t ch = 0;
    int shown = plainSet;
    // The bar in effect is drawn again over a screen drawn at a new size.
    RedrawOnResize bar([&] {
        const int set = shown < 0 ? plainSet : shown;
        drawKeyBar(keys.labels[set] ? keys.labels[set] : keys.labels[plainSet]);
    });
    if (!keys.labels[shiftSet] && !keys.labels[ctrlSet]) {
        // One set: nothing to follow, and one letter table whatever is held.
        drawCommandKeys(keys, plainSet);
        const KeyRead got = readKey(ch, false);
        if (got == codeKey) return ch;
        if (got == noKey) return 0;
        uint8_t code = letterCommand(keys, ch, 0);
        if (code == 0 && plain) *plain = ch;
        return code;
    }
    shown = -1;
    for (;;) {
        uint8_t shift = getShiftState();
        int set = commandKeySet(keys, shift);
        if (set != shown) {
            drawCommandKeys(keys, set);
            shown = set;
        }
        // The shift state that goes with a typed letter is the one seen
        // while the key waits at the head of the queue; a key that arrives
        // during this poll would otherwise be read with the state sampled
        // before it came.
        if (!keyAvailable()) continue;
        shift = getShiftState();
        const KeyRead got = readKey(ch, true);
        if (got == noKey) continue;
        if (got == codeKey) return ch;
        uint8_t code = letterCommand(keys, ch, shift);
        if (code == 0 && plain) *plain = ch;
        return code;
    }
}

}  // namespace screen
