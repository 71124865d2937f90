// Terminal input sequences of each terminal family and the BIOS key words
// (with shift state) they must give.
#include "platform/host/term_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "screen/keys.h"

using hostterm::KeyDecoder;
using hostterm::KeyEvent;
using hostterm::TermFamily;

namespace {

// These are bit flags, so a row can ask for S | C and one comparison checks the whole shift state.
constexpr uint8_t S = hostterm::kLeftShift, C = hostterm::kCtrl, A = hostterm::kAlt;

// One expected key. The word has the BIOS scan code in its high byte and the character in its low
// byte: 0x1E61 is scan code 0x1E with 'a', 0x61.
struct Key {
    uint16_t word;
    uint8_t shift;
};

// One table row: the bytes a terminal sends and the keys they have to give, in order. An empty key
// list means that the bytes must be swallowed without giving a key.
struct Case {
    TermFamily family;
    const char* name;
    std::string input;
    int liveShift;  // -1: the terminal reports none
    std::vector<Key> keys;
};

// Feeds the input as one read at time 1000, then moves the clock on by the Esc timeout. Without
// the tick a lone Esc, or an ESC [ with nothing behind it, would still be held back and missing
// from the result. Each call uses a new decoder, so no state passes from one row to the next.
std::vector<KeyEvent> decode(TermFamily family, const std::string& input, int liveShift) {
    KeyDecoder d(family);
    d.feed(input.data(), input.size(), 1000, liveShift);
    d.tick(1000 + KeyDecoder::kEscTimeoutMs, liveShift);
    return {d.keys.begin(), d.keys.end()};
}

// Short names for the table rows; they must not clash with S, C and A above, which stand in the
// same rows.
const TermFamily X = TermFamily::xterm, V = TermFamily::vt220, R = TermFamily::rxvt, L = TermFamily::linuxConsole;

const std::vector<Case> kCases = {
    // xterm: modifiers in the parameters.
    {X, "up", "\x1b[A", -1, {{0x4800, 0}}},
    {X, "up, cursor key mode", "\x1bOA", -1, {{0x4800, 0}}},
    {X, "shift up", "\x1b[1;2A", -1, {{0x4800, S}}},
    {X, "ctrl up", "\x1b[1;5A", -1, {{0x8D00, C}}},
    {X, "alt up", "\x1b[1;3A", -1, {{0x9800, A}}},
    {X, "ctrl left", "\x1b[1;5D", -1, {{0x7300, C}}},
    {X, "alt down", "\x1b[1;3B", -1, {{0xA000, A}}},
    {X, "home", "\x1b[H", -1, {{0x4700, 0}}},
    {X, "end", "\x1b[F", -1, {{0x4F00, 0}}},
    {X, "insert", "\x1b[2~", -1, {{0x5200, 0}}},
    {X, "delete", "\x1b[3~", -1, {{0x5300, 0}}},
    {X, "page up", "\x1b[5~", -1, {{0x4900, 0}}},
    {X, "page down", "\x1b[6~", -1, {{0x5100, 0}}},
    {X, "f1", "\x1bOP", -1, {{0x3B00, 0}}},
    {X, "shift f1", "\x1b[1;2P", -1, {{0x5400, S}}},
    {X, "ctrl f1", "\x1b[1;5P", -1, {{0x5E00, C}}},
    {X, "alt f1", "\x1b[1;3P", -1, {{0x6800, A}}},
    {X, "shift f3", "\x1b[1;2R", -1, {{0x5600, S}}},
    {X, "f5", "\x1b[15~", -1, {{0x3F00, 0}}},
    {X, "shift f10", "\x1b[21;2~", -1, {{0x5D00, S}}},
    {X, "f11", "\x1b[23~", -1, {{0x8500, 0}}},
    {X, "shift f11", "\x1b[23;2~", -1, {{0x8700, S}}},
    {X, "ctrl f12", "\x1b[24;5~", -1, {{0x8A00, C}}},
    {X, "enter", "\r", -1, {{0x1C0D, 0}}},
    {X, "esc alone", "\x1b", -1, {{0x011B, 0}}},
    {X, "backspace as DEL", "\x7f", -1, {{0x0E08, 0}}},
    {X, "backspace as BS", "\x08", -1, {{0x0E08, 0}}},
    {X, "tab", "\t", -1, {{0x0F09, 0}}},
    {X, "shift tab", "\x1b[Z", -1, {{0x0F00, S}}},
    {X, "ctrl e", "\x05", -1, {{0x1205, C}}},
    {X, "ctrl c", "\x03", -1, {{0x2E03, C}}},
    {X, "ctrl s", "\x13", -1, {{0x1F13, C}}},
    {X, "ctrl v", "\x16", -1, {{0x2F16, C}}},
    {X, "letter", "a", -1, {{0x1E61, 0}}},
    {X, "upper-case letter counts as shifted", "A", -1, {{0x1E41, S}}},
    {X, "digit", "5", -1, {{0x0635, 0}}},
    {X, "alt h", "\x1bh", -1, {{0x2300, A}}},
    {X, "alt shift h", "\x1bH", -1, {{0x2300, A | S}}},
    {X, "alt 1", "\x1b" "1", -1, {{0x7800, A}}},
    {X, "alt shift 1", "\x1b!", -1, {{0x7800, A}}},
    {X, "alt shift 0", "\x1b)", -1, {{0x8100, A}}},
    {X, "alt shift -", "\x1b_", -1, {{0x8200, A}}},
    {X, "alt shift =", "\x1b+", -1, {{0x8300, A}}},
    {X, "alt shift [", "\x1b{", -1, {{0x1A00, A}}},
    {X, "alt [ alone", "\x1b[", -1, {{0x1A00, A}}},
    {X, "esc prefix before a sequence", "\x1b\x1b[A", -1, {{0x9800, A}}},
    {X, "two escs", "\x1b\x1b", -1, {{0x011B, 0}, {0x011B, 0}}},
    {X, "type-ahead kept", "ab\r\x1b[B", -1, {{0x1E61, 0}, {0x3062, 0}, {0x1C0D, 0}, {0x5000, 0}}},
    {X, "double-byte text", "\xe3\x81\x82", -1, {{0x0082, 0}, {0x00A0, 0}}},
    {X, "half-width katakana", "\xef\xbd\xb1", -1, {{0x00B1, 0}}},
    {X, "wave dash as input methods send it", "\xe3\x80\x9c", -1, {{0x0081, 0}, {0x0060, 0}}},
    {X, "character without a code dropped", "\xf0\x9f\x98\x80", -1, {}},
    {X, "unknown sequence dropped", "\x1b[Iq", -1, {{0x1071, 0}}},
    // VT220: no modifier parameters; F13-F20 stand for Shift+F3-F10.
    {V, "f1", "\x1bOP", -1, {{0x3B00, 0}}},
    {V, "f4", "\x1bOS", -1, {{0x3E00, 0}}},
    {V, "home", "\x1b[1~", -1, {{0x4700, 0}}},
    {V, "end", "\x1b[4~", -1, {{0x4F00, 0}}},
    {V, "f13 is shift f3", "\x1b[25~", -1, {{0x5600, S}}},
    {V, "f20 is shift f10", "\x1b[34~", -1, {{0x5D00, S}}},
    {V, "f12", "\x1b[24~", -1, {{0x8600, 0}}},
    // rxvt: $ Shift, ^ Ctrl, @ both; lower-case finals for shifted arrows.
    {R, "f1", "\x1b[11~", -1, {{0x3B00, 0}}},
    {R, "f4", "\x1b[14~", -1, {{0x3E00, 0}}},
    {R, "home", "\x1b[7~", -1, {{0x4700, 0}}},
    {R, "end", "\x1b[8~", -1, {{0x4F00, 0}}},
    {R, "shift up", "\x1b[a", -1, {{0x4800, S}}},
    {R, "shift left", "\x1b[d", -1, {{0x4B00, S}}},
    {R, "ctrl up", "\x1bOa", -1, {{0x8D00, C}}},
    {R, "ctrl right", "\x1bOc", -1, {{0x7400, C}}},
    {R, "alt up", "\x1b\x1b[A", -1, {{0x9800, A}}},
    {R, "shift insert", "\x1b[2$", -1, {{0x5200, S}}},
    {R, "ctrl page up", "\x1b[5^", -1, {{0x8400, C}}},
    {R, "ctrl f1", "\x1b[11^", -1, {{0x5E00, C}}},
    {R, "shift f11", "\x1b[23$", -1, {{0x8700, S}}},
    {R, "shift f3", "\x1b[25~", -1, {{0x5600, S}}},
    {R, "ctrl shift f1", "\x1b[11@", -1, {{0x5E00, C | S}}},
    // Linux console: F1-F5 as CSI [ A-E, modifiers from the console's
    // shift state.
    {L, "f1", "\x1b[[A", 0, {{0x3B00, 0}}},
    {L, "f5", "\x1b[[E", 0, {{0x3F00, 0}}},
    {L, "f11", "\x1b[23~", 0, {{0x8500, 0}}},
    {L, "shift f1 sent as f11", "\x1b[23~", S, {{0x5400, S}}},
    {L, "shift f2 sent as f12", "\x1b[24~", S, {{0x5500, S}}},
    {L, "shift f5 sent as f15", "\x1b[28~", S, {{0x5800, S}}},
    {L, "ctrl f1 sent as f1", "\x1b[[A", C, {{0x5E00, C}}},
    {L, "ctrl up", "\x1b[A", C, {{0x8D00, C}}},
    {L, "shift up", "\x1b[A", S, {{0x4800, S}}},
    {L, "home", "\x1b[1~", 0, {{0x4700, 0}}},
    {L, "upper-case letter with the console's state", "A", S, {{0x1E41, S}}},
    // Kitty keyboard protocol.
    {X, "kitty letter", "\x1b[97u", -1, {{0x1E61, 0}}},
    {X, "kitty shifted letter", "\x1b[97:65;2;65u", -1, {{0x1E41, S}}},
    {X, "kitty shifted letter, no alternate", "\x1b[97;2u", -1, {{0x1E41, S}}},
    {X, "kitty ctrl e", "\x1b[101;5u", -1, {{0x1205, C}}},
    {X, "kitty ctrl shift s", "\x1b[115;6u", -1, {{0x1F13, C | S}}},
    {X, "kitty alt h", "\x1b[104;3u", -1, {{0x2300, A}}},
    {X, "kitty enter", "\x1b[13u", -1, {{0x1C0D, 0}}},
    {X, "kitty shift enter", "\x1b[13;2u", -1, {{0x1C0D, S}}},
    {X, "modifyOtherKeys shift enter", "\x1b[27;2;13~", -1, {{0x1C0D, S}}},
    {X, "kitty esc", "\x1b[27u", -1, {{0x011B, 0}}},
    {X, "kitty backspace", "\x1b[127u", -1, {{0x0E08, 0}}},
    {X, "kitty shift tab", "\x1b[9;2u", -1, {{0x0F00, S}}},
    {X, "kitty ctrl [", "\x1b[91;5u", -1, {{0x1A1B, C}}},
    {X, "kitty ctrl up", "\x1b[1;5A", -1, {{0x8D00, C}}},
    {X, "kitty f3", "\x1b[13~", -1, {{0x3D00, 0}}},
    {X, "kitty shift f1", "\x1b[1;2P", -1, {{0x5400, S}}},
    {X, "kitty f12 as private-use code", "\x1b[57375u", -1, {{0x8600, 0}}},
    {X, "kitty keypad digit", "\x1b[57399u", -1, {{0x0B30, 0}}},
    {X, "kitty keypad up", "\x1b[57419u", -1, {{0x4800, 0}}},
    {X, "kitty repeat counts", "\x1b[97;1:2u", -1, {{0x1E61, 0}}},
    {X, "kitty release dropped", "\x1b[97;1:3u", -1, {}},
    {X, "kitty arrow release dropped", "\x1b[1;1:3A", -1, {}},
    {X, "kitty shift press is no key", "\x1b[57441;2u", -1, {}},
    {X, "kitty text of a key", "\x1b[12354;1;12354u", -1, {{0x0082, 0}, {0x00A0, 0}}},
    {X, "kitty answers are no keys", "\x1b[?15u\x1b[?62;22c", -1, {}},
};

// gtest finds this overload through the namespace of Case and then shows a row by its name instead
// of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, GivesTheBiosKeyWords) {
    const Case& c = GetParam();
    auto got = decode(c.family, c.input, c.liveShift);
    // Has to be an ASSERT, because the loop indexes c.keys by the number of keys decoded.
    ASSERT_EQ(got.size(), c.keys.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].word, c.keys[i].word) << c.name << " key " << i << std::hex << " got 0x" << got[i].word;
        EXPECT_EQ(got[i].shift, c.keys[i].shift) << c.name << " key " << i;
    }
}

