// maKfil and Owner on the fake machine: the owner text, M11 for free and
// hand-built chains, a root entry as a file (size of the chain) and as a
// directory, the write question first, a loop refused before any question,
// a failed FAT write that stops the command, and names DOS refuses or the
// root already holds.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fat/fat_ops.h"
#include "fat_ops_rig.h"
#include "platform/dosfs.h"
#include "screen/sjis.h"

namespace {

using opsrig::Ops;
namespace key = opsrig::key;

// The root record whose 11 name bytes are name11, or nullptr.
const uint8_t* rootRecord(Ops& r, const char* name11) {
    uint8_t* root = r.sectorBytes(3);
    for (int i = 0; i < 16; ++i)
        if (std::memcmp(root + i * 32, name11, 11) == 0) return root + i * 32;
    return nullptr;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }

TEST(FatOwner, TheOwnerOfAnyClusterOfAChain) {
    struct Case {
        uint16_t cursor;
        const char* line1;  // first 30 bytes of the report
    } cases[] = {
        {7, "このｸﾗｽﾀはFILE    .BIN (file) "},
        {13, "このｸﾗｽﾀはDIR          <dir>  "},
        {3, "このクラスタは何にも属しません"},
    };
    for (const Case& c : cases) {
        Ops r;
        r.key(key::shiftF(10), key::shift);
        r.runFat(c.cursor);
        std::string want = opsrig::sj(c.line1);
        EXPECT_EQ(r.boxText(23, 14, static_cast<int>(want.size())), want) << c.cursor;
    }
    Ops hand;
    hand.fat.entry[3] = 4;  // built by hand: no record names it
    hand.fat.entry[4] = 0xFFF;
    hand.key(key::shiftF(10), key::shift);
    hand.runFat(4);
    EXPECT_EQ(hand.boxText(23, 14, 30), SJS("このクラスタは何にも属しません"));
}

TEST(FatMakeEntry, AFileAndADirectoryForAHandBuiltChain) {
    struct Case {
        char answer;
        const char* typed;
        const char* name11;
        uint8_t attributes;
        uint32_t size;
    } cases[] = {{'y', "new.bin", "NEW     BIN", 0x00, 2048}, {'n', "newdir", "NEWDIR     ", 0x10, 0}};
    for (const Case& c : cases) {
        Ops r;
        r.fat.entry[3] = 4;
        r.key(key::enter);  // 4 ends the chain: an edit, so the FAT differs
        r.answer("FFF");
        r.key(key::f(5));
        r.chr('y');       // M16: the chain is only in memory
        r.answer(c.typed);
        r.chr(static_cast<uint8_t>(c.answer));
        uint16_t dateBefore = 0, timeBefore = 0, dateAfter = 0, timeAfter = 0;
        plat::dosfs::nowDateTime(dateBefore, timeBefore);
        r.runFat(4);
        plat::dosfs::nowDateTime(dateAfter, timeAfter);
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(r.boxText(24, 14, 28), SJS("ディレクトリへ登録しました。"));
        const uint8_t* rec = rootRecord(r, c.name11);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec[11], c.attributes);
        EXPECT_EQ(le16(rec + 26), 3);  // the chain's first cluster, though the cursor is on 4
        EXPECT_EQ(le32(rec + 28), c.size);
        // Stamped with the local date and time it was made, its creation
        // and last-access fields too (a date 0 reads as 1980-00-00).
        const uint32_t before = static_cast<uint32_t>(dateBefore) << 16 | timeBefore;
        const uint32_t after = static_cast<uint32_t>(dateAfter) << 16 | timeAfter;
        const uint32_t stamp = static_cast<uint32_t>(le16(rec + 24)) << 16 | le16(rec + 22);
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        EXPECT_NE(le16(rec + 24) >> 5 & 0x0F, 0);  // a month
        EXPECT_EQ(le16(rec + 16), le16(rec + 24));  // created
        EXPECT_EQ(le16(rec + 14), le16(rec + 22));
        EXPECT_EQ(le16(rec + 18), le16(rec + 24));  // last access
    }
}

TEST(FatMakeEntry, TheWriteQuestionComesFirstAndAFailedWriteStops) {
    // No write question without changes: the first box asks for the name.
    Ops clean;
    clean.fat.entry[20] = 0xFFF;
    clean.tableOnDisk();  // the disk holds the chain too
    clean.key(key::f(5));
    clean.runFat(20);
    EXPECT_EQ(clean.boxText(23, 14, 30), SJS("ディレクトリに登録したいファイ"));

    // A chain kept in memory from an earlier run (its write declined at
    // Quit): fatEdited starts cleared, but the table differs from the disk's,
    // so M16 comes first, and yes writes the FAT before the entry is made.
    Ops kept;
    kept.fat.entry[20] = 0xFFF;
    kept.key(key::f(5));
    kept.runFat(20);
    EXPECT_EQ(kept.boxText(23, 10, 30), SJS("変更された内容をディスクに書き"));
    Ops written;
    written.fat.entry[20] = 0xFFF;
    written.key(key::f(5));
    written.chr('y');
    written.answer("kept.bin");
    written.chr('y');
    written.runFat(20);
    EXPECT_EQ(written.boxText(24, 14, 28), SJS("ディレクトリへ登録しました。"));
    disk::FatTable onDisk;
    disk::allocateFat(written.session.dp, onDisk);
    ASSERT_GE(disk::readFat(0, written.session.dp, onDisk), 0);
    EXPECT_EQ(onDisk.entry[20], 0xFFF);

    // A changed FAT: M16 first; a write the disk refuses gives M13 and the
    // command ends there.
    for (bool answerM13 : {false, true}) {
        Ops r;
        r.f.drives[0].readOnly = true;
        r.key(key::enter);  // edit 20's entry to FFF by hand
        r.answer("FFF");
        r.key(key::f(5));
        r.chr('y');
        if (answerM13) r.key(key::esc);
        r.runFat(20);
        if (!answerM13) {
            EXPECT_EQ(r.boxText(23, 14, 26), SJS("ディスクに書き込めません。"));
        } else {
            EXPECT_NE(r.boxText(23, 14, 30), SJS("ディレクトリに登録したいファイ"));  // M19 never came
            EXPECT_TRUE(r.st.fatEdited);
        }
    }
}

