// A screen's command keys: the key-bar label sets that follow the Shift and
// Ctrl keys, the letter tables that turn a typed letter into a function key,
// and the wait for the next command with the bar following the held keys.
// The main menu, the sector editor and the FAT and directory editors each
// describe theirs in one CommandKeys record.
#pragma once

#include <cstdint>

namespace screen {

// The three sets of a screen; their function keys give the codes of
// keyF, keyShiftF and keyCtrlF.
enum CommandKeySet : int { plainSet = 0, shiftSet = 1, ctrlSet = 2 };

struct CommandKeys {
    // Per set: 12 labels of 6 bytes, F1 to F12, as drawKeyBar takes them;
    // nullptr when the screen has no such set (the plain one is shown).
    const char* const* labels[3] = {nullptr, nullptr, nullptr};
    // Per set: the letter table, position i standing for function key i + 1
    // of the set (up to 12 positions; a blank position is no letter);
    // nullptr when the set has none. The plain and Shift tables are matched
    // by the typed character made upper-case, the Ctrl table by the
    // character + 0x40 (Ctrl+I, the character 0x09, matches 'I').
    const char* letters[3] = {nullptr, nullptr, nullptr};
};

// The set the shift state (as getShiftState gives it, either Shift key
// counting) selects: Shift before Ctrl; a set the screen lacks gives the
// plain set.
int commandKeySet(const CommandKeys& keys, uint8_t shift);
// The bar of the set on row H - 1, that row refreshed.
void drawCommandKeys(const CommandKeys& keys, int set);
// A typed character with the shift state that came with it, looked up in
// the letter table of the set that state selects: the function-key code,
// or 0 when it is no letter there.
uint8_t letterCommand(const CommandKeys& keys, uint8_t ch, uint8_t shift);

// Waits for the next command and returns its code: a key code of the key
// reader, or the function-key code of a typed letter; 0 for a character
// that is no letter (then *plain, when given, holds the character; it is 0
// otherwise). While it waits, the bar shows the set of the held keys; a
// screen with only the plain set waits in the key reader.
uint8_t waitCommand(const CommandKeys& keys, uint8_t* plain = nullptr);
// True while waitCommand waits (a screen drawn again at a new size shows its
// cursor then; under a box opened by a command it does not).
bool waitingForCommand();

}  // namespace screen
