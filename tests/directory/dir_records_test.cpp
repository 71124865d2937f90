// Rename, delete, undelete and wipe on floppy144.img on the fake machine:
// what each does to the image, the FAT and the flags, the long-name sets,
// the rebuilt chain, and the mends (an empty first character, an empty
// file, 0xE5 stored as 0x05, Wipe's write-back question and its failures).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "directory/dir_ops_rig.h"
#include "disk/longname.h"

namespace {

using opsrig::Rig;
namespace key = opsrig::key;

// Gives the 11 bytes as stored: the name padded with spaces to 8, then the extension, with no dot.
// README2.DOC reads "README2 DOC".
std::string name11(const disk::DirEntry& r) { return std::string(reinterpret_cast<const char*>(r.name), 11); }

// Opens the floppy image in the caller's scope under the given rig name. __VA_OPT__ drops the
// comma when no further arguments follow, so OPEN(r) opens the root and OPEN(r, 15, path) starts
// in the directory at cluster 15. A test that loops calls it inside the loop, so that each case
// starts from an unchanged volume.
#define OPEN(rig, ...)                          \
    REQUIRE_IMAGE(image_, "floppy144.img");     \
    Rig rig(image_ __VA_OPT__(, ) __VA_ARGS__); \
    ASSERT_TRUE(rig.opened)

TEST(Rename, StoresTheParsedNameAndKeepsTheRest) {
    OPEN(r);
    r.at(2);  // HELLO.TXT
    const disk::DirEntry before = r.record(2);
    // Twelve deletes empty the longest name the field can show, 8 + 1 + 3 characters. HELLO.TXT
    // needs only nine, and the surplus ones do no harm.
    for (int i = 0; i < 12; ++i) r.key(key::del);
    r.text("readme2.doc");
    r.key(key::enter);
    // The keys are queued beforehand and the operation reads them as it runs. True means it came
    // back by itself; false means it was still waiting for a key when the queue ran out.
    ASSERT_TRUE(r.run(directory::renameRecord));
    EXPECT_EQ(name11(r.record(2)), "README2 DOC");
    EXPECT_EQ(r.record(2).firstCluster, before.firstCluster);
    EXPECT_EQ(r.record(2).size, before.size);
    EXPECT_TRUE(r.e.directoryChanged);
    EXPECT_FALSE(r.e.fatChanged);
    // The list pads the name part to 8 columns before the dot, hence the space in "README2 .DOC".
    // Slot 2 stands two rows below the list's first row.
    EXPECT_EQ(r.f.textAt(screen::originX + 2, screen::originY + 5 + 2, 12), "README2 .DOC");
}

TEST(Rename, EscChangesNothingAndADeletedRecordComesAliveWithoutAChain) {
    OPEN(r);
    r.at(17);  // DELETED.TXT, deleted
    r.key(key::esc);
    ASSERT_TRUE(r.run(directory::renameRecord));
    EXPECT_EQ(r.record(17).name[0], 0xE5);
    EXPECT_FALSE(r.e.directoryChanged);
    // The box offers "?ELETED.TXT"; typing over the '?' makes it live.
    r.key(key::del);
    r.chr('D');
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::renameRecord));
    EXPECT_EQ(name11(r.record(17)), "DELETED TXT");
    // Renaming only replaces the name. Cluster 96 stays free in the FAT although the live record
    // points to it again, which is the difference from undelete.
    EXPECT_EQ(r.fat(96), 0);  // no FAT change
    EXPECT_FALSE(r.e.fatChanged);
}

TEST(Delete, ALongNamedFileTakesItsLongNameRecordsAndFreesItsChain) {
    OPEN(r);
    r.at(5);  // LONGFI~1.TXT, long name in 3 and 4, cluster 4
    r.chr('y');
    ASSERT_TRUE(r.run(directory::deleteRecord));
    for (int s : {3, 4, 5}) EXPECT_EQ(r.record(s).name[0], 0xE5) << s;
    EXPECT_EQ(r.fat(4), 0);
    EXPECT_TRUE(r.e.directoryChanged);
    EXPECT_TRUE(r.e.fatChanged);
    // The records on either side of the set, slots 2 and 6, show that the marking stops at its
    // ends.
    EXPECT_EQ(r.record(2).name[0], 'H');
    EXPECT_EQ(r.record(6).name[0], 'D');
}