// gtest accepts only letters, digits and underscores in these names and wants each to be unique.
// "alt shift -", "alt shift =" and "alt shift [" all turn into alt_shift__, so the row's index
// goes on the end.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    static const char* families[] = {"xterm", "vt220", "rxvt", "linux"};
    // The enum value is the index here, so the order of the names has to follow the declaration of
    // TermFamily.
    std::string s = std::string(families[static_cast<int>(info.param.family)]) + "_" + info.param.name;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Families, KeyDecoderTable, ::testing::ValuesIn(kCases), caseName);

TEST(KeyDecoder, DoubleByteCharacterIsOneKeystroke) {
    auto got = decode(X, "\xe6\xbc\xa2x", -1);  // 漢 = 0x8ABF, then 'x'
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].word, 0x008A);
    // Only the second byte is marked as continuing, which lets a reader take both words as one
    // press. The x after it must start a new keystroke.
    EXPECT_FALSE(got[0].continuesKeystroke);
    EXPECT_EQ(got[1].word, 0x00BF);
    EXPECT_TRUE(got[1].continuesKeystroke);
    EXPECT_FALSE(got[2].continuesKeystroke);
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
    KeyDecoder d;
    d.feed("\x1b", 1, 1000);
    EXPECT_TRUE(d.keys.empty());
    // The Esc came in at 1000, so at 1010 ten milliseconds of the wait are used up.
    EXPECT_EQ(d.msUntilTimeout(1010), KeyDecoder::kEscTimeoutMs - 10);
    // One millisecond short of the timeout, Esc must still be held back.
    d.tick(1000 + KeyDecoder::kEscTimeoutMs - 1);
    EXPECT_TRUE(d.keys.empty());
    // The rest of a sequence arriving in time makes it a key of its own.
    d.feed("[B", 2, 1020);
    ASSERT_EQ(d.keys.size(), 1u);
    EXPECT_EQ(d.keys.front().word, 0x5000);
    d.keys.clear();
    d.feed("\x1b", 1, 2000);
    // The timeout counts as reached at exactly kEscTimeoutMs. The Esc then comes out as 0x011B,
    // scan code 1 with character 0x1B.
    d.tick(2000 + KeyDecoder::kEscTimeoutMs);
    ASSERT_EQ(d.keys.size(), 1u);
    EXPECT_EQ(d.keys.front().word, 0x011B);
    // With nothing pending the answer is -1 and not zero, so a caller can tell "no deadline" from
    // "due now".
    EXPECT_EQ(d.msUntilTimeout(3000), -1);
}

