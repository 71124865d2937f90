// Temp, Delete and Init on the fake machine: the chain copied into a host
// file and onto the drive being edited (with the question about unwritten
// changes and only the new file's entries taken over), unreadable sectors
// written as zeros and counted, the deletion from any cluster of a chain and
// its refusals, and the clearing of the FAT.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/fat.h"
#include "fat_ops_rig.h"
#include "platform/files.h"
#include "screen/sjis.h"

namespace {

using opsrig::Ops;
namespace key = opsrig::key;

// The bytes cluster c holds on the rig's volume: sector s byte i is s + i.
std::vector<uint8_t> clusterBytes(uint16_t c) {
    std::vector<uint8_t> out;
    for (uint32_t s = Ops::sectorOf(c); s < Ops::sectorOf(c) + 2; ++s)
        for (int i = 0; i < 512; ++i) out.push_back(static_cast<uint8_t>(s + static_cast<uint32_t>(i)));
    return out;
}

void temp(Ops& r, const char* name) {
    r.key(key::shiftF(2), key::shift);
    r.answer(name);
}

TEST(FatTemp, TheChainInChainOrderIntoAHostFile) {
    Ops r;
    temp(r, "chain.tmp");
    r.runFat(9);  // any cluster of the chain 5 -> 9 -> 7
    ASSERT_TRUE(r.f.files.count("chain.tmp"));
    std::vector<uint8_t> want;
    for (uint16_t c : {5, 9, 7}) {
        std::vector<uint8_t> b = clusterBytes(c);
        want.insert(want.end(), b.begin(), b.end());
    }
    EXPECT_EQ(r.f.files["chain.tmp"].data, want);
    EXPECT_FALSE(r.st.fatEdited);
}

TEST(FatTemp, UnreadableSectorsBecomeZerosAndAreCounted) {
    Ops r;
    r.f.drives[0].badSectors = {Ops::sectorOf(9) + 1, Ops::sectorOf(7)};
    temp(r, "chain.tmp");
    r.runFat(5);
    const std::vector<uint8_t>& got = r.f.files["chain.tmp"].data;
    ASSERT_EQ(got.size(), 3072u);
    std::vector<uint8_t> c5 = clusterBytes(5), c9 = clusterBytes(9), c7 = clusterBytes(7);
    EXPECT_TRUE(std::equal(c5.begin(), c5.end(), got.begin()));
    EXPECT_TRUE(std::equal(c9.begin(), c9.begin() + 512, got.begin() + 1024));
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 1536, got.begin() + 2560), std::vector<uint8_t>(1024, 0));
    EXPECT_TRUE(std::equal(c7.begin() + 512, c7.end(), got.begin() + 2560));
    EXPECT_EQ(r.boxText(23, 14, 30), SJS("読めないセクタを０で埋めました"));
    EXPECT_EQ(r.at(24, 16, 11), SJS("セクタ数：") + "2");
}

TEST(FatTemp, AFreeClusterGivesAnEmptyFileAndAFileThatCannotOpenGivesM25) {
    Ops r;
    temp(r, "chain.tmp");
    r.runFat(3);
    ASSERT_TRUE(r.f.files.count("chain.tmp"));
    EXPECT_TRUE(r.f.files["chain.tmp"].data.empty());

    Ops q;
    temp(q, "Q:\\X.TMP");  // no such drive
    q.runFat(5);
    EXPECT_EQ(q.boxText(24, 14, 30), SJS("テンポラリファイルがオープンで"));
}

TEST(FatTemp, OntoTheDriveBeingEditedUnwrittenChangesAreWrittenFirstOrNothingIsCopied) {
    struct Case {
        bool yes;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        Ops r;
        r.fat.entry[20] = 0xFFF;  // a one-cluster chain in memory only
        temp(r, "A:\\CHAIN.TMP");
        r.chr(c.yes ? 'y' : 'n');
        r.runFat(5);
        SCOPED_TRACE(c.yes);
        disk::FatTable onDisk;
        disk::readFat(r.drive, r.dp, onDisk);
        plat::File* f = plat::fileOpen("A:\\CHAIN.TMP", "rb");
        if (!c.yes) {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(onDisk.entry[20], 0);
            EXPECT_EQ(r.fat.entry[20], 0xFFF);
            continue;
        }
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> data(4000);
        data.resize(plat::fileRead(f, data.data(), data.size()));
        plat::fileClose(f);
        EXPECT_EQ(data.size(), 3072u);
        EXPECT_EQ(onDisk.entry[20], 0xFFF);  // written before the copy
        // The file took the disk's lowest free clusters, and the editor's
        // table now holds the same entries as the disk's.
        EXPECT_EQ(r.fat.entry, onDisk.entry);
        EXPECT_NE(r.fat.entry[2], 0);
        EXPECT_FALSE(r.st.fatEdited);
    }
}