// The write of the changes is one operation for the journal, labelled with
// what they were; a wipe is one of its own.
TEST(Delete, TheWriteIsAnOperationNamingTheDeletedFiles) {
    OPEN(r);
    r.at(5);  // LONGFI~1.TXT
    r.chr('y');
    ASSERT_TRUE(r.run(directory::deleteRecord));
    r.at(11);  // BIGFILE.BIN
    r.chr('y');
    ASSERT_TRUE(r.run(directory::deleteRecord));
    // Delete changes the directory and the FAT in memory only. The journal sees nothing until
    // writeChanges, which then covers both deletions with one operation.
    EXPECT_TRUE(r.f.operations.empty()) << "nothing written yet";
    ASSERT_EQ(directory::writeChanges(r.e, SJ("ディレクトリが書き込めません")), 1);
    ASSERT_EQ(r.f.operations.size(), 1u);
    EXPECT_EQ(r.f.operations[0].label,
              "directory editor: Delete of A:\\LONGFI~1.TXT, Delete of A:\\BIGFILE.BIN");
    EXPECT_GT(r.f.operations[0].writes, 0);
    EXPECT_TRUE(r.f.operations[0].ended);
    // The next write names the directory only.
    r.record(2).attributes ^= 0x01;
    // The test changed the record directly, so it has to raise the flag that an editing command
    // would have raised.
    r.e.directoryChanged = true;
    ASSERT_EQ(directory::writeChanges(r.e, SJ("ディレクトリが書き込めません")), 1);
    ASSERT_EQ(r.f.operations.size(), 2u);
    // The labels of the two deletions were used up by the first write. With none pending, the
    // label falls back to the directory's path.
    EXPECT_EQ(r.f.operations[1].label, "directory editor: Write of A:\\");
}

TEST(Delete, TheFirstRecordOfTheRootIsMarkedLikeAnyOther) {
    OPEN(r);
    disk::DirEntry& first = r.record(0);  // the volume label made a file
    std::memcpy(first.name, "FIRST   TXT", 11);
    first.attributes = 0x20;
    // A real first cluster lets the test see that the chain is freed as well as the name marked.
    first.firstCluster = 2;
    // Slot 0 has no slot before it, so there is no place where long-name records of this file
    // could stand.
    r.at(0);
    r.chr('y');
    ASSERT_TRUE(r.run(directory::deleteRecord));
    EXPECT_EQ(first.name[0], 0xE5);
    EXPECT_EQ(r.fat(2), 0);
    EXPECT_EQ(r.record(1).name[0], 'R');
}

TEST(Delete, NoChangesNothing) {
    OPEN(r);
    r.at(11);  // BIGFILE.BIN
    r.chr('n');
    ASSERT_TRUE(r.run(directory::deleteRecord));
    EXPECT_EQ(r.record(11).name[0], 'B');
    // The link from 25 to 26 is part of the file's chain; a deletion would have set it to 0.
    EXPECT_EQ(r.fat(25), 26);
    EXPECT_FALSE(r.e.directoryChanged);
    EXPECT_FALSE(r.e.fatChanged);
}

TEST(Delete, ASpoiledLongNameSetLeavesItsRecordsAlone) {
    OPEN(r);
    // Each long-name record carries a checksum of its short name. With one bit flipped, slot 4 no
    // longer matches LONGFI~1.TXT, so the set cannot be proved to belong to it and only slot 5 is
    // marked.
    reinterpret_cast<uint8_t*>(&r.record(4))[13] ^= 1;  // the nearest record's checksum
    r.at(5);
    r.chr('y');
    ASSERT_TRUE(r.run(directory::deleteRecord));
    EXPECT_EQ(r.record(5).name[0], 0xE5);
    EXPECT_EQ(r.record(4).name[0], 0x01);
    // Long-name parts are stored last part first: 0x42 is part 2 with the 0x40 bit that marks the
    // last part, and 0x01 in slot 4 is part 1. Both numbers must survive.
    EXPECT_EQ(r.record(3).name[0], 0x42);
}

