// The sector search and the byte search.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "screen/convert.h"
#include "sector/sector_rig.h"

namespace {

using rig::Rig;
namespace key = rig::key;

// The match offset; the matcher without vector instructions must agree.
int find(const std::string& pattern, const std::vector<uint8_t>& block) {
    sector::PatternMatcher m;
    sector::buildMatcher(m, reinterpret_cast<const uint8_t*>(pattern.data()), static_cast<int>(pattern.size()));
    const int at = sector::findInSector(m, block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(sector::findInSectorPortable(m, block.data(), static_cast<int>(block.size())), at) << pattern;
    return at;
}

// The first offset where the pattern (up to its first zero; an empty one is
// the byte 0) lies wholly inside the block, found the plain way.
int naiveFind(const std::vector<uint8_t>& pattern, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> p;
    for (uint8_t b : pattern) {
        if (b == 0) break;
        p.push_back(b);
    }
    if (p.empty()) p.push_back(0);
    for (size_t i = 0; i + p.size() <= block.size(); ++i)
        if (std::equal(p.begin(), p.end(), block.begin() + static_cast<long>(i))) return static_cast<int>(i);
    return -1;
}

std::vector<uint8_t> blockWith(std::initializer_list<std::pair<int, std::string>> parts, uint8_t fill = '.') {
    std::vector<uint8_t> b(512, fill);
    for (const auto& [at, text] : parts) std::memcpy(b.data() + at, text.data(), text.size());
    return b;
}

TEST(SectorSearch, MatcherFindsTheFirstWholeMatch) {
    const std::string longPattern = "a pattern of twenty-nine bytes";
    struct Case {
        const char* name;
        std::string pattern;
        std::vector<uint8_t> block;
        int expected;
    } cases[] = {
        {"at the start", "MARK", blockWith({{0, "MARK"}}), 0},
        {"the first of two", "MARK", blockWith({{300, "MARK"}, {100, "MARK"}}), 100},
        {"ending on the last byte", "MARK", blockWith({{508, "MARK"}}), 508},
        {"running past the end is no match", "MARK", blockWith({{510, "MA"}}), -1},
        {"case counts", "mark", blockWith({{40, "MARK"}}), -1},
        {"one byte", "Q", blockWith({{77, "Q"}}), 77},
        {"one byte on the last place", "Q", blockWith({{511, "Q"}}), 511},
        {"two bytes after a near miss", "QR", blockWith({{10, "QQ"}, {20, "QR"}}), 20},
        {"empty: the first zero byte", "", blockWith({{33, std::string(1, '\0')}}), 33},
        {"a zero ends the pattern", std::string("A\0B", 3), blockWith({{9, "A"}}), 9},
        {"leading zero: a zero byte", std::string("\0A", 2), blockWith({{5, std::string(1, '\0')}}), 5},
        {"long pattern", longPattern, blockWith({{200, longPattern}}), 200},
        {"long pattern on the last bytes", longPattern, blockWith({{512 - 30, longPattern}}), 482},
        {"long pattern cut at the end", longPattern, blockWith({{512 - 29, longPattern.substr(0, 29)}}), -1},
        {"long pattern after near misses", longPattern,
         blockWith({{0, longPattern.substr(0, 28) + "X"}, {100, "X" + longPattern.substr(1)}, {300, longPattern}}), 300},
        {"long pattern over a run of its own bytes", "aaaaab", blockWith({{0, std::string(200, 'a') + "b"}}), 195},
        {"high bytes", "\x82\xA0\x82\xA2", blockWith({{64, "\x82\xA0\x82\xA2"}}), 64},
    };
    for (const auto& c : cases) EXPECT_EQ(find(c.pattern, c.block), c.expected) << c.name;
}

// Both matchers against the plain search on random blocks: patterns of 1 to
// 30 bytes, few-letter alphabets (so that near misses and matches abound),
// runs of one byte, patterns put at the block's end and cut one byte short
// of it, and block sizes around the vector widths.
TEST(SectorSearch, MatchersAgreeWithThePlainSearch) {
    std::mt19937 rng(6);
    struct Shape {
        const char* name;
        int alphabet;       // bytes drawn from 'a' .. 'a' + alphabet - 1 (256: any byte)
        int placement;      // 0 random, 1 at the end, 2 cut by the end, 3 at a random offset
    } shapes[] = {{"any bytes", 256, 0}, {"two letters", 2, 0}, {"one letter", 1, 0}, {"at the end", 4, 1},
                  {"cut by the end", 4, 2}, {"somewhere", 3, 3}, {"any bytes, at the end", 256, 1}};
    const int sizes[] = {1, 15, 16, 17, 63, 64, 65, 100, 511, 512, 2048};
    for (const Shape& shape : shapes) {
        for (int size : sizes) {
            for (int len = 1; len <= 30; ++len) {
                for (int round = 0; round < 4; ++round) {
                    auto draw = [&] {
                        return static_cast<uint8_t>(shape.alphabet == 256 ? rng() : 'a' + rng() % shape.alphabet);
                    };
                    std::vector<uint8_t> block(static_cast<size_t>(size)), pattern(static_cast<size_t>(len));
                    for (auto& b : block) b = draw();
                    for (auto& b : pattern) b = shape.alphabet == 256 ? static_cast<uint8_t>(rng() % 255 + 1) : draw();
                    if (round == 3) std::fill(pattern.begin(), pattern.end() - 1, pattern[0]);  // a run, then one byte
                    if (len <= size) {
                        const int room = size - len;
                        int at = -1;
                        if (shape.placement == 1) at = room;
                        if (shape.placement == 3) at = static_cast<int>(rng() % static_cast<unsigned>(room + 1));
                        if (at >= 0) std::copy(pattern.begin(), pattern.end(), block.begin() + at);
                        if (shape.placement == 2 && len > 1)
                            std::copy(pattern.begin(), pattern.end() - 1, block.begin() + room + 1);
                    }
                    sector::PatternMatcher m;
                    sector::buildMatcher(m, pattern.data(), len);
                    const int want = naiveFind(pattern, block);
                    ASSERT_EQ(sector::findInSector(m, block.data(), size), want)
                        << shape.name << " size " << size << " length " << len << " round " << round;
                    ASSERT_EQ(sector::findInSectorPortable(m, block.data(), size), want)
                        << shape.name << " size " << size << " length " << len << " round " << round;
                }
            }
        }
    }
}

// The rig with "MARK" in a few places.
struct SearchRig : Rig {
    SearchRig() {
        put(20, 0x123, "MARK");
        put(20, 0x180, "MARK");
        put(30, 5, "MARK");
    }
    void put(uint32_t s, int at, const std::string& text) { std::memcpy(sectorBytes(s) + at, text.data(), text.size()); }
    // A new search: the dialog, the text, Enter and yes.
    void newSearch(const std::string& pattern, bool backwards = false) {
        if (backwards)
            key(key::shiftF(5), key::shift);
        else
            key(key::f(5));
        this->text(pattern);
        key(key::enter);
        chr('y');
    }
    void expectMatch(const char* name, uint32_t s, int offset) {
        EXPECT_EQ(sector, s) << name;
        EXPECT_EQ(headerSector(), static_cast<long>(s)) << name;
        EXPECT_EQ(at(48, 4, 4), "EDIT") << name;
        char row[5];
        screen::formatHex(static_cast<uint32_t>(offset / 16 * 16), 4, row);
        row[4] = 0;
        EXPECT_EQ(at(1, 7, 4), row) << name;  // the match's row on top
        EXPECT_EQ(attr(6 + 3 * (offset % 16), 7), 0xE1) << name;
        EXPECT_EQ(globals().lastSearchSector, s) << name;
    }
    static sector::Globals& globals() { return sector::globals; }
};

TEST(SectorSearch, NewSearchThenRepeatsBothWays) {
    SearchRig r;
    r.sector = 4;
    r.newSearch("MARK");
    r.run();
    r.expectMatch("F5", 20, 0x123);

    // F6 starts behind the sector of the match: the second MARK in 20 is passed.
    r.key(key::f(6));
    r.run();
    r.expectMatch("F6", 30, 5);

    // Backwards: the first match from the start of each sector.
    r.key(key::shiftF(6), key::shift);
    r.run();
    r.expectMatch("Shift+F6", 20, 0x123);

    r.key(key::shiftF(6), key::shift);
    r.run();
    EXPECT_EQ(r.at(24, 11, 16), SJS("見つかりません。"));
    r.chr(' ');
    r.run();
    EXPECT_EQ(r.sector, 20u);  // where it was
    EXPECT_EQ(r.at(6, 7, 2), "14");
}

TEST(SectorSearch, StartRules) {
    struct Case {
        const char* name;
        uint32_t start;
        bool backwards;
        uint32_t found;
        int offset;
    } cases[] = {
        {"from the boot sector: the data area first", 0, false, 4, 0},
        {"from the root directory", 3, false, 4, 0},
        {"from inside the data area", 5, false, 9, 16},
        {"backwards from the end", 43, true, 40, 100},
        {"backwards from a match's sector", 9, true, 9, 16},
    };
    for (const auto& c : cases) {
        SearchRig r;
        r.put(0, 3, "BOOT");
        r.put(1, 3, "BOOT");
        r.put(3, 3, "BOOT");
        r.put(4, 0, "BOOT");
        r.put(9, 16, "BOOT");
        r.put(40, 100, "BOOT");
        r.sector = c.start;
        r.newSearch("BOOT", c.backwards);
        r.run();
        r.expectMatch(c.name, c.found, c.offset);
    }
}

TEST(SectorSearch, WhatIsNotFound) {
    struct Case {
        const char* name;
        std::string pattern;
    } cases[] = {
        {"across a sector boundary", "WqYz"},
        {"lower case for upper case", "mark"},
        {"in the root directory only", "ROOT"},
    };
    for (const auto& c : cases) {
        SearchRig r;
        r.put(25, 510, "Wq");
        r.put(26, 0, "Yz");
        r.put(3, 64, "ROOT");
        r.sector = 4;
        r.newSearch(c.pattern);
        r.run();
        EXPECT_EQ(r.at(24, 11, 16), SJS("見つかりません。")) << c.name;
        EXPECT_EQ(r.sector, 4u) << c.name;
    }
}

TEST(SectorSearch, PatternsEndingAtZero) {
    SearchRig r;
    r.sector = 4;
    // An empty text pattern looks for a zero byte: (4 + 252) & 0xFF.
    r.key(key::f(5));
    r.key(key::enter);
    r.chr('y');
    r.run();
    r.expectMatch("empty pattern", 4, 252);

    SearchRig h;
    h.sector = 4;
    h.key(key::f(5));
    h.key(key::down);
    h.text("410042");
    h.key(key::enter);
    h.chr('y');
    h.run();
    h.expectMatch("41 00 42 is 41", 4, 0x41 - 4);
}

TEST(SectorSearch, UnreadableSectorsAreSkipped) {
    SearchRig r;
    r.f.drives[0].badSectors = {20};
    r.sector = 4;
    r.newSearch("MARK");
    r.run();
    r.expectMatch("bad sector 20", 30, 5);
}

TEST(SectorSearch, NothingWithoutAPatternOrAYes) {
    SearchRig r;
    r.sector = 4;
    r.key(key::f(6));  // no search made yet
    r.key(key::shiftF(6), key::shift);
    r.run();
    EXPECT_EQ(r.sector, 4u);
    EXPECT_EQ(r.beeps(), 0);
    EXPECT_EQ(r.at(48, 4, 4), "VIEW");

    r.key(key::f(5));
    r.text("MARK");
    r.key(key::enter);
    r.chr('n');
    r.run();
    EXPECT_EQ(r.sector, 4u);
    EXPECT_EQ(r.at(48, 4, 4), "VIEW");
    EXPECT_EQ(sector::globals.lastSearchSector, 0u);

    r.key(key::f(5));
    r.text("ZZZZ");
    r.key(key::esc);
    r.run();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sector::globals.searchPattern), 4), "MARK");
}