TEST(KeyDecoder, SplitSequencesAndUtf8Join) {
    KeyDecoder d;
    const std::string s = "\x1b[1;5A\xe3\x81\x82";
    // Gives the decoder one byte per read, a millisecond apart: six bytes of Ctrl+Up, then three
    // of あ. A half-read sequence or character has to survive from one feed to the next, or its
    // bytes would come out as separate keys.
    for (size_t i = 0; i < s.size(); ++i) d.feed(&s[i], 1, 1000 + static_cast<long>(i));
    ASSERT_EQ(d.keys.size(), 3u);
    EXPECT_EQ(d.keys[0].word, 0x8D00);
    EXPECT_EQ(d.keys[1].word, 0x0082);
    EXPECT_EQ(d.keys[2].word, 0x00A0);
}

TEST(KeyDecoder, PositionReportAskedForIsNoKey) {
    KeyDecoder d;
    d.expectPositionReport = true;
    // Two sequences of the same form, six bytes each. The first is taken as the answer, row 1 and
    // column 3; the second is no longer expected and so is Shift+F3, 0x5600.
    d.feed("\x1b[1;3R\x1b[1;2R", 12, 1000);
    EXPECT_EQ(d.reportedRow, 1);
    EXPECT_EQ(d.reportedColumn, 3);
    ASSERT_EQ(d.keys.size(), 1u) << "only one answer was asked for";
    EXPECT_EQ(d.keys.front().word, 0x5600);
    // No answer before the device attributes: none is coming.
    KeyDecoder d2;
    d2.expectPositionReport = true;
    d2.feed("\x1b[?62c", 6, 1000);
    EXPECT_FALSE(d2.expectPositionReport);
}