TEST(Delete, ALongNameRecordAloneIsMarkedAndNothingElse) {
    OPEN(r);
    r.at(3);
    r.chr('y');
    ASSERT_TRUE(r.run(directory::deleteRecord));
    EXPECT_EQ(r.record(3).name[0], 0xE5);
    EXPECT_EQ(r.record(4).name[0], 0x01);
    EXPECT_EQ(r.record(5).name[0], 'L');
    // The chain belongs to the short record in slot 5, which stays live, so its one cluster keeps
    // its end mark.
    EXPECT_EQ(r.fat(4), 0xFFF);
    EXPECT_TRUE(r.e.directoryChanged);
    EXPECT_FALSE(r.e.fatChanged);
}

// DELETED.TXT: root slot 17, 1500 bytes from cluster 96, 512-byte clusters.
TEST(Undelete, RebuildsTheChainFromTheFirstClusterAndStoresTheCharacter) {
    OPEN(r);
    r.at(17);
    r.chr('y');
    r.chr('d');
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::undeleteRecord));
    EXPECT_EQ(name11(r.record(17)), "DELETED TXT");
    // 1500 bytes need three clusters of 512, since two hold only 1024. The chain is therefore 96,
    // 97, 98 with the end mark in 98, and 99 stays free.
    EXPECT_EQ(r.fat(96), 97);
    EXPECT_EQ(r.fat(97), 98);
    EXPECT_EQ(r.fat(98), 0xFFF);
    EXPECT_EQ(r.fat(99), 0);
    EXPECT_TRUE(r.e.directoryChanged);
    EXPECT_TRUE(r.e.fatChanged);
}

TEST(Undelete, TheChainClimbsOverClustersInUse) {
    // 3,000 bytes in 1,024-byte clusters from 100, with 101 and 102 taken:
    // 100, 103, 104.
    REQUIRE_IMAGE(path, "floppy720.img");
    Rig r(path);
    ASSERT_TRUE(r.opened);
    disk::DirEntry& d = r.record(4);  // FINAL.TXT, made a deleted 3,000-byte file at 100
    d.name[0] = 0xE5;
    d.firstCluster = 100;
    d.size = 3000;
    // Any value other than 0 makes a cluster count as taken. These two lie directly after the
    // first cluster, so the rebuilt chain has to step over them.
    r.session.fat.entry[101] = 0xFFF;
    r.session.fat.entry[102] = 0xFFF;
    r.at(4);
    r.chr('y');
    r.chr('F');
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::undeleteRecord));
    EXPECT_EQ(r.fat(100), 103);
    EXPECT_EQ(r.fat(103), 104);
    EXPECT_EQ(r.fat(104), 0xFFF);
    EXPECT_EQ(r.record(4).name[0], 'F');
}

