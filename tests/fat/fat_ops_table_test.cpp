// The FAT editor's operations on the table alone: the cluster in front, the
// chain start of a delete, the surface check's repairs, the dump panel's
// geometry and text, the name of a directory entry and the FAT changes a
// copy takes over.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/drive.h"
#include "disk/fat.h"
#include "fat/fat_ops.h"

namespace {

// Chains in these tests use clusters 2 to 40, so an entry such as 0x0800 or 0x0900 is a stray
// link: it names no cluster of the table and is no end mark either.
constexpr uint16_t kHighest = 40;

// A table in memory alone, with the two reserved entries filled in as on a FAT12 volume; no drive
// is read or written.
struct Table {
    disk::FatTable fat;
    Table() {
        disk::allocateFat(kHighest, fat);
        fat.entry[0] = 0xFF8;
        fat.entry[1] = 0xFFF;
        fat.complete = true;
    }
    // Gives each cluster the next one as its entry and the last one the end value: {5, 6, 7} sets
    // 5 to 6, 6 to 7 and 7 to end. The list must not be empty, since size() - 1 would wrap around.
    Table& link(std::initializer_list<uint16_t> chain, uint16_t end = 0xFFF) {
        const uint16_t* c = chain.begin();
        for (size_t i = 0; i + 1 < chain.size(); ++i) fat.entry[c[i]] = c[i + 1];
        fat.entry[c[chain.size() - 1]] = end;
        return *this;
    }
    uint16_t& operator[](size_t n) { return fat.entry[n]; }
};

TEST(FatOpsChains, ClusterInFrontIsAPlainSearchOfTheTable) {
    Table t;
    t.link({5, 6, 7}, 0xFF8);  // ends on a reserved end value
    t.link({20, 12});
    EXPECT_EQ(fat::clusterInFront(t.fat, kHighest, 7), 6);  // a walk would stop: 7 is not usable
    EXPECT_EQ(fat::clusterInFront(t.fat, kHighest, 6), 5);
    // 0xFFF is the answer when no other entry holds the number.
    EXPECT_EQ(fat::clusterInFront(t.fat, kHighest, 5), 0xFFF);
    EXPECT_EQ(fat::clusterInFront(t.fat, kHighest, 12), 20);  // found above when none is below
    t[8] = 8;  // links to itself: not in front of itself
    EXPECT_EQ(fat::clusterInFront(t.fat, kHighest, 8), 0xFFF);
}

TEST(FatOpsChains, ADeleteStartsAtTheChainInFrontOfAnOddEnd) {
    struct Case {
        uint16_t end;
    } cases[] = {{0xFF8}, {0xFFE}, {0x0800}, {0xFFF}};
    // Whatever 7 holds as its end, the start is found by stepping back through the entries that
    // point at it: 7, then 6, then 5.
    for (const Case& c : cases) {
        Table t;
        t.link({5, 6, 7}, c.end);
        EXPECT_EQ(fat::chainStartOf(t.fat, kHighest, 7), 5) << std::hex << c.end;
        EXPECT_EQ(fat::chainStartOf(t.fat, kHighest, 6), 5) << std::hex << c.end;
        // Freeing from the start must also clear 7, although its entry may be a reserved value or
        // a stray link instead of 0xFFF.
        disk::freeChain(t.fat, fat::chainStartOf(t.fat, kHighest, 7));
        EXPECT_EQ(t[5], 0);
        EXPECT_EQ(t[6], 0);
        EXPECT_EQ(t[7], 0) << std::hex << c.end;
    }
    Table t;
    t[9] = 0xFF9;  // alone
    EXPECT_EQ(fat::chainStartOf(t.fat, kHighest, 9), 9);
}

TEST(FatOpsCheck, EveryFindingAndItsRepair) {
    // The cluster in front takes over the bad cluster's link: with 5 -> 6 -> 7 and 6 bad, 5 gets
    // 7. If the bad cluster was the last, the one in front gets 0xFFF, even where the old end was
    // 0xFF8 or 0x0900. firstOfFile is expected only when clusters remain behind a bad first one,
    // so a one-cluster chain gives false.
    struct Case {
        const char* what;
        std::vector<uint16_t> chain;
        uint16_t end;
        uint16_t bad;
        fat::CheckFinding finding;
        bool firstOfFile;
        std::vector<std::pair<uint16_t, uint16_t>> after;  // cluster, entry
    } cases[] = {
        {"free", {}, 0, 30, fat::CheckFinding::free, false, {{30, 0xFF7}}},
        {"already bad", {}, 0, 31, fat::CheckFinding::marked, false, {{31, 0xFF7}}},
        {"middle", {5, 6, 7}, 0xFFF, 6, fat::CheckFinding::used, false, {{5, 7}, {6, 0xFF7}, {7, 0xFFF}}},
        {"last", {5, 6, 7}, 0xFFF, 7, fat::CheckFinding::used, false, {{5, 6}, {6, 0xFFF}, {7, 0xFF7}}},
        {"first", {5, 6, 7}, 0xFFF, 5, fat::CheckFinding::used, true, {{5, 0xFF7}, {6, 7}, {7, 0xFFF}}},
        {"last, reserved end", {5, 6, 7}, 0xFF8, 7, fat::CheckFinding::used, false, {{5, 6}, {6, 0xFFF}, {7, 0xFF7}}},
        {"last, stray link", {5, 6, 7}, 0x0900, 7, fat::CheckFinding::used, false, {{6, 0xFFF}, {7, 0xFF7}}},
        {"only cluster", {9}, 0xFFF, 9, fat::CheckFinding::used, false, {{9, 0xFF7}}},
        {"only cluster, reserved end", {9}, 0xFFE, 9, fat::CheckFinding::used, false, {{9, 0xFF7}}},
        {"chain going down", {20, 12, 4}, 0xFFF, 12, fat::CheckFinding::used, false, {{20, 4}, {12, 0xFF7}}},
        {"links to itself", {14, 15}, 0xFFF, 15, fat::CheckFinding::used, false, {{14, 0xFFF}, {15, 0xFF7}}},
    };
    for (Case& c : cases) {
        Table t;
        // back() needs a chain with at least one cluster; the free and already marked cases have
        // none.
        if (!c.chain.empty()) {
            for (size_t i = 0; i + 1 < c.chain.size(); ++i) t[c.chain[i]] = c.chain[i + 1];
            t[c.chain.back()] = c.end;
        }
        // Set in every case, though only the already marked case looks at it.
        t[31] = 0xFF7;
        // The chain list cannot express 14 -> 15 -> 15. Copying 15's own link into 14 would leave
        // 14 pointing at the bad cluster, so 14 is expected to end the chain instead.
        if (std::string(c.what) == "links to itself") t[15] = 15;
        fat::CheckRepair r = fat::markUnreadable(t.fat, kHighest, c.bad);
        EXPECT_EQ(r.finding, c.finding) << c.what;
        EXPECT_EQ(r.firstOfFile, c.firstOfFile) << c.what;
        for (auto [cluster, entry] : c.after) EXPECT_EQ(t[cluster], entry) << c.what << " cluster " << cluster;
    }
}

TEST(FatOpsDump, GeometryAt25And50Rows) {
    // The grid stops growing at 15 rows and further height goes to the dump. At h = 24 the dump
    // has rows 19 to 21, at h = 49 rows 23 to 46.
    struct Case {
        int h;
        uint16_t grid, top, rows;
    } cases[] = {{24, 11, 19, 3}, {49, 15, 23, 24}, {30, 15, 23, 5}};
    for (const Case& c : cases) {
        fat::DumpGeometry g = fat::dumpGeometry(static_cast<uint16_t>(c.h - 8));
        EXPECT_EQ(g.gridRows, c.grid) << c.h;
        EXPECT_EQ(g.dumpTop, c.top) << c.h;
        EXPECT_EQ(g.dumpRows, c.rows) << c.h;
        // The dump lines end on the panel's last row.
        EXPECT_EQ(g.dumpTop + g.dumpRows - 1, c.h - 3) << c.h;
    }
}

TEST(FatOpsDump, TextModesAndTheDoubleByteEdges) {
    // One byte more than the 512 of the sector passed to the calls below.
    std::vector<uint8_t> s(513, 0);
    for (int i = 0; i < 16; ++i) s[static_cast<size_t>(i)] = static_cast<uint8_t>('A' + i);
    s[0] = 0x00;
    s[1] = 0x07;
    s[2] = 0x85;
    s[3] = 0xE3;
    s[15] = 0x82;  // a character split over lines 0 and 1
    s[16] = 0xA0;
    s[17] = 'x';
    s[511] = 0x82;  // a first byte closing the sector
    // Room for 16 characters, the second byte of a split one, and the closing zero.
    char text[18];
    EXPECT_EQ(fat::dumpText(s.data(), 512, 0, 0, text), 16);
    EXPECT_EQ(std::string(text), std::string("....EFGHIJKLMNO."));
    // Mode 1 keeps double-byte characters whole: 0x82 at byte 15 draws in 0xA0 from the next line,
    // which makes 17.
    EXPECT_EQ(fat::dumpText(s.data(), 512, 0, 1, text), 17);
    EXPECT_EQ(std::string(text), std::string(" \x07\x85\xE3" "EFGHIJKLMNO\x82\xA0"));
    EXPECT_EQ(fat::dumpText(s.data(), 512, 1, 1, text), 16);
    EXPECT_EQ(text[0], ' ');  // the second byte, shown on the line before
    EXPECT_EQ(text[1], 'x');
    EXPECT_EQ(fat::dumpText(s.data(), 512, 1, 0, text), 16);
    EXPECT_EQ(text[0], '\xA0');  // half-width katakana stay
    EXPECT_EQ(fat::dumpText(s.data(), 512, 31, 1, text), 16);
    EXPECT_EQ(text[15], ' ');
    // Sixteen bytes at three characters each, plus the closing zero.
    char hex[49];
    fat::dumpHex(s.data(), hex);
    EXPECT_EQ(std::string(hex, 12), " 00 07 85 E3");
    EXPECT_EQ(std::string(hex + 45), " 82");
}

TEST(FatOpsRegister, NamesFollowTheShortNameRules) {
    // Overlong names and extensions are cut to 8 and 3 characters, not refused. A leading 0xE5
    // becomes 0x05, because 0xE5 in that place marks a deleted directory entry.
    struct Case {
        const char* typed;
        bool ok;
        const char* text;
        const char* stored;  // 11 bytes
    } cases[] = {
        {"readme.txt", true, "README.TXT", "README  TXT"},
        {"LONGFILENAME", true, "LONGFILE", "LONGFILE   "},
        {"a.b", true, "A.B", "A       B  "},
        {"toolongname.text", true, "TOOLONGN.TEX", "TOOLONGNTEX"},
        {"\xE5" "A.TXT", true, "\x05" "A.TXT", "\x05" "A      TXT"},
        {"a*b", false, "", ""},
        {"a b", false, "", ""},
        {"x:y", false, "", ""},
        {".txt", false, "", ""},
        {"a.b.c", false, "", ""},
    };
    for (const Case& c : cases) {
        char text[13];
        uint8_t name[11];
        bool ok = fat::entryNameText(c.typed, text, name);
        EXPECT_EQ(ok, c.ok) << c.typed;
        if (!ok || !c.ok) continue;
        EXPECT_EQ(std::string(text), c.text) << c.typed;
        // The stored name is padded with spaces and has no closing zero, so its length is given.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 11), c.stored) << c.typed;
    }
}

TEST(FatOpsRegister, ALoopingChainHasNoFileSize) {
    disk::DriveParams dp;
    dp.bytesPerSector = 512;
    // Sectors count from 0, so 3 means four per cluster: 3 clusters * 4 * 512 = 6144.
    dp.highestSectorInCluster = 3;
    uint32_t size = 1;
    EXPECT_TRUE(fat::chainFileSize(3, dp, size));
    EXPECT_EQ(size, 6144u);
    EXPECT_FALSE(fat::chainFileSize(-1, dp, size));
}

TEST(FatOpsFiles, ACopyTakesOnlyTheEntriesTheDiskChanged) {
    // The editor's table, and the disk's table before and after the copy.
    Table mem, before, after;
    mem.link({5, 6});  // in memory only
    after.link({2, 3, 4});
    after[10] = 0;
    before[10] = 0xFFF;  // freed by the copy (an old file of that name)
    mem[10] = 0xFFF;
    // Entries 2, 3, 4 and 10 differ between before and after, hence 4. Entry 5 is the same in
    // both, so the unwritten link to 6 survives.
    EXPECT_EQ(fat::takeDiskChanges(mem.fat, before.fat, after.fat), 4u);
    EXPECT_EQ(mem[2], 3);
    EXPECT_EQ(mem[4], 0xFFF);
    EXPECT_EQ(mem[5], 6);
    EXPECT_EQ(mem[10], 0);
    // Drives count from 0 for A in either case of letter; -1 means the path names no drive.
    EXPECT_EQ(fat::pathDrive("A:\\X.TMP"), 0);
    EXPECT_EQ(fat::pathDrive("c:x"), 2);
    EXPECT_EQ(fat::pathDrive("chain.tmp"), -1);
    EXPECT_EQ(fat::pathDrive(""), -1);
}

}  // namespace