TEST(FatTemp, OntoTheDriveWithoutChangesNoQuestionAndOnlyTheNewEntriesChange) {
    Ops r;
    temp(r, "A:\\CHAIN.TMP");
    r.runFat(5);
    disk::FatTable onDisk;
    disk::readFat(r.drive, r.dp, onDisk);
    EXPECT_EQ(r.fat.entry, onDisk.entry);
    EXPECT_EQ(r.fat.entry[2], 3);  // 2 -> 3 -> 4: three clusters for 3072 bytes
    EXPECT_EQ(r.fat.entry[4], 0xFFF);
}

// Puts the editor in edit mode on cluster k (0 and 1 through F1 and Right)
// and runs the queued keys after that.
void runOn(Ops& r, uint16_t k, const std::vector<std::pair<uint16_t, uint8_t>>& keys) {
    if (k < 2) {
        r.key(key::f(1));
        for (uint16_t i = 0; i < k; ++i) r.key(key::right);
    }
    for (auto [word, shift] : keys) r.key(word, shift);
    r.runFat(k < 2 ? 0 : k);
}

TEST(FatTemp, ACopyThatFailsWhileWritingIsReportedAndRemoved) {
    Ops r;
    // The file's second cluster (the disk's free cluster 3) cannot be written.
    r.f.drives[0].badSectors = {Ops::sectorOf(3)};
    temp(r, "A:\\CHAIN.TMP");
    r.runFat(5);
    EXPECT_EQ(r.boxText(23, 14, 26), SJS("ディスクに書き込めません。"));
    EXPECT_EQ(plat::fileOpen("A:\\CHAIN.TMP", "rb"), nullptr);
    disk::FatTable onDisk;
    disk::readFat(r.drive, r.dp, onDisk);
    EXPECT_EQ(onDisk.entry[2], 0);  // the removal gave its clusters back
    EXPECT_EQ(r.fat.entry, onDisk.entry);
}

TEST(FatDelete, FromAnyClusterOfTheChainAndItsRefusals) {
    struct Case {
        const char* what;
        uint16_t cursor;
        uint16_t end7;  // entry of 7, the chain's end
        char answer;
        bool beeps;
        bool freed;
    } cases[] = {
        {"last", 7, 0xFFF, 'y', false, true},
        {"middle", 9, 0xFFF, 'y', false, true},
        {"first", 5, 0xFFF, 'y', false, true},
        {"an end above highest", 7, 0xFF8, 'y', false, true},
        {"a stray link as end", 7, 0x0400, 'y', false, true},
        {"answered no", 7, 0xFFF, 'n', false, false},
        {"cluster 0", 0, 0xFFF, 'y', true, false},
        {"cluster 1", 1, 0xFFF, 'y', true, false},
        {"free", 3, 0xFFF, 'y', true, false},
        {"bad", 16, 0xFFF, 'y', true, false},
    };
    for (const Case& c : cases) {
        Ops r;
        r.fat.entry[7] = c.end7;
        r.fat.entry[16] = 0xFF7;
        std::vector<uint16_t> want = r.fat.entry;
        if (c.freed) want[5] = want[9] = want[7] = 0;
        runOn(r, c.cursor, {{key::shiftF(4), key::shift}, {static_cast<uint16_t>(c.answer), 0}});
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.fat.entry, want);
        EXPECT_EQ(r.beeps(), c.beeps ? 1 : 0);
        EXPECT_EQ(r.st.fatEdited, c.freed);
        // The information panel counts what is left.
        int freeCount = 0;
        for (int n = 2; n <= 21; ++n) freeCount += want[n] == 0;
        char used[16], unused[16];
        std::snprintf(used, sizeof used, "%8d", 21 - freeCount - 1);
        std::snprintf(unused, sizeof unused, "%8d", freeCount);
        EXPECT_EQ(r.at(70, 9, 8), used);
        EXPECT_EQ(r.at(70, 10, 8), unused);
    }
}

TEST(FatDelete, InTraceTheNextTurnTracesTheFreedCluster) {
    Ops r;
    r.key(key::f(2));
    r.key(key::shiftF(4), key::shift);
    r.chr('y');
    r.runFat(9);
    EXPECT_EQ(r.st.activity, fat::Activity::Trace);
    EXPECT_EQ(r.fat.entry[9], 0);
    EXPECT_EQ(r.st.chain[0], 0xFFF);  // a free cluster traces as nothing
}