TEST(Undelete, FailuresAndRefusalsLeaveRecordAndFatAsTheyWere) {
    struct Case {
        const char* what;
        uint16_t takeCluster;     // a cluster given to another file first (0: none)
        uint32_t size;            // the record's size (kept when 1500)
        uint16_t first;           // the record's first cluster
        const char* keys;         // the answers: question, then first character
        bool failureReport;
    };
    // The volume's data clusters run from 2 to 2848. A size of 2,000,000 bytes needs 3907 clusters
    // of 512, more than exist from 96 upwards, and 4000 lies past the end. A size of 0 fails only
    // because the record still names a cluster; with both at 0 the file can come back, as the next
    // test shows.
    const Case cases[] = {
        {"the first cluster is in use", 96, 1500, 96, "yD\r", true},
        {"too few free clusters above it", 0, 2'000'000, 96, "yD\r", true},
        {"a first cluster outside the data area", 0, 1500, 4000, "yD\r", true},
        {"a size of 0 with a cluster", 0, 0, 96, "yD\r", true},
        {"no to the question", 0, 1500, 96, "nD\r", false},
        {"an empty first character", 0, 1500, 96, "y\r", false},
        {"ESC at the first character", 0, 1500, 96, "y\x1B", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPEN(r);
        if (c.takeCluster) r.session.fat.entry[c.takeCluster] = 0xFFF;
        r.record(17).size = c.size;
        r.record(17).firstCluster = c.first;
        const std::vector<uint16_t> fatBefore = r.session.fat.entry;
        r.at(17);
        // The key string uses '\r' for Enter and '\x1B' for ESC. After "n" the operation ends at
        // once and the remaining keys are left unread.
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '\r') r.key(key::enter);
            else if (*k == '\x1B') r.key(key::esc);
            else r.chr(*k);
        }
        const bool returned = r.run(directory::undeleteRecord);
        if (c.failureReport) {
            EXPECT_FALSE(returned);  // the report waits for a key
            // The box line is 30 columns wide. Nine double-byte characters take 18 of them, so 12
            // spaces follow.
            EXPECT_EQ(r.boxLine(14), SJS("復活は失敗しました") + std::string(12, ' '));
        } else {
            EXPECT_TRUE(returned);
        }
        EXPECT_EQ(r.record(17).name[0], 0xE5);
        // The whole table is compared, so that a chain begun and then given up for lack of
        // clusters would show wherever its links were left.
        EXPECT_TRUE(r.session.fat.entry == fatBefore);
        EXPECT_FALSE(r.e.directoryChanged);
        EXPECT_FALSE(r.e.fatChanged);
    }
}

TEST(Undelete, AnEmptyFileComesBackByItsNameAlone) {
    OPEN(r);
    disk::DirEntry& d = r.record(17);
    // Cluster and size must both be 0 for the file to count as empty. There is then no chain to
    // rebuild, and the FAT flag stays down.
    d.firstCluster = 0;
    d.size = 0;
    const std::vector<uint16_t> fatBefore = r.session.fat.entry;
    r.at(17);
    r.chr('y');
    r.chr('e');
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::undeleteRecord));
    EXPECT_EQ(d.name[0], 'E');
    EXPECT_TRUE(r.session.fat.entry == fatBefore);
    EXPECT_TRUE(r.e.directoryChanged);
    EXPECT_FALSE(r.e.fatChanged);
}

TEST(Undelete, AFirstCharacter0xE5IsStoredAs0x05) {
    OPEN(r);
    r.e.topSlot = 10;  // record 17 on the list's row 12
    r.at(17);
    r.chr('y');
    r.text(SJS("蕁"));  // 0xE5 0x40: the box keeps its first byte
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::undeleteRecord));
    // 0xE5 as the first byte means a deleted record, so a name that really begins with it is
    // stored with 0x05. Stored unchanged, the record would still read as deleted.
    EXPECT_EQ(r.record(17).name[0], 0x05);
    // Listed with its real first byte, and live.
    const int row = screen::originY + 5 + 17 - r.e.topSlot;
    // The literal is split after \xE5 because the following E is a hex digit and would otherwise
    // be read as part of the escape.
    EXPECT_EQ(r.f.textAt(screen::originX + 2, row, 12), "\xE5" "ELETED .TXT");
    EXPECT_EQ(directory::classifyEntry(r.record(17)), directory::EntryClass::userFile);
}

TEST(Undelete, ATildeAliasGetsItsLongNameRecordsRenumbered) {
    // DOC/SUB (cluster 15): OLDDRA~1.TXT deleted at 6 with its long name at
    // 4 and 5.
    OPEN(r, 15, "\\DOC\\SUB\\*.*");
    r.at(6);
    r.chr('y');
    r.chr('o');
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::undeleteRecord));
    EXPECT_EQ(name11(r.record(6)), "OLDDRA~1TXT");
    // Deleting overwrote the sequence numbers with 0xE5. They are rebuilt from the distance to the
    // short record: slot 5, next to it, becomes part 1, and slot 4 becomes part 2 with the
    // last-part bit, 0x42.
    EXPECT_EQ(r.record(5).name[0], 0x01);
    EXPECT_EQ(r.record(4).name[0], 0x42);
    int first = -1;
    EXPECT_TRUE(disk::findLongNameSet(*r.image, 6, first));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(r.fat(19), 20);
    EXPECT_EQ(r.fat(21), 0xFFF);
}