// xterm sends Shift, Alt and Ctrl with F3 as CSI 1;<mod>R, the form of the
// start-up cursor position report. A terminal that never answers must not
// make the first such key vanish: the answer is awaited for a short time
// only, and only a row and column the probe can give are one.
TEST(KeyDecoder, PositionReportIsAwaitedBrieflyAndOnlyWhereTheProbeLeftTheCursor) {
    // Time and position alone tell an answer from a key. ESC [ 1;2R after 5 ms is the answer with
    // column 2, while the same bytes after 250 ms are Shift+F3. Column 5 or 6, or row 7, makes it
    // a key even 1 ms after the probe.
    struct Case {
        const char* what;
        const char* bytes;
        long afterMs;       // since the probe
        uint16_t key;       // 0: taken as the answer
        long column;        // the answer's column when taken
    } cases[] = {
        {"narrow answer in time", "\x1b[1;2R", 5, 0, 2},
        {"wide answer in time", "\x1b[1;3R", 150, 0, 3},
        {"Shift+F3 after the wait", "\x1b[1;2R", 250, 0x5600, 0},
        {"Alt+F3 after the wait", "\x1b[1;3R", 1000, 0x6A00, 0},
        {"Ctrl+F3 at once: no column the probe gives", "\x1b[1;5R", 1, 0x6000, 0},
        {"Ctrl+Shift+F3 at once", "\x1b[1;6R", 1, 0x6000, 0},
        {"a row the probe cannot give", "\x1b[7;2R", 1, 0x5600, 0},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        d.expectPositionReportAt(1, 1, 3, 1000);
        // A tick halfway must not cut the wait short: in the 150 ms case it comes at 75 ms, and
        // the answer still has to be accepted afterwards.
        d.tick(1000 + c.afterMs / 2);
        d.feed(c.bytes, std::char_traits<char>::length(c.bytes), 1000 + c.afterMs);
        if (c.key == 0) {
            EXPECT_TRUE(d.keys.empty()) << c.what;
            EXPECT_EQ(d.reportedRow, 1) << c.what;
            EXPECT_EQ(d.reportedColumn, c.column) << c.what;
            EXPECT_FALSE(d.expectPositionReport) << c.what;
        } else {
            ASSERT_EQ(d.keys.size(), 1u) << c.what;
            EXPECT_EQ(d.keys.front().word, c.key) << c.what;
            // The column stays 0, so whoever asked for the position cannot take the key for an
            // answer.
            EXPECT_EQ(d.reportedColumn, 0) << c.what;
        }
    }
    // The wait ends with the time even when nothing comes in.
    KeyDecoder d;
    d.expectPositionReportAt(1, 1, 3, 1000);
    d.tick(1000 + KeyDecoder::kPositionReportMs);
    // The limit itself still belongs to the wait; one millisecond later it is over.
    EXPECT_TRUE(d.expectPositionReport);
    d.tick(1001 + KeyDecoder::kPositionReportMs);
    EXPECT_FALSE(d.expectPositionReport);
}