TEST(FatInit, ClearsEveryClusterButTheReservedEntries) {
    for (char answer : {'y', 'n'}) {
        Ops r;
        std::vector<uint16_t> want = r.fat.entry;
        if (answer == 'y') std::fill(want.begin() + 2, want.begin() + 22, 0);
        r.key(key::ctrlF(10), key::ctrl);
        r.chr(static_cast<uint8_t>(answer));
        r.runFat(0);  // allowed in view mode
        SCOPED_TRACE(answer);
        EXPECT_EQ(r.fat.entry, want);
        EXPECT_EQ(r.fat.entry[0], 0xFF8);
        EXPECT_EQ(r.fat.entry[1], 0xFFF);
        EXPECT_EQ(r.st.fatEdited, answer == 'y');
        EXPECT_EQ(r.st.viewMode, fat::ViewMode::View);
    }
}

}  // namespace

namespace {

// A start cluster from a directory record may lie past the highest cluster:
// the operations find no chain there.
TEST(FatOperations, ACursorPastTheHighestClusterIsNoChain) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint8_t>> keys;
        int beeps;
        int box;  // message left on the screen at (23, 14), -1 none
    } cases[] = {
        {"Delete", {{key::shiftF(4), key::shift}}, 1, -1},
        {"Owner", {{key::shiftF(10), key::shift}}, 0, 11},
        {"maKfil", {{key::f(5), 0}}, 0, 17},
        {"Sector", {{key::f(6), 0}}, 0, -1},
        {"Dump", {{key::f(8), 0}}, 0, -1},
    };
    for (const Case& c : cases)
    for (uint16_t start : {0x16, 0x30}) {  // the table's spare word, and far past it
        Ops r;
        r.fat.entry[0x16] = 0x123;
        const std::vector<uint16_t> before = r.fat.entry;
        for (auto [word, shift] : c.keys) r.key(word, shift);
        r.runFat(start);
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(start);
        EXPECT_EQ(r.cursor(), start);
        EXPECT_EQ(r.beeps(), c.beeps);
        EXPECT_EQ(r.fat.entry, before);
        if (c.box >= 0) {
            EXPECT_EQ(r.boxText(23, 14, 14), std::string(fat::message(static_cast<fat::Message>(c.box)), 14));
        }
        EXPECT_EQ(r.f.drives[0].reads, 0);
        EXPECT_EQ(r.at(41, 4, 11), "mode : EDIT");  // still the FAT editor
    }
    Ops t;
    temp(t, "chain.tmp");
    t.runFat(0x30);
    ASSERT_TRUE(t.f.files.count("chain.tmp"));
    EXPECT_TRUE(t.f.files["chain.tmp"].data.empty());
}

}  // namespace

namespace {

// Temp onto a file of the drive being edited whose chain holds a cluster of
// the chain copied: opening it would free those clusters and the copy would
// read what it had just written over them. Refused with M25 before
// anything is opened; the file and the FAT stay as they were.
TEST(FatTemp, OntoTheFileThatOwnsTheChainIsRefused) {
    struct Case {
        const char* answer;
        uint16_t cursor;
        bool refused;
    } cases[] = {
        {"A:\\FILE.BIN", 9, true},
        {"a:file.bin", 5, true},
        {"A:.\\FILE.BIN", 7, true},
        {"A:\\FILE.BIN", 3, false},  // a free cluster: the chain is empty
        {"A:\\OTHER.BIN", 9, false},
        {"B:\\FILE.BIN", 9, false},  // no such drive: it cannot be opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Ops r;
        const std::vector<uint8_t> before = r.image();
        const std::vector<uint16_t> fatBefore = r.fat.entry;
        temp(r, c.answer);
        r.runFat(c.cursor);
        const bool m25 = r.boxText(24, 14, 20) == std::string(fat::message(fat::Message::cannotOpenTemp)).substr(0, 20);
        if (c.refused) {
            EXPECT_TRUE(m25);
            EXPECT_EQ(r.image(), before);
            EXPECT_EQ(r.fat.entry, fatBefore);
        } else if (std::string(c.answer).rfind("A:", 0) == 0) {
            EXPECT_FALSE(m25);
            EXPECT_NE(r.image(), before);
        }
    }
}

// A file whose chain only shares a cluster with the chain copied (a
// cross-link) is refused too.
TEST(FatTemp, OntoAFileCrossLinkedWithTheChainIsRefused) {
    Ops r;
    r.fat.entry[14] = 9;  // 14 -> 9 -> 7: shares 9 and 7 with FILE.BIN
    r.tableOnDisk();
    const std::vector<uint8_t> before = r.image();
    temp(r, "A:\\FILE.BIN");
    r.runFat(14);
    EXPECT_EQ(r.boxText(24, 14, 20), std::string(fat::message(fat::Message::cannotOpenTemp)).substr(0, 20));
    EXPECT_EQ(r.image(), before);
}

}  // namespace