TEST(Undelete, WithoutATildeTheLongNameRecordsStayDeleted) {
    OPEN(r, 15, "\\DOC\\SUB\\*.*");
    // Byte 6 is the '~' of OLDDRA~1. With an X there the name no longer looks like an alias, so
    // the deleted long-name records before it are not claimed for it.
    r.record(6).name[6] = 'X';
    r.at(6);
    r.chr('y');
    r.chr('o');
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::undeleteRecord));
    EXPECT_EQ(r.record(6).name[0], 'O');
    EXPECT_EQ(r.record(5).name[0], 0xE5);
    EXPECT_EQ(r.record(4).name[0], 0xE5);
}

// FRAGA.BIN: root slot 14, clusters 67-70 (sectors 98-101).
bool zeros(const std::vector<uint8_t>& d, size_t sector, size_t count) {
    // Sectors here are 512 bytes. Cluster 2 starts at sector 33, so cluster 67 is at 33 + 65 = 98
    // and cluster 70 at 101.
    for (size_t i = sector * 512; i < (sector + count) * 512; ++i)
        if (d[i] != 0) return false;
    return true;
}
// Byte offset of the record on the disk: the root directory starts at sector 19 and each record
// takes 32 bytes, which gives 9728 + 448 = 10176.
constexpr size_t kRootSlot14 = 19 * 512 + 14 * 32;

TEST(Wipe, ZerosTheClustersAndWritesTheDeletionAtOnce) {
    OPEN(r);
    r.at(14);
    // Wipe asks twice before it touches the disk, so two answers are queued.
    r.chr('y');
    r.chr('y');
    ASSERT_TRUE(r.run(directory::wipeRecord));
    EXPECT_TRUE(zeros(r.disk(), 98, 4));
    EXPECT_FALSE(zeros(r.disk(), 97, 1));  // the cluster before is not touched
    EXPECT_FALSE(zeros(r.disk(), 102, 1));
    EXPECT_EQ(r.disk()[kRootSlot14], 0xE5);
    // The links of all four clusters are read back from the disk in both FAT copies, not from the
    // table in memory.
    for (uint16_t c = 67; c <= 70; ++c) {
        EXPECT_EQ(opsrig::fat12OnDisk(r.disk(), c, 0), 0) << c;
        EXPECT_EQ(opsrig::fat12OnDisk(r.disk(), c, 1), 0) << c;
    }
    EXPECT_EQ(r.record(14).size, 2048u);  // the record keeps all but its first byte
    EXPECT_EQ(r.record(14).firstCluster, 67);
    // The deletion is already on the disk, so no flag may stay up for a later write.
    EXPECT_FALSE(r.e.directoryChanged);
    EXPECT_FALSE(r.e.fatChanged);
}

TEST(Wipe, EitherNoChangesNothing) {
    // The first string refuses at the first question, the second only at the second one.
    for (const char* answers : {"n", "yn"}) {
        SCOPED_TRACE(answers);
        OPEN(r);
        const std::vector<uint8_t> before = r.disk();
        r.at(14);
        for (const char* a = answers; *a; ++a) r.chr(*a);
        ASSERT_TRUE(r.run(directory::wipeRecord));
        EXPECT_TRUE(r.disk() == before);
        EXPECT_EQ(r.record(14).name[0], 'F');
        EXPECT_EQ(r.fat(67), 68);
    }
}

