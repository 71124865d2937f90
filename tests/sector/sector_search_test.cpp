// The sector search and the byte search.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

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
    const sector::MatcherChoice* choices = nullptr;
    const int n = sector::matcherChoices(choices);
    for (int k = 0; k < n; ++k)
        EXPECT_EQ(choices[k].find(m, block.data(), static_cast<int>(block.size())), at) << pattern << " " << choices[k].name;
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

// Every matcher the processor runs against the plain search on random
// blocks: patterns of 1 to 30 bytes, few-letter alphabets (so that near
// misses and matches abound), runs of one byte, patterns put at the block's
// end and cut one byte short of it, and block sizes around the vector widths
// and the 64 and 128 places tested at once.
TEST(SectorSearch, MatchersAgreeWithThePlainSearch) {
    std::mt19937 rng(6);
    struct Shape {
        const char* name;
        int alphabet;       // bytes drawn from 'a' .. 'a' + alphabet - 1 (256: any byte)
        int placement;      // 0 random, 1 at the end, 2 cut by the end, 3 at a random offset
    } shapes[] = {{"any bytes", 256, 0}, {"two letters", 2, 0}, {"one letter", 1, 0}, {"at the end", 4, 1},
                  {"cut by the end", 4, 2}, {"somewhere", 3, 3}, {"any bytes, at the end", 256, 1}};
    const int sizes[] = {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 160, 511, 512, 2048};
    const sector::MatcherChoice* list = nullptr;
    const int choices = sector::matcherChoices(list);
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
                    for (int k = 0; k < choices; ++k)
                        ASSERT_EQ(list[k].find(m, block.data(), size), want)
                            << list[k].name << ", " << shape.name << " size " << size << " length " << len << " round " << round;
                }
            }
        }
    }
}

// A larger volume on the fake machine (1,300 data sectors, 4 to a cluster)
// for the search over runs of sectors, with the editor set up over it as
// the sector editor does.
struct RunVolume {
    static constexpr uint32_t kFirst = 4, kLast = 1303;
    plat::FakeScope scope;
    plat::FakePlatform& f;
    disk::DriveSession session;
    disk::DriveParams& dp = session.dp;
    uint32_t current = 0;
    sector::SectorEditorState e;
    plat::AlignedBuffer scratch;

    explicit RunVolume(std::vector<uint8_t> image) : f(scope.fake) {
        screen::startScreen();
        sector::resetGlobals();
        dp.bytesPerSector = 512;
        dp.highestSectorInCluster = 3;
        dp.clusterShift = 2;
        dp.reservedSectors = 1;
        dp.fatCount = 2;
        dp.rootEntries = 16;
        dp.sectorsPerFat = 1;
        dp.firstDirSector = 3;
        dp.firstDataSector = kFirst;
        dp.highestCluster = 2 + (kLast - kFirst + 1) / 4 - 1;
        session.fat.entry.assign(dp.highestCluster + 2u, 0);
        session.drive = f.addDrive(std::move(image), 512);
        disk::sizeWorkAreas(session);
        sector::setUpEditor(e, session, current, scratch);
    }
    // F5 from the current sector (fresh) or F6, for the pattern in globals.
    void search(int direction, bool fresh) {
        if (fresh) sector::globals.lastSearchSector = current + 1;
        try {
            sector::sectorSearch(e, direction, true);
        } catch (const plat::FakeKeysExhausted&) {
            // the report at the end waits for a key
        }
    }
};

// The search as it goes sector by sector: each sector read alone, those that
// fail passed over, the first match inside a sector from its start.
struct Literal {
    bool found = false;
    uint32_t sector = 0;
    int offset = 0;
};
Literal literalSearch(const std::vector<uint8_t>& image, const std::set<uint32_t>& bad,
                      const std::vector<uint8_t>& pattern, int64_t s, int direction) {
    // The patterns here hold no zero byte: all of them is looked for.
    const size_t len = pattern.size();
    for (; s >= RunVolume::kFirst && s <= RunVolume::kLast; s += direction) {
        if (bad.count(static_cast<uint32_t>(s))) continue;
        const uint8_t* sector = image.data() + s * 512;
        for (size_t i = 0; i + len <= 512; ++i)
            if (sector[i] == pattern[0] && std::memcmp(sector + i, pattern.data(), len) == 0) return {true, static_cast<uint32_t>(s), static_cast<int>(i)};
    }
    return {};
}