// A sequence too long for any key is dropped whole, its final byte too, and
// the same whether it came in one read or byte by byte (found by fuzzing:
// cut into reads, its parameter bytes came out as typed keys).
TEST(KeyDecoder, OverLongSequenceIsDroppedWholeHoweverItIsRead) {
    for (const std::string& seq : {"\x1b[" + std::string(70, ';') + "37A", "\x1bO" + std::string(70, '1') + "P",
                                   "\x1b[" + std::string(70, '5') + "~"}) {
        // The x shows that the decoder finds the end of the dropped sequence. It must be the only
        // key, 0x2D78, scan code 0x2D with 'x'; with no x, a decoder stuck inside the sequence
        // would look the same as a correct one.
        const std::string s = seq + "x";
        KeyDecoder whole, split;
        whole.feed(s.data(), s.size(), 1000);
        for (size_t i = 0; i < s.size(); ++i) split.feed(&s[i], 1, 1000);
        // Moves the clock a full second on, so bytes still held back would come out now and spoil
        // the count of one.
        whole.tick(2000);
        split.tick(2000);
        for (const KeyDecoder* d : {&whole, &split}) {
            ASSERT_EQ(d->keys.size(), 1u) << seq.substr(0, 3);
            EXPECT_EQ(d->keys.front().word, 0x2D78) << seq.substr(0, 3);
        }
    }
}

TEST(KeyDecoder, KittyModifiersFollowPressAndRelease) {
    KeyDecoder d;
    auto feed = [&](const char* s) { d.feed(s, std::char_traits<char>::length(s), 1000); };
    feed("\x1b[?15u");
    // The answer to the protocol query only sets this flag; the check at the end of the test shows
    // that it gave no key.
    EXPECT_TRUE(d.kittyReplied);
    feed("\x1b[57441;2u");  // left Shift down
    EXPECT_TRUE(d.liveModsKnown);
    EXPECT_EQ(d.liveMods, S);
    // The parameter is 1 plus the modifier bits, here 1 + Shift 1 + Ctrl 4 = 6.
    feed("\x1b[57442;6u");  // Ctrl down too
    EXPECT_EQ(d.liveMods, S | C);
    // The 3 after the colon marks a release, and 5 is 1 + Ctrl 4: Shift has to leave liveMods
    // while Ctrl stays.
    feed("\x1b[57441;5:3u");  // Shift up
    EXPECT_EQ(d.liveMods, C);
    feed("\x1b[57442;1:3u");  // Ctrl up
    EXPECT_EQ(d.liveMods, 0);
    // The parameter is 2 for either Shift key, so the side can only come from the key code, 57447
    // here against 57441 for the left one.
    feed("\x1b[57447;2u");  // right Shift down
    EXPECT_EQ(d.liveMods, hostterm::kRightShift);
    // Modifiers pressed on their own change liveMods but must not put anything in the key queue.
    EXPECT_TRUE(d.keys.empty());
}

// Every modifier combination of every special key, in each encoding that
// sends them, against the BIOS scan codes (plain, Shift, Ctrl, Alt; the BIOS
// takes Alt before Ctrl before Shift).
struct BiosKey {
    const char* name;
    // The index is the column biosWord picks: 0 plain, 1 Shift, 2 Ctrl, 3 Alt. The arrows and the
    // keys from home to page down have equal codes in the first two columns, so for them Shift
    // shows only in the shift state; F1 changes from 0x3B to 0x54.
    uint8_t scan[4];
    const char* xterm;  // the xterm sequence with "%" for the modifier parameter
    const char* rxvt;   // the rxvt sequence without its final '~', '$', '^' or '@'; nullptr if none
};
// The order matters, since the test of the short forms picks rows by index: 0 to 3 are the arrows,
// 4 to 9 home to page down, 10 to 21 F1 to F12. A row put in between would shift the numbers used
// there.
const BiosKey kBiosKeys[] = {
    {"up", {0x48, 0x48, 0x8D, 0x98}, "\x1b[1;%A", nullptr},
    {"down", {0x50, 0x50, 0x91, 0xA0}, "\x1b[1;%B", nullptr},
    {"right", {0x4D, 0x4D, 0x74, 0x9D}, "\x1b[1;%C", nullptr},
    {"left", {0x4B, 0x4B, 0x73, 0x9B}, "\x1b[1;%D", nullptr},
    {"home", {0x47, 0x47, 0x77, 0x97}, "\x1b[1;%H", "\x1b[7"},
    {"end", {0x4F, 0x4F, 0x75, 0x9F}, "\x1b[1;%F", "\x1b[8"},
    {"insert", {0x52, 0x52, 0x92, 0xA2}, "\x1b[2;%~", "\x1b[2"},
    {"delete", {0x53, 0x53, 0x93, 0xA3}, "\x1b[3;%~", "\x1b[3"},
    {"page up", {0x49, 0x49, 0x84, 0x99}, "\x1b[5;%~", "\x1b[5"},
    {"page down", {0x51, 0x51, 0x76, 0xA1}, "\x1b[6;%~", "\x1b[6"},
    {"f1", {0x3B, 0x54, 0x5E, 0x68}, "\x1b[1;%P", "\x1b[11"},
    {"f2", {0x3C, 0x55, 0x5F, 0x69}, "\x1b[1;%Q", "\x1b[12"},
    {"f3", {0x3D, 0x56, 0x60, 0x6A}, "\x1b[1;%R", "\x1b[13"},
    {"f4", {0x3E, 0x57, 0x61, 0x6B}, "\x1b[1;%S", "\x1b[14"},
    {"f5", {0x3F, 0x58, 0x62, 0x6C}, "\x1b[15;%~", "\x1b[15"},
    {"f6", {0x40, 0x59, 0x63, 0x6D}, "\x1b[17;%~", "\x1b[17"},
    {"f7", {0x41, 0x5A, 0x64, 0x6E}, "\x1b[18;%~", "\x1b[18"},
    {"f8", {0x42, 0x5B, 0x65, 0x6F}, "\x1b[19;%~", "\x1b[19"},
    {"f9", {0x43, 0x5C, 0x66, 0x70}, "\x1b[20;%~", "\x1b[20"},
    {"f10", {0x44, 0x5D, 0x67, 0x71}, "\x1b[21;%~", "\x1b[21"},
    {"f11", {0x85, 0x87, 0x89, 0x8B}, "\x1b[23;%~", "\x1b[23"},
    {"f12", {0x86, 0x88, 0x8A, 0x8C}, "\x1b[24;%~", "\x1b[24"},
};