TEST(Wipe, UnwrittenChangesAreAskedAboutFirst) {
    struct Case {
        const char* what;
        bool directoryChange;  // else a FAT change left by another editor
        char answer;
    };
    const Case cases[] = {{"a rename, no", true, 'n'}, {"the FAT editor's change, no", false, 'n'},
                          {"a rename, yes", true, 'y'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPEN(r);
        const std::vector<uint8_t> before = r.disk();
        if (c.directoryChange) {
            r.record(2).name[0] = 'J';
            r.e.directoryChanged = true;
        } else {
            // Only the FAT in memory is changed here. The editor's own flags stay down, as they
            // would after a change made elsewhere.
            r.session.fat.entry[2000] = 0xFFF;  // not on the disk
        }
        r.at(14);
        r.chr(c.answer);
        // Three yes answers in all: one for the write-back question and two for the wipe itself.
        if (c.answer == 'y') r.chr('y'), r.chr('y');
        ASSERT_TRUE(r.run(directory::wipeRecord));
        if (c.answer == 'n') {
            EXPECT_TRUE(r.disk() == before);  // no wipe, nothing written
            EXPECT_EQ(r.record(14).name[0], 'F');
        } else {
            EXPECT_EQ(r.disk()[19 * 512 + 2 * 32], 'J');  // the rename went first
            EXPECT_EQ(r.disk()[kRootSlot14], 0xE5);
            EXPECT_TRUE(zeros(r.disk(), 98, 4));
        }
    }
}

TEST(Wipe, AFailedZeroingWriteIsReportedAndTheRecordStaysLive) {
    // The bad sector is the third of the chain, so the zeroing fails part way; the read-only image
    // refuses the first write. In both cases the record and the FAT must stay as they were,
    // because they are changed only after the data is zeroed.
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only image" : "a bad sector in the chain");
        OPEN(r);
        auto& drive = r.f.drives[static_cast<size_t>(r.session.drive)];
        if (readOnly) drive.readOnly = true;
        else drive.badSectors.insert(100);  // cluster 69
        r.at(14);
        r.chr('y');
        r.chr('y');
        EXPECT_FALSE(r.run(directory::wipeRecord));
        EXPECT_EQ(r.boxLine(14), SJS("ディスクに書き込めません") + std::string(6, ' '));
        EXPECT_EQ(r.record(14).name[0], 'F');
        EXPECT_EQ(r.fat(67), 68);
        EXPECT_EQ(r.fat(70), 0xFFF);
        EXPECT_EQ(r.disk()[kRootSlot14], 'F');
        EXPECT_EQ(opsrig::fat12OnDisk(r.disk(), 67), 68);
    }
}

TEST(Wipe, ADirectoryOrFatThatCannotBeWrittenBackLeavesTheDataAlone) {
    for (bool directory : {true, false}) {
        SCOPED_TRACE(directory ? "a directory not read completely" : "a FAT not read completely");
        OPEN(r);
        const std::vector<uint8_t> before = r.disk();
        // Either mark means that the deletion could not be written afterwards. Wipe has to find
        // this out before it zeroes the first cluster, or the data would be gone while the record
        // stayed live on the disk.
        if (directory) r.image->unreadable = true;
        else r.session.fat.complete = false;
        r.at(14);
        r.chr('y');
        r.chr('y');
        EXPECT_FALSE(r.run(directory::wipeRecord));
        EXPECT_EQ(r.boxLine(14), directory ? SJS("ディレクトリが書き込めません") + std::string(2, ' ')
                                           : SJS("ＦＡＴが書き込めません") + std::string(8, ' '));
        EXPECT_TRUE(r.disk() == before);
        EXPECT_EQ(r.record(14).name[0], 'F');
        EXPECT_EQ(r.fat(67), 68);
    }
}

TEST(Wipe, AFailedDirectoryWriteKeepsTheDeletionFlaggedForALaterWrite) {
    OPEN(r);
    // A sector holds 16 records, so slot 14 is in the root's first sector and the write of its
    // deletion fails.
    r.f.drives[static_cast<size_t>(r.session.drive)].badSectors.insert(19);  // the root's first sector
    r.at(14);
    r.chr('y');
    r.chr('y');
    EXPECT_FALSE(r.run(directory::wipeRecord));
    EXPECT_EQ(r.boxLine(14), SJS("ディレクトリが書き込めません") + std::string(2, ' '));
    EXPECT_EQ(r.record(14).name[0], 0xE5);
    // Both flags stay up because the deletion now exists in memory only. The directory is written
    // before the FAT, so the FAT on the disk still has the old chain.
    EXPECT_TRUE(r.e.directoryChanged);
    EXPECT_TRUE(r.e.fatChanged);
    EXPECT_EQ(opsrig::fat12OnDisk(r.disk(), 67), 68);  // the FAT is not written after it
}

}  // namespace

