// Every letter of the sector editor's letter tables, typed in the editor,
// runs the command its key-bar label names. The labels and letters are read
// from the editor's own CommandKeys record; only what each named command
// does is written here.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "screen/command_keys.h"
#include "sector/sector_rig.h"

namespace {

using rig::Rig;
namespace key = rig::key;

std::string trimmed(const char* label) {
    std::string s(label, 6);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

// The letter a label marks: its one capital.
char markedLetter(const std::string& label) {
    for (char c : label)
        if (std::isupper(static_cast<unsigned char>(c))) return c;
    return 0;
}

struct K {
    uint16_t word;
    uint8_t shift = 0;
};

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
    const screen::CommandKeys& keys = sector::sectorKeys;
    const char* const setName[3] = {"plain ", "shift ", "ctrl "};
    const uint8_t shiftOf[3] = {0, key::shift, key::ctrl};
    for (int set = 0; set < 3; ++set) {
        const char* table = keys.letters[set];
        if (!table) continue;
        for (int i = 0; table[i] != 0 && i < 12; ++i) {
            const char letter = table[i];
            if (letter == ' ') continue;
            const std::string label = trimmed(keys.labels[set][i]);
            SCOPED_TRACE(setName[set] + label + " (F" + std::to_string(i + 1) + ")");
            EXPECT_EQ(markedLetter(label), letter);
            const auto found = effects().find(setName[set] + label);
            ASSERT_NE(found, effects().end()) << "no command known by this label";
            const Effect& effect = found->second;

            Rig r;
            r.sector = effect.start;
            // A search made before, for the bytes 30 31 (in every data
            // sector), from the sector the editor starts on.
            const uint8_t pattern[] = {0x30, 0x31};
            std::memcpy(sector::globals.searchPattern, pattern, sizeof pattern);
            sector::globals.searchPatternLength = 2;
            sector::globals.lastSearchSector = effect.start;
            for (const K& k : effect.before) r.key(k.word, k.shift);
            // The plain and Shift sets take the letter as typed (lower-case
            // here), Ctrl the control character.
            const uint8_t ch = set == 2 ? static_cast<uint8_t>(letter - 0x40)
                                        : static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(letter)));
            r.chr(ch, shiftOf[set]);
            for (const K& k : effect.after) r.key(k.word, k.shift);
            r.run();
            EXPECT_TRUE(effect.shows(r));
        }
    }
}

}  // namespace