uint16_t biosWord(const BiosKey& k, uint8_t shift) {
    // When several modifiers are held, the first one tested decides: S | C on F1 passes over Alt,
    // takes column 2 with 0x5E and gives 0x5E00. The held Shift is then visible only in the
    // event's shift state.
    int column = (shift & A) ? 3 : (shift & C) ? 2 : (shift & S) ? 1 : 0;
    return static_cast<uint16_t>(k.scan[column] << 8);
}

// Puts m in place of the '%': the pattern for up with "5:2" becomes ESC [ 1;5:2A. A pattern
// without '%' comes back unchanged.
std::string withModifier(const char* pattern, const std::string& m) {
    std::string s = pattern;
    size_t at = s.find('%');
    return at == std::string::npos ? s : s.replace(at, 1, m);
}

// Decodes the input with a new decoder and expects exactly one key. A failed ASSERT leaves only
// this function, so the loops that call it go on with their next combination.
void expectKey(TermFamily family, const std::string& input, int liveShift, uint16_t word, uint8_t shift,
               const std::string& what) {
    auto got = decode(family, input, liveShift);
    ASSERT_EQ(got.size(), 1u) << what;
    EXPECT_EQ(got[0].word, word) << what << std::hex << " got 0x" << got[0].word;
    EXPECT_EQ(got[0].shift, shift) << what;
}

TEST(KeyDecoder, XtermModifierParametersOfEverySpecialKey) {
    // xterm's parameter: 1 + Shift 1 + Alt 2 + Ctrl 4; kitty sends the same
    // forms with ":event" after the modifier.
    const uint8_t mods[] = {0, S, A, S | A, C, S | C, A | C, S | A | C};
    // The modifier parameter starts at 2, because 1 stands for no modifier at all.
    for (const BiosKey& k : kBiosKeys)
        for (int m = 2; m <= 8; ++m) {
            // The array begins at parameter 1, hence the minus one: m = 6 reads index 5, S | C,
            // which agrees with 1 + 1 + 4.
            uint8_t shift = mods[m - 1];
            std::string in = withModifier(k.xterm, std::to_string(m));
            expectKey(X, in, -1, biosWord(k, shift), shift, std::string(k.name) + " modifier " + std::to_string(m));
            expectKey(X, withModifier(k.xterm, std::to_string(m) + ":1"), -1, biosWord(k, shift), shift,
                      std::string(k.name) + " kitty press " + std::to_string(m));
            expectKey(X, withModifier(k.xterm, std::to_string(m) + ":2"), -1, biosWord(k, shift), shift,
                      std::string(k.name) + " kitty repeat " + std::to_string(m));
            // Event 3 is the release. If it gave a key, a terminal that reports both events would
            // type each key twice.
            EXPECT_TRUE(decode(X, withModifier(k.xterm, std::to_string(m) + ":3"), -1).empty())
                << k.name << " kitty release " << m;
        }
}

TEST(KeyDecoder, RxvtSuffixesOfEverySpecialKey) {
    // In rxvt the last byte itself carries the modifiers: ESC [ 5 ^ is Ctrl+Page Up, 0x8400. Alt
    // has no suffix; the table above has it as an extra Esc in front.
    const std::pair<char, uint8_t> suffixes[] = {{'~', 0}, {'$', S}, {'^', C}, {'@', C | S}};
    for (const BiosKey& k : kBiosKeys) {
        // The arrows have no form with these suffixes; their lower-case and SS3 forms are covered
        // by the next test.
        if (!k.rxvt) continue;
        for (const auto& [final, shift] : suffixes)
            expectKey(R, std::string(k.rxvt) + final, -1, biosWord(k, shift), shift,
                      std::string(k.name) + " rxvt " + final);
    }
}

