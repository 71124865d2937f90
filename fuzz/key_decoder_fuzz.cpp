// Terminal input bytes into the key decoder, of every terminal family, with
// and without the kitty protocol and the start-up position report awaited.
//
// Input: one byte of settings (family, kitty answer, report awaited, a live
// shift state), one byte that seeds how the rest is cut into reads and how
// much time passes between them, then the bytes the terminal sends.
//
// What must hold: every byte is used up once the time has passed; the
// bytes read so far never give more keystrokes than there were bytes, and no key word is 0; the second
// byte of a double-byte character only ever follows its lead byte; and how
// the bytes are cut into reads does not change the keys they give, as long
// as no time passes in between.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/cp932.h"
#include "platform/host/term_keys.h"
#include "check.h"

using hostterm::KeyDecoder;
using hostterm::KeyEvent;
using hostterm::TermFamily;

namespace {

struct Settings {
    TermFamily family;
    bool kitty, awaitReport;
    int liveShift;
};

KeyDecoder make(const Settings& s, long now) {
    KeyDecoder d(s.family);
    d.kittyReplied = s.kitty;
    if (s.awaitReport) d.expectPositionReportAt(1, 1, 3, now);
    return d;
}

void checkKeys(const std::deque<KeyEvent>& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
        FUZZ_CHECK(keys[i].word != 0);
        if (keys[i].continuesKeystroke) {
            // Only after the lead byte of a double-byte character.
            FUZZ_CHECK(i > 0 && !keys[i - 1].continuesKeystroke && (keys[i - 1].word >> 8) == 0 &&
                  cp932::isLeadByte(static_cast<uint8_t>(keys[i - 1].word)));
            FUZZ_CHECK((keys[i].word >> 8) == 0);
        }
    }
}

bool sameKeys(const std::deque<KeyEvent>& a, const std::deque<KeyEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].word != b[i].word || a[i].shift != b[i].shift || a[i].continuesKeystroke != b[i].continuesKeystroke)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const TermFamily families[4] = {TermFamily::xterm, TermFamily::vt220, TermFamily::rxvt,
                                           TermFamily::linuxConsole};
    const Settings s{families[data[0] & 3], (data[0] & 4) != 0, (data[0] & 8) != 0,
                     (data[0] & 16) ? (data[0] >> 5) & 0x0F : -1};
    uint32_t seed = data[1] * 2654435761u + 1;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % n;
    };
    // A keystroke burst, not a paste: the byte-by-byte decoder below takes
    // time in the square of an unfinished sequence's length.
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const size_t n = std::min<size_t>(size - 2, 512);

    // Cut into reads with time between them.
    long now = 1000;
    KeyDecoder timed = make(s, now);
    size_t pos = 0;
    while (pos < n) {
        size_t len = 1 + next(16);
        if (len > n - pos) len = n - pos;
        timed.feed(bytes + pos, len, now, s.liveShift);
        pos += len;
        FUZZ_CHECK(timed.keys.size() <= pos);  // no more keystrokes than bytes so far
        now += static_cast<long>(next(4) == 0 ? next(120) : next(3));
        timed.tick(now, s.liveShift);
        FUZZ_CHECK(timed.keys.size() <= pos);
    }
    now += 10000;
    timed.tick(now, s.liveShift);
    FUZZ_CHECK(timed.msUntilTimeout(now) == -1);  // nothing left waiting
    FUZZ_CHECK(timed.keys.size() <= n);
    checkKeys(timed.keys);

    // At one moment: all at once, and byte by byte.
    KeyDecoder whole = make(s, 1000);
    whole.feed(bytes, n, 1000, s.liveShift);
    whole.tick(20000, s.liveShift);
    FUZZ_CHECK(whole.msUntilTimeout(20000) == -1);
    checkKeys(whole.keys);
    KeyDecoder single = make(s, 1000);
    for (size_t i = 0; i < n; ++i) single.feed(bytes + i, 1, 1000, s.liveShift);
    single.tick(20000, s.liveShift);
    FUZZ_CHECK(single.msUntilTimeout(20000) == -1);
    FUZZ_CHECK(sameKeys(whole.keys, single.keys));
    FUZZ_CHECK(whole.kittyReplied == single.kittyReplied && whole.reportedColumn == single.reportedColumn);
    return 0;
}