TEST(FatMakeEntry, Refusals) {
    struct Case {
        const char* what;
        uint16_t cursor;
        const char* typed;  // nullptr: refused before the name
        int box;            // the message left on the screen
        int x;
    } cases[] = {
        {"free cluster", 3, nullptr, 17, 23},
        {"owned chain", 9, nullptr, 18, 24},
        {"a loop", 14, nullptr, 21, 24},
        {"a name the root holds", 20, "file.bin", 21, 24},
        {"a name DOS refuses", 20, "a*b", 21, 24},
        {"no name part", 20, ".txt", 21, 24},
        {"a device name", 20, "con", 21, 24},
        {"a device name with an extension", 20, "lpt3.txt", 21, 24},
        {"a numbered device name", 20, "COM1.BIN", 21, 24},
    };
    for (const Case& c : cases) {
        Ops r;
        r.fat.entry[14] = 15;  // 14 -> 15 -> 14
        r.fat.entry[15] = 14;
        r.fat.entry[20] = 0xFFF;
        r.tableOnDisk();
        r.key(key::f(5));
        if (c.typed) r.answer(c.typed);
        r.runFat(c.cursor);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.boxText(c.x, 14, 20), std::string(fat::message(static_cast<fat::Message>(c.box)), 20));
        EXPECT_EQ(r.f.drives[0].writes, 0);
    }
}

TEST(FatMakeEntry, AFirstByteE5IsStoredAs05) {
    Ops r;
    r.fat.entry[20] = 0xFFF;
    r.tableOnDisk();
    r.key(key::f(5));
    r.answer("\xE5" "A.TXT");
    r.chr('y');
    r.runFat(20);
    const uint8_t* rec = rootRecord(r, "\x05" "A      TXT");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(le32(rec + 28), 1024u);
}

// The disk layer's results of a failed allocation, each with its text at
// (23, 14); maKfil then reports M21 as for any failed entry.
disk::DirFailure failure = disk::DirFailure::none;
disk::OwnerResult failedSearch(disk::DriveSession&, fatfmt::Cluster, char*) { return {failure == disk::DirFailure::none ? 0 : -1, failure}; }
disk::RootEntryResult failedEntry(disk::DriveSession&, const char*, uint8_t, uint16_t, uint16_t, fatfmt::Cluster, uint32_t) {
    return {-1, failure};
}

struct FailingDisk {
    FailingDisk(disk::DirFailure f) {
        failure = f;
        fat::ownerSearch = failedSearch;
        fat::rootEntryMaker = failedEntry;
    }
    ~FailingDisk() {
        fat::ownerSearch = disk::findOwner;
        fat::rootEntryMaker = disk::addRootEntry;
    }
};

TEST(FatOwnerAndMakeEntry, OutOfMemoryTextsFromTheDiskLayersResult) {
    struct Case {
        const char* what;
        uint16_t command;
        disk::DirFailure failure;
        bool answerFirst;  // the report is answered, what follows is seen
        const char* text;
    } cases[] = {
        {"owner, image", key::shiftF(10), disk::DirFailure::noImageMemory, false, "メモリー不足です。 dir"},
        {"owner, queue", key::shiftF(10), disk::DirFailure::noQueueMemory, false, "メモリー不足です。next"},
        {"maKfil's owner search", key::f(5), disk::DirFailure::noQueueMemory, false, "メモリー不足です。next"},
        {"maKfil's owner search, image", key::f(5), disk::DirFailure::noImageMemory, false, "メモリー不足です。 dir"},
    };
    for (const Case& c : cases) {
        Ops r;
        FailingDisk disk(c.failure);
        r.fat.entry[20] = 0xFFF;
        r.tableOnDisk();
        r.key(c.command, c.command == key::f(5) ? 0 : key::shift);
        r.runFat(20);
        SCOPED_TRACE(c.what);
        const std::string want = opsrig::sj(c.text);
        EXPECT_EQ(r.boxText(23, 14, static_cast<int>(want.size())), want);
    }
    // The root entry's own shortage: its text, then M21.
    for (bool answered : {false, true}) {
        Ops r;
        FailingDisk disk(disk::DirFailure::none);
        fat::ownerSearch = disk::findOwner;
        failure = disk::DirFailure::noImageMemory;
        r.fat.entry[20] = 0xFFF;
        r.tableOnDisk();
        r.key(key::f(5));
        r.answer("x.bin");
        r.chr('y');
        if (answered) r.key(key::esc);
        r.runFat(20);
        SCOPED_TRACE(answered);
        if (!answered)
            EXPECT_EQ(r.boxText(23, 14, 18), SJS("メモリー不足です。"));
        else
            EXPECT_EQ(r.boxText(24, 14, 20), std::string(fat::message(fat::Message::registerFailed), 20));
    }
}

}  // namespace