// The search over runs against the literal one on random volumes of few
// letters, every pattern length from 1 to 30 planted at sectors' starts and
// ends, across sector boundaries (where it must not be found) and in bad
// sectors (skipped): forwards and backwards, F5 then F6 until nothing is
// left, with runs read and runs seen in place, runs of the usual length and
// of 7 sectors (so that run boundaries fall everywhere).
TEST(SectorSearch, RunsFindWhatTheLiteralSearchFinds) {
    std::mt19937 rng(11);
    long scansInPlace = 0;
    for (int len = 1; len <= 30; ++len) {
        std::vector<uint8_t> image((RunVolume::kLast + 1) * 512);
        const int letters = len < 4 ? 26 : 6;
        for (size_t i = 0; i < image.size(); i += 4)
            for (uint32_t r = rng(), k = 0; k < 4; ++k, r >>= 8) image[i + k] = static_cast<uint8_t>('a' + (r & 0xFF) % letters);
        std::vector<uint8_t> pattern(static_cast<size_t>(len));
        for (auto& b : pattern) b = static_cast<uint8_t>('a' + rng() % letters);
        auto sectorAt = [&](uint32_t lo, uint32_t hi) { return lo + static_cast<uint32_t>(rng() % (hi - lo + 1)); };
        auto plant = [&](uint32_t sector, int offset) {
            std::copy(pattern.begin(), pattern.end(), image.begin() + sector * 512 + offset);
        };
        std::set<uint32_t> bad;
        for (int k = 0; k < 6; ++k) {
            plant(sectorAt(RunVolume::kFirst, RunVolume::kLast), 0);
            plant(sectorAt(RunVolume::kFirst, RunVolume::kLast), 512 - len);
            if (len > 1) plant(sectorAt(RunVolume::kFirst, RunVolume::kLast - 1), 512 - len + 1 + static_cast<int>(rng() % (len - 1)));
            const uint32_t b = sectorAt(RunVolume::kFirst, RunVolume::kLast);
            plant(b, static_cast<int>(rng() % (513 - len)));
            bad.insert(b);
        }
        plant(2, 0);  // in the FAT area: never searched
        bad.insert(RunVolume::kFirst);
        bad.insert(RunVolume::kLast);

        for (bool inPlace : {false, true}) {
            for (int run : {sector::kSearchRunSectors, 7}) {
                for (int direction : {1, -1}) {
                    RunVolume v(image);
                    v.f.drives[0].badSectors = bad;
                    v.f.drives[0].viewInPlace = inPlace;
                    sector::searchRunSectors = run;
                    std::copy(pattern.begin(), pattern.end(), sector::globals.searchPattern);
                    sector::globals.searchPatternLength = len;
                    v.current = direction > 0 ? sectorAt(0, 40) : sectorAt(RunVolume::kLast - 40, RunVolume::kLast);
                    const std::string name = "length " + std::to_string(len) + (inPlace ? ", in place" : ", read") +
                                             ", runs of " + std::to_string(run) +
                                             (direction > 0 ? ", forwards" : ", backwards");
                    bool fresh = true;
                    for (int step = 0; step < 24; ++step, fresh = false) {
                        const bool again = !fresh && v.current == sector::globals.lastSearchSector;
                        int64_t s = again ? static_cast<int64_t>(v.current) + direction : v.current;
                        s = std::max<int64_t>(s, RunVolume::kFirst);
                        const Literal want = literalSearch(image, bad, pattern, s, direction);
                        const uint32_t before = v.current;
                        v.e.mode = sector::SectorEditorMode::view;
                        v.search(direction, fresh);
                        const std::string where = name + ", search " + std::to_string(step);
                        if (!want.found) {
                            EXPECT_EQ(v.current, before) << where;
                            EXPECT_EQ(v.e.mode, sector::SectorEditorMode::view) << where;
                            EXPECT_EQ(v.f.textAt(24, 11, 16), SJS("見つかりません。")) << where;
                            break;
                        }
                        ASSERT_EQ(v.current, want.sector) << where;
                        ASSERT_EQ(v.e.top * 16 + v.e.cursorCol, want.offset) << where;
                        EXPECT_EQ(v.e.cursorRow, v.e.top) << where;
                        EXPECT_EQ(v.e.mode, sector::SectorEditorMode::edit) << where;
                        EXPECT_EQ(sector::globals.lastSearchSector, want.sector) << where;
                        EXPECT_TRUE(std::equal(v.e.page, v.e.page + 512, image.begin() + want.sector * 512)) << where;
                    }
                    scansInPlace += v.f.drives[0].scans;
                }
            }
        }
    }
    EXPECT_GT(scansInPlace, 0);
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

// A change on the page is not lost to a search without a word: the search
// asks first, as a move to another sector does; afterwards the page is the
// disk's and nothing is left to ask about.
TEST(SectorSearch, ChangesOnThePageAreAskedAboutFirst) {
    struct Case {
        const char* name;
        bool repeat;
        uint8_t answer;
        bool written;
    } cases[] = {
        {"F5, yes writes them", false, 'y', true},
        {"F5, no drops them", false, 'n', false},
        {"F6, yes writes them", true, 'y', true},
    };
    for (const auto& c : cases) {
        // The change, then the search up to its question (or all the way).
        auto script = [&](SearchRig& r) {
            r.sector = 4;
            if (c.repeat) {
                std::memcpy(sector::globals.searchPattern, "MARK", 4);
                sector::globals.searchPatternLength = 4;
                sector::globals.lastSearchSector = 9;  // F6 starts at the current sector
            }
            r.key(key::f(1));
            r.key(key::ins);  // byte 0 of sector 4 (04) becomes 00 on the page
            r.key(key::f(1));
            if (c.repeat)
                r.key(key::f(6));
            else
                r.newSearch("MARK");
        };
        SearchRig asked;
        script(asked);
        asked.run();
        EXPECT_EQ(asked.at(24, 11, 30), SJS("変更された内容をディスクに書き込んでいいですか").substr(0, 30)) << c.name;

        SearchRig r;
        script(r);
        r.chr(c.answer);
        r.key(key::f(1));  // VIEW at the match in 20
        r.key(key::f(2));  // on to sector 21: no question any more
        r.run();
        EXPECT_EQ(r.sectorBytes(4)[0] == 0, c.written) << c.name;
        EXPECT_EQ(r.sector, 21u) << c.name;
        EXPECT_EQ(r.sectorBytes(20)[0], 20) << c.name;
    }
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

// A key pressed while the search runs: it stops on the last sector of the
// run being searched. Runs of 2 sectors here: the polls come after 4-5,
// 6-7 and 8-9.
int pollsSeen = 0;
int keyAtPoll = 3;
std::string wordWhileSearching;
uint8_t attrWhileSearching = 0;

bool pressAKey(plat::FakePlatform& f) {
    ++pollsSeen;
    if (pollsSeen == 1) {
        wordWhileSearching = f.textAt(48, 4, 4);
        attrWhileSearching = f.attrAt(48, 4);
    }
    if (pollsSeen == keyAtPoll) {
        f.pushChar('q');  // would leave the editor if it were taken as a command
        return true;
    }
    return false;
}

TEST(SectorSearch, AKeyStopsIt) {
    SearchRig r;
    r.sector = 4;
    sector::searchRunSectors = 2;
    pollsSeen = 0;
    keyAtPoll = 3;
    r.f.onEmpty = pressAKey;
    r.newSearch("MARK");
    r.run();
    EXPECT_EQ(wordWhileSearching, SJS("SR↓"));
    EXPECT_EQ(attrWhileSearching, 0xE1);
    EXPECT_EQ(r.at(24, 11, 18), SJS("検索を中止します。"));
    EXPECT_EQ(r.headerSector(), 9);
    EXPECT_EQ(r.sector, 9u);
    EXPECT_EQ(sector::globals.lastSearchSector, 9u);
    EXPECT_FALSE(r.finished);

    // Dismissed: the stopped sector is shown from its top, still in VIEW.
    r.f.onEmpty = nullptr;
    r.f.keys.clear();
    r.run();
    EXPECT_EQ(r.headerSector(), 9);
    EXPECT_EQ(r.at(48, 4, 4), "VIEW");
    EXPECT_EQ(r.at(6, 7, 2), "09");
    // F6 goes on behind it.
    r.key(key::f(6));
    r.run();
    r.expectMatch("F6 after the stop", 20, 0x123);
}

// Where a key stops a search for a pattern that is not there: the highest
// sector of the run forwards, the lowest backwards; in a run that cannot be
// read whole (a bad sector in it) the keyboard is polled after every sector,
// the one that fails included.
TEST(SectorSearch, WhereAKeyStopsIt) {
    struct Case {
        const char* name;
        int run;
        bool backwards;
        uint32_t start;
        std::set<uint32_t> bad;
        int poll;  // the poll that finds the key
        uint32_t stop;
    } cases[] = {
        {"forwards, runs of 2", 2, false, 4, {}, 3, 9},
        {"backwards, runs of 2", 2, true, 43, {}, 3, 38},
        {"forwards, runs of 3 cut by the volume's end", 3, false, 40, {}, 2, 43},
        {"forwards, the whole volume in one run", sector::kSearchRunSectors, false, 4, {}, 1, 43},
        {"backwards, the whole volume in one run", sector::kSearchRunSectors, true, 43, {}, 1, 4},
        {"forwards, sector by sector in a run with a bad sector", 4, false, 4, {9}, 3, 9},
        {"forwards, the sector after the bad one", 4, false, 4, {9}, 4, 10},
        {"backwards, sector by sector in a run with a bad sector", 4, true, 43, {41}, 3, 41},
    };
    for (const auto& c : cases) {
        SearchRig r;
        r.f.drives[0].badSectors = c.bad;
        sector::searchRunSectors = c.run;
        pollsSeen = 0;
        keyAtPoll = c.poll;
        r.f.onEmpty = pressAKey;
        r.sector = c.start;
        r.newSearch("QQQQ", c.backwards);
        r.run();
        EXPECT_EQ(r.at(24, 11, 18), SJS("検索を中止します。")) << c.name;
        EXPECT_EQ(r.headerSector(), static_cast<long>(c.stop)) << c.name;
        EXPECT_EQ(r.sector, c.stop) << c.name;
        EXPECT_EQ(sector::globals.lastSearchSector, c.stop) << c.name;
    }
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