// A key pressed while the search runs: it stops on the sector being read.
int pollsSeen = 0;
std::string wordWhileSearching;
uint8_t attrWhileSearching = 0;

bool pressAKey(plat::FakePlatform& f) {
    ++pollsSeen;
    if (pollsSeen == 1) {
        wordWhileSearching = f.textAt(48, 4, 4);
        attrWhileSearching = f.attrAt(48, 4);
    }
    if (pollsSeen == 3) {
        f.pushChar('q');  // would leave the editor if it were taken as a command
        return true;
    }
    return false;
}

TEST(SectorSearch, AKeyStopsIt) {
    SearchRig r;
    r.sector = 4;
    pollsSeen = 0;
    r.f.onEmpty = pressAKey;
    r.newSearch("MARK");
    r.run();
    EXPECT_EQ(wordWhileSearching, SJS("SR↓"));
    EXPECT_EQ(attrWhileSearching, 0xE1);
    EXPECT_EQ(r.at(24, 11, 18), SJS("検索を中止します。"));
    EXPECT_EQ(r.headerSector(), 6);
    EXPECT_EQ(r.sector, 6u);
    EXPECT_EQ(sector::globals.lastSearchSector, 6u);
    EXPECT_FALSE(r.finished);

    // Dismissed: the stopped sector is shown from its top, still in VIEW.
    r.f.onEmpty = nullptr;
    r.f.keys.clear();
    r.run();
    EXPECT_EQ(r.headerSector(), 6);
    EXPECT_EQ(r.at(48, 4, 4), "VIEW");
    EXPECT_EQ(r.at(6, 7, 2), "06");
    // F6 goes on behind it.
    r.key(key::f(6));
    r.run();
    r.expectMatch("F6 after the stop", 20, 0x123);
}

