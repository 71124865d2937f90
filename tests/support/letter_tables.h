// The letters of a screen's CommandKeys record as the tests walk them: each
// letter with its set, its function key and the label the key bar shows for
// it, and the key a user types for it.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

#include "screen/command_keys.h"
#include "support/bios_keys.h"

namespace letters {

struct Letter {
    int set;            // screen::plainSet, shiftSet or ctrlSet
    int position;       // function key position + 1
    char letter;        // as the table holds it
    std::string label;  // the key bar's label, without its blanks
    uint8_t typed;      // the character typed: lower case, or the control character
    uint8_t shift;      // the shift state typed with it
};

// The label without the blanks around it.
inline std::string trimmed(const char* label) {
    std::string s(label, 6);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

// The letter a label marks: its one capital (0 for none).
inline char markedLetter(const std::string& label) {
    for (char c : label)
        if (std::isupper(static_cast<unsigned char>(c))) return c;
    return 0;
}

inline const char* setName(int set) { return set == 0 ? "plain " : set == 1 ? "shift " : "ctrl "; }

// Calls f(Letter) for every letter of every set the record has.
template <typename F>
void forEachLetter(const screen::CommandKeys& keys, F f) {
    const uint8_t shiftOf[3] = {0, bioskey::shift, bioskey::ctrl};
    for (int set = 0; set < 3; ++set) {
        const char* table = keys.letters[set];
        if (!table) continue;
        for (int i = 0; i < 12 && table[i] != 0; ++i) {
            const char letter = table[i];
            if (letter == ' ') continue;
            // The plain and Shift sets take the letter as typed (lower case
            // here), Ctrl the control character.
            const auto typed = set == 2 ? static_cast<uint8_t>(letter - 0x40)
                                        : static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(letter)));
            f(Letter{set, i + 1, letter, trimmed(keys.labels[set][i]), typed, shiftOf[set]});
        }
    }
}

}  // namespace letters