TEST(KeyDecoder, UnmodifiedAndShortFormsOfTheFamilies) {
    // On the Linux console the same bytes mean different keys depending on the live shift state:
    // ESC [ 23~ with Shift held is Shift+F1, 0x5400, but with Ctrl held it is Ctrl+F11, 0x8900.
    // The key and shift columns therefore give the key that was meant, not the one the number in
    // the sequence suggests.
    struct Form {
        TermFamily family;
        const char* input;
        // The L rows give the console's shift state here; the other families report none and have
        // -1.
        int liveShift;
        int key;  // index in kBiosKeys
        uint8_t shift;
    } forms[] = {
        // SS3: cursor key mode, F1-F4, and the modifier digit some terminals put in it.
        {X, "\x1bOA", -1, 0, 0},       {X, "\x1bOB", -1, 1, 0},    {X, "\x1bOC", -1, 2, 0},
        {X, "\x1bOD", -1, 3, 0},       {X, "\x1bOH", -1, 4, 0},    {X, "\x1bOF", -1, 5, 0},
        {X, "\x1bOP", -1, 10, 0},      {X, "\x1bOQ", -1, 11, 0},   {X, "\x1bOR", -1, 12, 0},
        {X, "\x1bOS", -1, 13, 0},      {X, "\x1bO2P", -1, 10, S},  {X, "\x1bO5S", -1, 13, C},
        {X, "\x1bO1;3Q", -1, 11, A},   {X, "\x1b[A", -1, 0, 0},    {X, "\x1b[H", -1, 4, 0},
        {X, "\x1b[F", -1, 5, 0},       {X, "\x1b[1~", -1, 4, 0},   {X, "\x1b[4~", -1, 5, 0},
        {X, "\x1b[11~", -1, 10, 0},    {X, "\x1b[13~", -1, 12, 0}, {X, "\x1b[14~", -1, 13, 0},
        // VT220: F13-F20 stand for Shift+F3 to Shift+F10.
        {V, "\x1b[25~", -1, 12, S},    {V, "\x1b[26~", -1, 13, S}, {V, "\x1b[28~", -1, 14, S},
        {V, "\x1b[29~", -1, 15, S},    {V, "\x1b[31~", -1, 16, S}, {V, "\x1b[32~", -1, 17, S},
        {V, "\x1b[33~", -1, 18, S},    {V, "\x1b[34~", -1, 19, S}, {V, "\x1b[17~", -1, 15, 0},
        // rxvt: shifted arrows with lower-case finals, Ctrl arrows as SS3, F13-F20.
        {R, "\x1b[a", -1, 0, S},       {R, "\x1b[b", -1, 1, S},    {R, "\x1b[c", -1, 2, S},
        {R, "\x1b[d", -1, 3, S},       {R, "\x1bOa", -1, 0, C},    {R, "\x1bOb", -1, 1, C},
        {R, "\x1bOc", -1, 2, C},       {R, "\x1bOd", -1, 3, C},    {R, "\x1b[25~", -1, 12, S},
        {R, "\x1b[34~", -1, 19, S},    {R, "\x1b[25^", -1, 12, C | S},
        // Linux console: F1-F5 as CSI [ A-E, modifiers from its live shift state;
        // Shift+F1-F10 arrive as its F11-F20, Ctrl+Fn as plain Fn.
        {L, "\x1b[[A", 0, 10, 0},      {L, "\x1b[[B", 0, 11, 0},   {L, "\x1b[[C", 0, 12, 0},
        {L, "\x1b[[D", 0, 13, 0},      {L, "\x1b[[E", 0, 14, 0},   {L, "\x1b[[C", S, 12, S},
        {L, "\x1b[[E", C, 14, C},      {L, "\x1b[[B", A, 11, A},   {L, "\x1b[23~", S, 10, S},
        {L, "\x1b[24~", S, 11, S},     {L, "\x1b[25~", S, 12, S},  {L, "\x1b[34~", S, 19, S},
        {L, "\x1b[21~", C, 19, C},     {L, "\x1b[23~", C, 20, C},  {L, "\x1b[24~", 0, 21, 0},
        {L, "\x1b[D", C, 3, C},        {L, "\x1b[5~", A, 8, A},    {L, "\x1b[1~", S, 4, S},
    };
    for (const Form& f : forms) {
        const BiosKey& k = kBiosKeys[f.key];
        // The + 1 skips the Esc byte, so that a failure message shows the rest of the sequence as
        // readable text.
        expectKey(f.family, f.input, f.liveShift, biosWord(k, f.shift), f.shift,
                  std::string(k.name) + " as " + (f.input + 1));
    }
}

