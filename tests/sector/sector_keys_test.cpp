// The sector editor's keys in each mode, the letter tables and the moves at
// the edges of the page, the drive and the cluster chain.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "screen/convert.h"
#include "sector/sector_rig.h"
#include "support/letter_tables.h"

namespace {

using rig::Rig;
namespace key = rig::key;

// One key press as the fake keyboard takes it: the key word and the shift state held with it. The
// state defaults to none, so a plain key is written {key::f(2)} in the tables.
struct K {
    uint16_t word;
    uint8_t shift = 0;
};
// A key word with just the character code and a zero high byte, for letters, digits and control
// codes.
K chr(uint8_t c, uint8_t shift = 0) { return {c, shift}; }

// Queues the whole sequence before the run. The editor takes the keys in order, and a key that one
// step does not use up goes to the next.
void push(Rig& r, const std::vector<K>& keys) {
    for (const K& k : keys) r.f.pushKey(k.word, k.shift);
}

const std::string kEdit = "EDIT", kView = "VIEW", kCopy = "COPY";

// What a sequence of keys must lead to, started from sector 4 in VIEW. The sector is signed to
// match the other tables and is compared through a cast.
struct ModeCase {
    const char* name;
    std::vector<K> keys;
    long sector;       // sector shown afterwards
    std::string mode;  // mode word afterwards
    int beeps;         // beeps heard
    bool finished;     // the editor returned
};

// The same key can act, beep or be ignored depending on the mode, so the beep count is compared
// for the silent cases too. A refused command must also leave the sector and the mode as they
// were.
TEST(SectorKeys, EachModeTable) {
    // EDIT is the only way into COPY, so the COPY cases start with both of these keys.
    const K f1{key::f(1)}, copy{key::shiftF(8), key::shift};
    const ModeCase cases[] = {
        {"F1 enters EDIT", {f1}, 4, kEdit, 0, false},
        {"F1 again back to VIEW", {f1, f1}, 4, kView, 0, false},
        {"letter v is F1", {chr('v')}, 4, kEdit, 0, false},
        {"F2 next sector", {{key::f(2)}}, 5, kView, 0, false},
        {"letter f is F2", {chr('f')}, 5, kView, 0, false},
        {"F3 previous sector", {{key::f(3)}}, 3, kView, 0, false},
        {"letter B is F3", {chr('B')}, 3, kView, 0, false},
        {"F2 in EDIT keeps EDIT", {f1, {key::f(2)}}, 5, kEdit, 0, false},
        {"Shift+F8 in EDIT enters COPY", {f1, copy}, 4, kCopy, 0, false},
        {"Shift+C in EDIT enters COPY", {f1, chr('C', key::shift)}, 4, kCopy, 0, false},
        {"Shift+F8 in COPY back to EDIT", {f1, copy, copy}, 4, kEdit, 0, false},
        {"Esc in COPY back to EDIT", {f1, copy, {key::esc}}, 4, kEdit, 0, false},
        {"F1 in COPY ends the range", {f1, copy, f1}, 4, kView, 0, false},
        {"Shift+F8 beeps in VIEW", {copy}, 4, kView, 1, false},
        {"F2 beeps in COPY", {f1, copy, {key::f(2)}}, 4, kCopy, 1, false},
        {"F3 beeps in COPY", {f1, copy, {key::f(3)}}, 4, kCopy, 1, false},
        {"F4 beeps in COPY", {f1, copy, {key::f(4)}}, 4, kCopy, 1, false},
        {"Shift+F2 beeps in COPY", {f1, copy, {key::shiftF(2), key::shift}}, 4, kCopy, 1, false},
        {"Shift+F4 beeps in COPY", {f1, copy, {key::shiftF(4), key::shift}}, 4, kCopy, 1, false},
        {"F7 beeps in COPY", {f1, copy, {key::f(7)}}, 4, kCopy, 1, false},
        {"F5 beeps in COPY", {f1, copy, {key::f(5)}}, 4, kCopy, 1, false},
        {"F6 beeps in COPY", {f1, copy, {key::f(6)}}, 4, kCopy, 1, false},
        {"Shift+F5 beeps in COPY", {f1, copy, {key::shiftF(5), key::shift}}, 4, kCopy, 1, false},
        {"Shift+F6 beeps in COPY", {f1, copy, {key::shiftF(6), key::shift}}, 4, kCopy, 1, false},
        {"Right never moves the sector in COPY", {f1, copy, {key::pgDn}, {key::pgDn}, {key::right}}, 4, kCopy, 0, false},
        {"Alt+Right beeps in VIEW", {{key::altRight, key::alt}}, 4, kView, 1, false},
        {"Alt+Up beeps in COPY", {f1, copy, {key::altUp, key::alt}}, 4, kCopy, 1, false},
        {"Shift+F9 beeps in VIEW", {{key::shiftF(9), key::shift}}, 4, kView, 1, false},
        {"Shift+F9 beeps in COPY", {f1, copy, {key::shiftF(9), key::shift}}, 4, kCopy, 1, false},
        {"Enter does nothing in VIEW", {{key::enter}}, 4, kView, 0, false},
        {"Ins and Del do nothing in VIEW", {{key::ins}, {key::del}, {key::f(10)}}, 4, kView, 0, true},
        {"Shift+Enter, Ins, Del do nothing in COPY", {f1, copy, {key::enter, key::shift}, {key::ins}, {key::del}},
         4, kCopy, 0, false},
        {"F10 leaves", {{key::f(10)}}, 4, kView, 0, true},
        {"letter q leaves", {chr('q')}, 4, kView, 0, true},
        {"Esc leaves outside COPY", {f1, {key::esc}}, 4, kEdit, 0, true},
        {"Shift+Q is no command", {chr('Q', key::shift)}, 4, kView, 0, false},
        {"an unknown letter does nothing", {chr('x'), chr('1')}, 4, kView, 0, false},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sector = 4;
        push(r, c.keys);
        r.run();
        // The run also ends when the keys are used up; this flag tells that from the editor
        // returning by itself.
        EXPECT_EQ(r.finished, c.finished) << c.name;
        EXPECT_EQ(static_cast<long>(r.sector), c.sector) << c.name;
        EXPECT_EQ(r.at(48, 4, 4), c.mode) << c.name;
        EXPECT_EQ(r.beeps(), c.beeps) << c.name;
        // The sector number on the screen is compared only while the editor is still open.
        if (!c.finished) {
            EXPECT_EQ(r.headerSector(), c.sector) << c.name;
        }
    }
}

// Commands that open a box: the box's message while it waits (its first
// line of 30 bytes, or the second line where the case says so).
TEST(SectorKeys, LettersAndKeysOpeningBoxes) {
    struct Case {
        const char* name;
        std::vector<K> keys;
        int y;  // row of the box's first message line
        std::string message;
        // Needed where two messages start alike. The decimal and hexadecimal jump share their
        // first 30 bytes, up to the first digit of 10 or 16, and differ only from the second line
        // on.
        bool secondLine = false;
    } cases[] = {
        {"F7 asks to write", {{key::f(7)}}, 11, SJS("ディスクに書き込んでいいですか")},
        {"letter W is F7", {chr('w')}, 11, SJS("ディスクに書き込んでいいですか")},
        {"F4 asks a decimal number", {{key::f(4)}}, 11, SJS("ジャンプしたいセクタの番号を１０進で入力して下さい")},
        {"letter J is F4", {chr('j')}, 11, SJS("ジャンプしたいセクタの番号を１０進で入力して下さい"), true},
        {"Shift+J is Shift+F4", {chr('j', key::shift)}, 11, SJS("ジャンプしたいセクタの番号を１６進で入力して下さい"), true},
        {"letter S is F5", {chr('s')}, 11, SJS("検索文字列を入力してください。")},
        {"Shift+S is Shift+F5", {chr('S', key::shift)}, 11, SJS("検索文字列を入力してください。")},
        {"Ctrl+I clears", {chr(0x09, key::ctrl)}, 11, SJS("このｾｸﾀ をすべてｸﾘｱします。 よろしいですか？")},
        {"Ctrl+F10 clears", {{key::ctrlF(10), key::ctrl}}, 11, SJS("このｾｸﾀ をすべてｸﾘｱします。 よろしいですか？")},
        {"Ctrl+O exports the sector", {chr(0x0F, key::ctrl)}, 11, SJS("このｾｸﾀ を書き出すﾌｧｲﾙ名を指定して下さい")},
        {"Ctrl+F1 exports the sector", {{key::ctrlF(1), key::ctrl}}, 11, SJS("このｾｸﾀ を書き出すﾌｧｲﾙ名を指定して下さい")},
        {"Ctrl+F asks the first sector", {chr(0x06, key::ctrl)}, 11, SJS("書き出す先頭のｾｸﾀ を１６進で入力して下さい")},
        {"Ctrl+U imports", {chr(0x15, key::ctrl)}, 11, SJS("このｾｸﾀ 以降に書き込むﾌｧｲﾙ名を指定して下さい")},
        {"Shift+Z reports the size", {chr('z', key::shift)}, 15, SJS("このセクタ（カーソル位置）までのサイズは1024 です。"), true},
        {"Shift+O reports the owner", {chr('o', key::shift)}, 15, SJS("このｾｸﾀ はFILE    .BIN (file) に属します")},
        {"Shift+O on the owner's second line", {chr('o', key::shift)}, 15, SJS("このｾｸﾀ はFILE    .BIN (file) に属します"), true},
        {"Shift+P is Shift+F9, which needs EDIT", {{key::f(1)}, chr('p', key::shift), {key::f(7)}}, 11,
         SJS("ディスクに書き込んでいいですか")},
        {"P pastes: nothing copied yet", {chr('p')}, 15, SJS("現在バッファは空です")},
    };
    for (const auto& c : cases) {
        Rig r;
        // Sector 11 ends the first cluster of FILE.BIN, so the size report must say 2 * 512 =
        // 1024.
        r.sector = 11;  // the second sector of FILE.BIN
        push(r, c.keys);
        r.run();
        // Cut at byte 30, as the box does; the second line is drawn one screen line lower.
        std::string line = c.secondLine ? c.message.substr(30, 30) : c.message.substr(0, 30);
        EXPECT_EQ(r.at(24, c.y + (c.secondLine ? 1 : 0), static_cast<int>(line.size())), line) << c.name;
    }
}

// A start sector, the keys, and where they must lead: the sector, and the part of it on the
// screen. The offset tells a move within a sector from one to another sector.
struct MoveCase {
    const char* name;
    uint32_t start;
    std::vector<K> keys;
    long sector;    // afterwards
    int topOffset;  // the offset shown on the first page row
};

// The page shows 15 of a sector's 32 rows, so PgDn moves by 15 * 16 = 0xF0 bytes. F2 and F3 go by
// sector number; Shift+F2 and Shift+F3 go along the file, from 11 to 18 and from 19 down to 14.
// Cluster 2 starts at sector 4, so the jump to cluster 9 lands on 4 + 7 * 2 = 18.
TEST(SectorKeys, MovesAtTheEdges) {
    const K shiftF2{key::shiftF(2), key::shift}, shiftF3{key::shiftF(3), key::shift};
    // Clusters: 5 is sectors 10-11, 9 is 18-19, 7 is 14-15; chain 5 -> 9 -> 7.
    const MoveCase cases[] = {
        {"Left on sector 0 does nothing", 0, {{key::left}}, 0, 0},
        {"F3 on sector 0 does nothing", 0, {{key::f(3)}}, 0, 0},
        {"Right from top 0 shows the page's end", 43, {{key::right}}, 43, 0x100},
        {"Right at the end of the last sector does nothing", 43, {{key::right}, {key::right}}, 43, 0x100},
        {"F2 on the last sector does nothing", 43, {{key::f(2)}}, 43, 0},
        {"Right at the page's end goes on", 5, {{key::right}, {key::right}}, 6, 0},
        {"Left from top 0 shows the previous sector's end", 5, {{key::left}}, 4, 0xF0},
        {"Left from lower down goes to top 0 first", 5, {{key::down}, {key::down}, {key::left}}, 5, 0},
        {"Shift+F2 inside a cluster", 10, {shiftF2}, 11, 0},
        {"Shift+F2 to the next cluster of the chain", 11, {shiftF2}, 18, 0},
        {"Shift+F2 where the chain goes down", 19, {shiftF2}, 14, 0},
        {"Shift+F2 on the chain's last sector does nothing", 15, {shiftF2}, 15, 0},
        {"Shift+F2 before the data area does nothing", 2, {shiftF2}, 2, 0},
        {"Shift+F3 on the chain's first sector does nothing", 10, {shiftF3}, 10, 0},
        {"Shift+F3 back to the previous cluster's last sector", 14, {shiftF3}, 19, 0},
        {"Shift+F3 back up the chain", 18, {shiftF3}, 11, 0},
        {"Shift+F3 inside a cluster", 15, {shiftF3}, 14, 0},
        {"Shift+Right follows the chain at the page's end", 11, {{key::right, key::shift}, {key::right, key::shift}},
         18, 0},
        {"Shift+Left follows the chain back", 18, {{key::left, key::shift}}, 11, 0xF0},
        {"Shift+Right does nothing in EDIT", 11, {{key::f(1)}, {key::right, key::shift}}, 11, 0},
        {"F4 jumps to a decimal sector", 4, {{key::f(4)}, chr('4'), chr('0'), {key::enter}}, 40, 0},
        {"Shift+F4 jumps to a hexadecimal sector", 4, {{key::shiftF(4), key::shift}, chr('2'), chr('b'), {key::enter}},
         43, 0},
        {"F4 to a cluster", 4, {{key::f(4)}, {key::down}, chr('9'), {key::enter}}, 18, 0},
        {"F4 cancelled", 4, {{key::f(4)}, chr('9'), {key::esc}}, 4, 0},
        {"F4 to the sector shown does nothing", 4, {{key::f(4)}, chr('4'), {key::enter}}, 4, 0},
        {"PgDn and PgUp in VIEW", 4, {{key::pgDn}, {key::pgDn}, {key::pgDn}}, 4, 0x1E0},
        {"PgUp back to the top", 4, {{key::pgDn}, {key::pgDn}, {key::pgUp}, {key::pgUp}}, 4, 0},
        {"Shift+Down is PgDn", 4, {{key::down, key::shift}}, 4, 0xF0},
        {"Down stops at the last row", 4, std::vector<K>(40, K{key::down}), 4, 0x1F0},
        {"Up stops at the first row", 4, {{key::down}, {key::up}, {key::up}}, 4, 0},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sector = c.start;
        push(r, c.keys);
        r.run();
        EXPECT_EQ(static_cast<long>(r.sector), c.sector) << c.name;
        // The header is read as well as the variable, so a move that changes the number without
        // drawing the page again is caught.
        EXPECT_EQ(r.headerSector(), c.sector) << c.name;
        char expected[5];
        screen::formatHex(static_cast<uint32_t>(c.topOffset), 4, expected);
        // The buffer has room for the four digits and this end mark, which the comparison as a
        // string needs.
        expected[4] = 0;
        EXPECT_EQ(r.at(1, 7, 4), expected) << c.name;
        // The page shown is the sector's: byte 0 of the first row shown.
        if (c.sector >= 4) {
            char hex[3];
            screen::byteToHex(static_cast<uint8_t>(c.sector + c.topOffset), hex);
            EXPECT_EQ(r.at(6, 7, 2), hex) << c.name;
        }
    }
}

// The drive's last sector is 43, so 44 is the smallest number refused. The run ends at the
// message, with the sector unchanged.
TEST(SectorKeys, JumpAboveTheLastSectorIsRefused) {
    Rig r;
    r.sector = 4;
    push(r, {{key::f(4)}, chr('4'), chr('4'), {key::enter}});
    r.run();
    EXPECT_EQ(r.at(24, 15, 14), SJS("不正な入力です"));
    EXPECT_EQ(r.sector, 4u);
}

// A cursor is painted twice, on the two hexadecimal digits from column 6 + 3 * column and on the
// text cell at 57 + column. Attribute 0xE1 is the cursor, 0xB1 the start of a copy and 0x1F a
// plain cell.
TEST(SectorKeys, CursorInEditAndCopy) {
    Rig r;
    r.sector = 4;
    // EDIT: the cursor goes to the first row shown, column 0.
    push(r, {{key::pgDn}, {key::f(1)}, {key::right}, {key::right}});
    r.run();
    EXPECT_EQ(r.at(1, 7, 4), "00F0");
    // Two Rights from column 0: digits at 12 and 13, text at 59.
    EXPECT_EQ(r.attr(12, 7), 0xE1);
    EXPECT_EQ(r.attr(13, 7), 0xE1);
    EXPECT_EQ(r.attr(59, 7), 0xE1);
    EXPECT_EQ(r.attr(6, 7), 0x1F);  // taken off where it was
    EXPECT_EQ(r.attr(57, 7), 0x1F);

    // COPY: the start is marked, the cursor moves on; after PgDn the
    // cursor's row is off the page and nothing is painted for it, least of
    // all on the frame below the rows.
    Rig c;
    c.sector = 4;
    push(c, {{key::f(1)}, {key::down}, {key::shiftF(8), key::shift}, {key::right}, {key::right}});
    c.run();
    EXPECT_EQ(c.attr(6, 8), 0xB1);
    EXPECT_EQ(c.attr(57, 8), 0xB1);
    EXPECT_EQ(c.attr(12, 8), 0xE1);
    EXPECT_EQ(c.attr(59, 8), 0xE1);
    c.f.keys.clear();
    // Copy start and cursor on row 30 while the page shows rows 15-29: the
    // row just below the page is the frame.
    push(c, {{key::f(1)}, {key::pgDn}, {key::pgDn}, {key::shiftF(8), key::shift}, {key::pgUp}});
    c.run();
    // These two make sure that COPY is still on and the page has scrolled back; otherwise finding
    // no marks below would prove nothing.
    EXPECT_EQ(c.at(48, 4, 4), "COPY");
    EXPECT_EQ(c.at(1, 7, 4), "00F0");
    for (int y = 7; y <= 23; ++y)
        for (int x = 0; x < 80; ++x) {
            EXPECT_NE(c.attr(x, y), 0xE1) << x << "," << y;
            EXPECT_NE(c.attr(x, y), 0xB1) << x << "," << y;
        }
}

TEST(SectorKeys, EditArrowsWrapAndScroll) {
    Rig r;
    r.sector = 4;
    // Left at the page's first byte stays; Right wraps to the next row;
    // Down past the last visible row scrolls one row.
    std::vector<K> keys = {{key::f(1)}, {key::left}};
    // Sixteen Rights go through row 0 and on to row 1, column 0; fourteen Downs then reach row 15,
    // one more than the rows 0 to 14 first shown.
    for (int i = 0; i < 16; ++i) keys.push_back({key::right});
    for (int i = 0; i < 14; ++i) keys.push_back({key::down});
    push(r, keys);
    r.run();
    EXPECT_EQ(r.at(1, 7, 4), "0010");  // scrolled by one
    EXPECT_EQ(r.at(1, 21, 4), "00F0");
    EXPECT_EQ(r.attr(6, 21), 0xE1);  // row 15, column 0
    // Stopping at the first byte is silent, unlike a command the mode refuses.
    EXPECT_EQ(r.beeps(), 0);

    // Right on the page's last byte stays there.
    Rig e;
    e.sector = 4;
    keys = {{key::f(1)}};
    // More Downs and Rights than the page has room for: row 31 is reached after 31, column 15
    // after 15, and the remaining keys must change nothing.
    for (int i = 0; i < 40; ++i) keys.push_back({key::down});
    for (int i = 0; i < 20; ++i) keys.push_back({key::right});
    push(e, keys);
    e.run();
    EXPECT_EQ(e.at(1, 21, 4), "01F0");
    // Column 15 has its digits from 6 + 3 * 15 = 51 and its text at 72.
    EXPECT_EQ(e.attr(6 + 45, 21), 0xE1);
    EXPECT_EQ(e.attr(57 + 15, 21), 0xE1);
}

// Every letter of the letter tables, typed in the editor, runs the command
// its key-bar label names. The labels and letters are read from the
// editor's own CommandKeys record; only what each named command does is
// written here.
struct Effect {
    uint32_t start;                         // sector the editor starts on, in VIEW
    std::vector<K> before, after;           // keys typed before and after the letter
    std::function<bool(const Rig&)> shows;  // the command ran
};

// The first line of a box (30 bytes at column 24 of row y) or its second.
std::function<bool(const Rig&)> box(int y, const std::string& text, bool secondLine = false) {
    return [=](const Rig& r) {
        const std::string line = secondLine ? text.substr(30, 30) : text.substr(0, 30);
        return r.at(24, y + (secondLine ? 1 : 0), static_cast<int>(line.size())) == line;
    };
}
std::function<bool(const Rig&)> onSector(long s) {
    return [=](const Rig& r) { return r.headerSector() == s; };
}
std::function<bool(const Rig&)> modeWord(const char* word) {
    return [=](const Rig& r) { return r.at(48, 4, 4) == word; };
}
// The first byte of the page (hex column, first row).
std::function<bool(const Rig&)> firstByte(const char* hex) {
    return [=](const Rig& r) { return r.at(6, 7, 2) == hex; };
}

// Sectors: FILE.BIN is clusters 5 (sectors 10-11) -> 9 (18-19) -> 7; data
// sector s holds (s + i) & 0xFF at offset i.
const std::map<std::string, Effect>& effects() {
    const K f1{key::f(1)}, f2{key::f(2)}, f9{key::f(9)};
    const K range{key::shiftF(8), key::shift}, right{key::right}, enter{key::enter};
    static const std::map<std::string, Effect> table = {
        {"plain Vw/ed", {11, {}, {}, modeWord("EDIT")}},
        {"plain Foward", {11, {}, {}, onSector(12)}},
        {"plain Back", {18, {}, {}, onSector(17)}},
        {"plain Jump", {11, {}, {}, box(11, SJS("ジャンプしたいセクタの番号を１０進で入力して下さい"), true)}},
        {"plain Search", {11, {}, {}, box(11, SJS("検索文字列を入力してください。"))}},
        {"plain Repeat", {11, {}, {}, onSector(12)}},
        {"plain Write", {11, {}, {}, box(11, SJS("ディスクに書き込んでいいですか"))}},
        // The page copied, the next sector shown, the copy pasted on it.
        {"plain Copy", {11, {}, {f2, f9}, firstByte("0B")}},
        {"plain Paste", {11, {}, {}, box(15, SJS("現在バッファは空です"))}},
        {"plain Quit", {11, {}, {}, [](const Rig& r) { return r.finished; }}},
        {"shift Asc/st", {11, {}, {}, [](const Rig& r) { return r.at(62, 3, 10) == "   ASCII  "; }}},
        {"shift Foward", {11, {}, {}, onSector(18)}},
        {"shift Back", {18, {}, {}, onSector(11)}},
        {"shift Jump", {11, {}, {}, box(11, SJS("ジャンプしたいセクタの番号を１６進で入力して下さい"), true)}},
        {"shift Search", {11, {}, {}, box(11, SJS("検索文字列を入力してください。"))}},
        {"shift Repeat", {11, {}, {}, onSector(10)}},
        {"shift fsiZe", {11, {}, {}, box(15, SJS("このセクタ（カーソル位置）までのサイズは1024 です。"), true)}},
        {"shift Copy", {11, {f1}, {}, modeWord("COPY")}},
        // Two bytes marked and copied, the next sector shown, pasted there.
        {"shift Paste", {11, {f1, range, right, enter, f2}, {}, firstByte("0B")}},
        {"shift Owner", {11, {}, {}, box(15, SJS("このｾｸﾀ はFILE    .BIN (file) に属します"))}},
        {"ctrl fOut", {11, {}, {}, box(11, SJS("このｾｸﾀ を書き出すﾌｧｲﾙ名を指定して下さい"))}},
        {"ctrl Fout", {11, {}, {}, box(11, SJS("書き出す先頭のｾｸﾀ を１６進で入力して下さい"))}},
        {"ctrl finpUt", {11, {}, {}, box(11, SJS("このｾｸﾀ 以降に書き込むﾌｧｲﾙ名を指定して下さい"))}},
        {"ctrl Init", {11, {}, {}, box(11, SJS("このｾｸﾀ をすべてｸﾘｱします。 よろしいですか？"))}},
    };
    return table;
}

TEST(SectorLetters, EachLetterRunsTheCommandItsLabelNames) {
    letters::forEachLetter(sector::sectorKeys, [](const letters::Letter& l) {
        const std::string name = letters::setName(l.set) + l.label;
        SCOPED_TRACE(name + " (F" + std::to_string(l.position) + ")");
        EXPECT_EQ(letters::markedLetter(l.label), l.letter);
        const auto found = effects().find(name);
        ASSERT_NE(found, effects().end()) << "no command known by this label";
        const Effect& effect = found->second;
        Rig r;
        r.sector = effect.start;
        // A search made before, for the bytes 30 31 (in every data sector),
        // from the sector the editor starts on.
        const uint8_t pattern[] = {0x30, 0x31};
        std::memcpy(sector::globals.searchPattern, pattern, sizeof pattern);
        sector::globals.searchPatternLength = 2;
        sector::globals.lastSearchSector = effect.start;
        for (const K& k : effect.before) r.key(k.word, k.shift);
        r.chr(l.typed, l.shift);
        for (const K& k : effect.after) r.key(k.word, k.shift);
        r.run();
        EXPECT_TRUE(effect.shows(r));
    });
}

}  // namespace
