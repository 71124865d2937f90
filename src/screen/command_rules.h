// What a screen's state does to a command, and the look-up in a screen's
// command table. The FAT and sector editors each keep one table: a row per
// key and command, with the verdict in each of the screen's states.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/screen.h"

namespace screen {

enum class Verdict : uint8_t {
    run,     // the command runs
    beep,    // refused with a beep
    ignore,  // the key does nothing
};

// The row of the table (rows with a `code`) whose command runs for the key
// in the state that verdictOf reads: a key may stand for two commands, one
// row each, and the row that runs in the state is taken. nullptr when none
// runs; the first row of the key then decides whether that beeps.
template <typename Rule, size_t N, typename VerdictOf>
const Rule* runningRule(const Rule (&rules)[N], uint8_t code, VerdictOf verdictOf) {
    const Rule* first = nullptr;
    for (const Rule& rule : rules) {
        if (rule.code != code) continue;
        if (verdictOf(rule) == Verdict::run) return &rule;
        if (!first) first = &rule;
    }
    if (first && verdictOf(*first) == Verdict::beep) beep();
    return nullptr;
}

}  // namespace screen