TEST(SectorSearch, ByteSearch) {
    struct Case {
        const char* name;
        std::vector<uint16_t> before;  // after F1 (EDIT at sector 4)
        std::vector<uint16_t> search;  // the search keys (Alt held)
        int offset;                    // the cursor afterwards, -1: not found reported
    } cases[] = {
        // Byte 0x41 lies at 0x3D and 0x13D of sector 4.
        {"Alt+Right asks and finds", {}, {key::altRight, '4', '1', 0x0D}, 0x3D},
        {"lower-case digits", {}, {key::altRight, '4', 'a', 0x0D}, 0x46},
        {"Alt+Down repeats", {}, {key::altRight, '4', '1', 0x0D, key::altDown}, 0x13D},
        {"Alt+Up repeats backwards", {}, {key::altRight, '4', '1', 0x0D, key::altDown, key::altUp}, 0x3D},
        {"Alt+Left asks and searches backwards", {key::pgDn, key::pgDn}, {key::altLeft, '4', '1', 0x0D}, 0x13D},
        {"not behind the cursor", {}, {key::altLeft, '4', '1', 0x0D}, -1},
        {"00 forwards from the last byte", std::vector<uint16_t>(50, key::down), {key::altRight, '0', '0', 0x0D}, -1},
        {"the cursor's own byte is passed", {}, {key::altRight, '0', '4', 0x0D}, 0x100},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sector = 4;
        r.key(key::f(1));
        for (uint16_t k : c.before) r.key(k);
        if (c.before.size() == 50)
            for (int i = 0; i < 15; ++i) r.key(key::right);
        for (uint16_t k : c.search) r.key(k, k > 0xFF ? key::alt : 0);
        r.run();
        if (c.offset < 0) {
            EXPECT_EQ(r.at(24, 11, 16), SJS("見つかりません。")) << c.name;
            continue;
        }
        char row[5];
        screen::formatHex(static_cast<uint32_t>(c.offset / 16 * 16), 4, row);
        row[4] = 0;
        EXPECT_EQ(r.at(1, 7, 4), row) << c.name;
        EXPECT_EQ(r.attr(6 + 3 * (c.offset % 16), 7), 0xE1) << c.name;
        EXPECT_EQ(r.attr(57 + c.offset % 16, 7), 0xE1) << c.name;
    }
}

TEST(SectorSearch, ByteSearchNeedsAValue) {
    Rig r;
    r.sector = 4;
    r.key(key::f(1));
    r.key(key::altDown, key::alt);  // nothing entered yet in this call
    r.key(key::altRight, key::alt);
    r.chr(0x0D);  // an empty answer
    r.key(key::altUp, key::alt);
    r.run();
    EXPECT_EQ(r.at(1, 7, 4), "0000");
    EXPECT_EQ(r.attr(6, 7), 0xE1);
    EXPECT_EQ(r.beeps(), 0);
    EXPECT_NE(r.at(24, 11, 16), SJS("見つかりません。"));
}

}  // namespace