namespace {

// fat16-big-sector.img: 2048-byte sectors, 2 to a cluster, data from sector
// 26; BIG.BIN in the root (slot 2, clusters 3-12), DIR at cluster 13 holding
// LONGNA~1.TXT (slot 6, cluster 16) with its long name in 3-5.
bool fsckClean(const std::vector<uint8_t>& image) {
    // fsck.fat checks a file on the host, so the image in memory is written out first. An exit
    // code of 0 means it found no errors.
    fixtures::TempFile file("dirops-big.img");
    filetest::writeHostFile(file.path, image);
    return filetest::fsck(file.path) == 0;
}

TEST(BigSectors, DeleteUndeleteAndWipeKeepTheVolumeClean) {
    REQUIRE_IMAGE(path, "fat16-big-sector.img");
    // Without the checker the test is skipped, not failed.
    if (fixtures::run("command -v fsck.fat >/dev/null") != 0) GTEST_SKIP() << "fsck.fat is not installed";
    {
        SCOPED_TRACE("delete and undelete in DIR, written");
        Rig r(path, 13, "\\DIR\\*.*");
        ASSERT_TRUE(r.opened);
        r.at(6);
        r.chr('y');
        ASSERT_TRUE(r.run(directory::deleteRecord));
        for (int s : {3, 4, 5, 6}) EXPECT_EQ(r.record(s).name[0], 0xE5) << s;
        EXPECT_EQ(r.fat(16), 0);
        // The cursor is still on slot 6 after the deletion, so the undelete can follow in the same
        // rig without another r.at.
        r.chr('y');
        r.chr('L');
        r.key(key::enter);
        ASSERT_TRUE(r.run(directory::undeleteRecord));
        // The end mark on a FAT16 volume is 0xFFFF, not the 0xFFF of the FAT12 floppies above.
        EXPECT_EQ(r.fat(16), 0xFFFF);
        int first = -1;
        EXPECT_TRUE(disk::findLongNameSet(*r.image, 6, first));
        EXPECT_EQ(first, 3);
        ASSERT_EQ(directory::writeChanges(r.e, SJ("ディレクトリが書き込めません")), 1);
        EXPECT_TRUE(fsckClean(r.disk()));
    }
    {
        SCOPED_TRACE("Size -1 and a wipe of BIG.BIN");
        Rig r(path);
        ASSERT_TRUE(r.opened);
        r.at(2);
        r.text("-1");
        r.key(key::enter);
        ASSERT_TRUE(r.run(directory::editSize));
        // An answer of -1 sets the size to the full length of the chain: clusters 3 to 12 are 10,
        // each of two 2048-byte sectors, which makes 40960.
        EXPECT_EQ(r.record(2).size, 10u * 4096);
        // 40000 bytes still need all 10 clusters, since nine hold only 36864, so size and chain
        // agree.
        r.record(2).size = 40000;
        // With the flag left up, wipe would first ask about the unwritten change and take one of
        // the two yes answers meant for its own questions.
        r.e.directoryChanged = false;
        r.chr('y');
        r.chr('y');
        ASSERT_TRUE(r.run(directory::wipeRecord));
        const auto& d = r.disk();
        // Cluster n starts at sector 26 + 2 * (n - 2). The range runs from sector 28, cluster 3,
        // up to but not including sector 48, cluster 13.
        const size_t from = (26 + 2 * 1) * 2048, to = (26 + 2 * 11) * 2048;  // clusters 3 .. 12
        EXPECT_TRUE(std::all_of(d.begin() + static_cast<long>(from), d.begin() + static_cast<long>(to),
                                [](uint8_t b) { return b == 0; }));
        // A subdirectory begins with its "." record, so its first byte cannot be 0 unless the wipe
        // ran one cluster too far.
        EXPECT_NE(d[to], 0);  // cluster 13, DIR, is left alone
        EXPECT_TRUE(fsckClean(r.disk()));
    }
}

}  // namespace