TEST(KeyDecoder, KittyTextKeysWithEveryModifier) {
    // 'h', Enter, Esc and Backspace as CSI u with the modifier parameters 1-8.
    struct Row {
        const char* code;
        // Alt comes before the other modifiers and leaves the character byte zero, so its four
        // columns are equal in each row. Ctrl turns h into its control code, 0x68 & 0x1F = 0x08,
        // which gives 0x2308.
        uint16_t words[8];  // plain, S, A, S+A, C, S+C, A+C, S+A+C
    } rows[] = {
        {"104", {0x2368, 0x2348, 0x2300, 0x2300, 0x2308, 0x2308, 0x2300, 0x2300}},
        {"13", {0x1C0D, 0x1C0D, 0x1C00, 0x1C00, 0x1C0A, 0x1C0A, 0x1C00, 0x1C00}},
        {"27", {0x011B, 0x011B, 0x0100, 0x0100, 0x011B, 0x011B, 0x0100, 0x0100}},  // Ctrl+Esc is Esc
        {"127", {0x0E08, 0x0E08, 0x0E00, 0x0E00, 0x0E7F, 0x0E7F, 0x0E00, 0x0E00}},
    };
    const uint8_t mods[] = {0, S, A, S | A, C, S | C, A | C, S | A | C};
    for (const Row& r : rows)
        for (int m = 1; m <= 8; ++m) {
            // Here m starts at 1, so the explicit form of "no modifier", such as ESC [ 104;1u, is
            // tried too.
            std::string base = std::string("\x1b[") + r.code + ";" + std::to_string(m);
            expectKey(X, base + "u", -1, r.words[m - 1], mods[m - 1], base.substr(1) + "u");
            expectKey(X, base + ":2u", -1, r.words[m - 1], mods[m - 1], base.substr(1) + ":2u");
            EXPECT_TRUE(decode(X, base + ":3u", -1).empty()) << base.substr(1) << ":3u";
        }
}

// Every KeyMap row can be typed: the key word the decoder gives, folded
// with its shift state the way the key reader does, reaches the row's code.
TEST(KeyDecoder, EveryKeyMapRowCanBeTyped) {
    // Pairs a byte sequence with the KeyMap code it must reach. Many codes appear twice, because a
    // cursor or function key and a Ctrl letter lead to the same row: ESC [ A and Ctrl+E, 0x05,
    // both give 1.
    struct Row {
        const char* input;
        uint8_t code;
    };
    const Row rows[] = {
        {"\x1b[A", 1},       {"\x05", 1},          {"\x1b[D", 3},       {"\x13", 3},       {"\x1b[C", 4},
        {"\x04", 4},         {"\x1b[B", 2},        {"\x18", 2},         {"\x1b[1;2A", 5},  {"\x1b[101;6u", 5},
        {"\x1b[1;2D", 6},    {"\x1b[120;6u", 6},   {"\x1b[1;2C", 7},    {"\x1b[115;6u", 7}, {"\x1b[1;2B", 8},
        {"\x1b[100;6u", 8},  {"\x1b[1;5A", 9},     {"\x1b[1;5D", 11},   {"\x1b[1;5C", 12}, {"\x1b[1;5B", 10},
        {"\x1b[1;3A", 13},   {"\x1b[1;3D", 15},    {"\x1b[1;3C", 16},   {"\x1b[1;3B", 14}, {"\x1b[6~", 17},
        {"\x03", 17},        {"\x1b[5~", 18},      {"\x12", 18},        {"\x1b[F", 19},    {"\x1bh", 19},
        {"\x1b[2~", 20},     {"\x16", 20},         {"\x1b[3~", 21},     {"\x07", 21},      {"\x1b", 22},
        {"\x1b[91;5u", 22},  {"\x7f", 23},         {"\x1b[104;5u", 23}, {"\r", 24},        {"\x1b[109;5u", 24},
        {"\x1b[13;2u", 25},  {"\x1b[109;6u", 25},  {"\x1b[H", 32},      {"\x1bOP", 49},    {"\x1b[21~", 58},
        {"\x1b[23~", 59},    {"\x1b[24~", 60},     {"\x1b[1;2P", 65},   {"\x1b[21;2~", 74}, {"\x1b[23;2~", 75},
        {"\x1b[24;2~", 76},  {"\x1b[1;5P", 81},    {"\x1b[21;5~", 90},  {"\x1b[23;5~", 91}, {"\x1b[24;5~", 92},
    };
    for (const Row& r : rows) {
        auto got = decode(X, r.input, -1);
        ASSERT_EQ(got.size(), 1u) << r.input + 1;
        uint8_t shift = screen::normaliseShift(got[0].shift);
        uint16_t key = got[0].word;
        uint8_t c = key & 0xFF;
        // A low byte of 0x00, 0xE0 or 0xF0 means that there is no character: the scan code stays
        // in the high byte and the shift state fills the low one. Otherwise the scan code is
        // dropped and the shift state takes its place, so Enter, 0x1C0D, with a folded shift of 0
        // becomes 0x000D. This has to match the key reader's own folding, or the codes compared
        // below would be those of other keys.
        uint16_t w = (c == 0x00 || c == 0xE0 || c == 0xF0) ? static_cast<uint16_t>((key & 0xFF00) + shift)
                                                           : static_cast<uint16_t>(shift * 256 + c);
        EXPECT_EQ(screen::translateKeyWord(w), r.code) << "input " << (r.input[0] == 0x1b ? r.input + 1 : r.input)
                                                       << std::hex << " word 0x" << w;
    }
}

}  // namespace
