// The field edits on the fixture images: attributes, the three stamps, the
// file/directory turn, Size (with -1 and a looping chain), Entry and the
// long name; each sets directoryChanged only when something was accepted.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "directory/dir_ops_rig.h"
#include "disk/longname.h"
#include "support/fixtures.h"

namespace {

using opsrig::Rig;
namespace key = opsrig::key;

// Declares two locals, image_ and the rig, so it stays a run of plain statements and fits one use
// per scope. image_ remains visible afterwards, which lets a test open a second rig on the same
// image. ASSERT_TRUE returns from the enclosing function, so the macro belongs in functions
// returning void.
#define OPEN(rig, file)                 \
    REQUIRE_IMAGE(image_, file);        \
    Rig rig(image_);                    \
    ASSERT_TRUE(rig.opened)

TEST(EditAttributes, TheDialogsByteIsStoredAndTheLineRedrawn) {
    OPEN(r, "floppy144.img");
    r.at(1);  // README.TXT, 0x20
    // Right moves from the first attribute to the second, and the blank toggles it: 0x20 with 0x02
    // added gives 0x22.
    r.key(key::right);
    r.chr(' ');
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::editAttributes));
    EXPECT_EQ(r.record(1).attributes, 0x22);
    EXPECT_TRUE(r.e.directoryChanged);
    // Slot 1 is drawn on row 6. Column 37 of a listing line is the blank before the R H S A flags,
    // so nine cells cover the flags and a blank on either side.
    EXPECT_EQ(r.f.textAt(screen::originX + 2 + 37, screen::originY + 6, 9), " - H - A ");
    // ESC: nothing stored, nothing flagged.
    Rig q(image_);
    q.at(1);
    // Toggles the first attribute, so that ESC has a change to throw away.
    q.chr(' ');
    q.key(key::esc);
    ASSERT_TRUE(q.run(directory::editAttributes));
    EXPECT_EQ(q.record(1).attributes, 0x20);
    EXPECT_FALSE(q.e.directoryChanged);
}

TEST(EditStamps, EachCommandItsOwnWords) {
    struct Case {
        const char* what;
        void (*command)(directory::DirectoryEditorState&);
        // Both are byte offsets into the 32-byte record and name the low byte of a little-endian
        // word.
        size_t dateOffset, timeOffset;  // timeOffset 0: no time stored
    };
    const Case cases[] = {
        {"Time", directory::editTime, 24, 22},
        {"cTime", directory::editCreationTime, 16, 14},
        {"atIme", directory::editAccessDate, 18, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPEN(r, "floppy144.img");
        r.at(2);  // HELLO.TXT
        // A copy, because the command edits the record in place.
        const disk::DirEntry before = r.record(2);
        // Year 99, then the hour 7.
        r.chr('9');
        r.chr('9');
        // Three steps from the year pass over month and day to the hour. For atIme, which stores
        // no time, the 7 must still leave month and day alone.
        for (int i = 0; i < 3; ++i) r.key(key::right);
        r.chr('7');
        r.key(key::enter);
        ASSERT_TRUE(r.run(c.command));
        const uint8_t* b = reinterpret_cast<uint8_t*>(&r.record(2));
        const uint8_t* a = reinterpret_cast<const uint8_t*>(&before);
        const uint16_t date = static_cast<uint16_t>(b[c.dateOffset] | b[c.dateOffset + 1] << 8);
        const uint16_t old = static_cast<uint16_t>(a[c.dateOffset] | a[c.dateOffset + 1] << 8);
        // A FAT date keeps the years since 1980 in its top seven bits, so 1999 is 19; the low nine
        // bits hold month and day.
        EXPECT_EQ(date >> 9, 19);                   // 1999
        EXPECT_EQ(date & 0x1FF, old & 0x1FF);       // month and day kept
        if (c.timeOffset) {
            const uint16_t time = static_cast<uint16_t>(b[c.timeOffset] | b[c.timeOffset + 1] << 8);
            // The hour is the top five bits of the time word; minutes and seconds below it are not
            // compared.
            EXPECT_EQ(time >> 11, 7);
        }
        EXPECT_EQ(b[13], a[13]);  // the creation hundredths never change
        // Goes through the whole record, so a command that also wrote another stamp's words would
        // fail here.
        for (size_t i = 0; i < 32; ++i) {
            const bool edited = i == c.dateOffset || i == c.dateOffset + 1 ||
                                (c.timeOffset && (i == c.timeOffset || i == c.timeOffset + 1));
            if (!edited) {
                EXPECT_EQ(b[i], a[i]) << i;
            }
        }
        EXPECT_TRUE(r.e.directoryChanged);
    }
}

TEST(TurnFileDirectory, FlipsTheDirectoryBitOnYesOnly) {
    OPEN(r, "floppy144.img");
    r.at(6);  // DOC, 0x10
    r.chr('n');
    ASSERT_TRUE(r.run(directory::turnFileDirectory));
    EXPECT_EQ(r.record(6).attributes, 0x10);
    EXPECT_FALSE(r.e.directoryChanged);
    r.chr('y');
    ASSERT_TRUE(r.run(directory::turnFileDirectory));
    EXPECT_EQ(r.record(6).attributes, 0x00);
    EXPECT_TRUE(r.e.directoryChanged);
    EXPECT_EQ(r.fat(5), 95);  // nothing else changes
    r.at(2);
    r.chr('y');
    ASSERT_TRUE(r.run(directory::turnFileDirectory));
    // 0x20 gains 0x10: the turn flips one bit and keeps the archive bit.
    EXPECT_EQ(r.record(2).attributes, 0x30);
}

TEST(EditSize, NumbersMinusOneAndAChainThatLoops) {
    struct Case {
        const char* what;
        const char* image;
        int slot;
        const char* typed;
        bool report;
        // The size expected in the record afterwards. For a refused or empty answer that is the
        // value it had before.
        uint32_t size;
        bool changed;
    };
    // -1 asks for the size of the cluster chain: clusters times bytes per cluster, 40 x 512 =
    // 20480. HELLO.TXT has one cluster, so its 15 bytes become 512. A looping chain has no such
    // count and must end in a report.
    const Case cases[] = {
        {"100 whatever the chain", "floppy144.img", 11, "100", false, 100, true},
        {"-1: 40 clusters of 512 bytes", "floppy144.img", 11, "-1", false, 20480, true},
        {"-1 with leading blanks", "floppy144.img", 2, "  -1", false, 512, true},
        {"-1 on an empty file: 0 clusters", "fat16-32m.img", 4, "-1", false, 0, true},
        {"-1 on a chain that loops: refused", "corrupt-loop.img", 11, "-1", true, 20480, false},
        {"no digits give 0", "floppy144.img", 2, "x", false, 0, true},
        {"an empty answer keeps the size", "floppy144.img", 2, "", false, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPEN(r, c.image);
        r.at(c.slot);
        r.text(c.typed);
        r.key(key::enter);
        // False means the command was still waiting for a key when the queued ones ran out, which
        // is how a report box shows itself.
        const bool returned = r.run(directory::editSize);
        EXPECT_EQ(returned, !c.report);
        if (c.report) {
            // Eight double-width characters take 16 columns and 14 blanks fill the line to 30.
            EXPECT_EQ(r.boxLine(14), SJS("不正な入力です。") + std::string(14, ' '));
        }
        EXPECT_EQ(r.record(c.slot).size, c.size);
        EXPECT_EQ(r.e.directoryChanged, c.changed);
    }
}

TEST(EditSize, MinusOneOnFourSectorClusters) {
    // fat16-32m.img: 4 sectors of 512 bytes a cluster; MAIN.C in SRC
    // (cluster 6) has 2 clusters: 4,096 bytes.
    REQUIRE_IMAGE(path, "fat16-32m.img");
    // Opens the subdirectory by its first cluster and path, which OPEN cannot pass on.
    Rig r(path, 6, "\\SRC\\*.*");
    ASSERT_TRUE(r.opened);
    // Slots 0 and 1 of a subdirectory hold "." and "..", so the first file is in slot 2.
    r.at(2);
    r.text("-1");
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::editSize));
    EXPECT_EQ(r.record(2).size, 4096u);
}

TEST(EditFirstCluster, HexadecimalLowSixteenBits) {
    struct Case {
        const char* typed;
        uint16_t cluster;
        bool changed;
    };
    // The answer is read as hexadecimal in either case, "1a" being 26. FFFF and 0 are stored as
    // typed: the value is not held to the clusters the disk has. An empty answer keeps cluster 3.
    const Case cases[] = {{"1a", 0x001A, true}, {"FFFF", 0xFFFF, true}, {"0", 0, true}, {"", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        OPEN(r, "floppy144.img");
        r.at(2);  // HELLO.TXT at cluster 3
        r.text(c.typed);
        r.key(key::enter);
        ASSERT_TRUE(r.run(directory::editFirstCluster));
        EXPECT_EQ(r.record(2).firstCluster, c.cluster);
        EXPECT_EQ(r.e.directoryChanged, c.changed);
        EXPECT_EQ(r.fat(3), 0xFFF);  // the FAT is not touched
    }
}

TEST(EditLongName, ShorterTextFillsTheNearestRecordAndDropsTheFarther) {
    // LONGFI~1.TXT (slot 5): "Long File Name Example.txt" in 3 and 4.
    OPEN(r, "floppy144.img");
    r.at(5);
    // The old name has 26 characters, so 30 deletions empty the field with some to spare.
    for (int i = 0; i < 30; ++i) r.key(key::del);
    r.text("Short.txt");
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::editLongName));
    int first = -1;
    ASSERT_TRUE(disk::findLongNameSet(*r.image, 5, first));
    EXPECT_EQ(first, 4);  // the nearest record alone is the set now
    EXPECT_EQ(directory::longNameText(*r.image, 5, 4), "Short.txt");
    // 0x40 marks the end of the set and 1 is the position: one record holds 13 characters, and
    // "Short.txt" needs 9.
    EXPECT_EQ(r.record(4).name[0], 0x41);
    EXPECT_EQ(r.record(3).name[0], 0xE5);
    EXPECT_EQ(r.record(5).name[0], 'L');
    EXPECT_TRUE(r.e.directoryChanged);
    // The INFO panel counts the dropped record as a deleted long-name record.
    EXPECT_EQ(r.f.textAt(screen::originX + 77, screen::originY + 8, 1), "2");   // LFN ENTRY: 3 before
    EXPECT_EQ(r.f.textAt(screen::originX + 77, screen::originY + 12, 1), "1");  // 削除LFN: 0 before

    // Written back, mtools reads the new name and nothing behind it.
    ASSERT_EQ(disk::writeDirectory(r.session, 0, r.e.lastSlot, *r.image), 1);
    fixtures::TempFile out("loname.img");
    {
        // The inner block closes the stream, so the image is complete on the host before mdir
        // opens it.
        std::ofstream f(out.path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(r.disk().data()), static_cast<std::streamsize>(r.disk().size()));
    }
    // Checked this late so that the assertions above run on machines without the tools too.
    if (fixtures::run("command -v mdir >/dev/null && command -v fsck.fat >/dev/null") != 0) {
        if (fixtures::inCi()) FAIL() << "mtools or dosfstools missing in CI";
        GTEST_SKIP() << "mtools or dosfstools not installed";
    }
    std::string listing;
    // The pipeline's status is grep's, so 0 says that the short name is still listed.
    ASSERT_EQ(fixtures::run("mdir -i '" + out.path + "' :: | grep LONGFI", &listing), 0);
    // The leading blank and the newline pin both ends of the name; a leftover of the old one would
    // break the match.
    EXPECT_NE(listing.find(" Short.txt\n"), std::string::npos) << listing;
    EXPECT_EQ(fixtures::run("fsck.fat -n '" + out.path + "' >/dev/null 2>&1"), 0);
}

TEST(EditLongName, WithoutASetOrOnRecordZeroNothingHappens) {
    OPEN(r, "floppy144.img");
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(r.image->entry.data()),
                                      reinterpret_cast<uint8_t*>(r.image->entry.data()) + 20 * 32);
    // Record 0 has no record before it that could hold a long name, and HELLO.TXT in slot 2 has no
    // set.
    for (int slot : {0, 2}) {
        r.at(slot);
        // No key is queued, so a box would wait for one and make run return false.
        ASSERT_TRUE(r.run(directory::editLongName));  // no box is opened
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), reinterpret_cast<uint8_t*>(r.image->entry.data())));
    EXPECT_FALSE(r.e.directoryChanged);
    // ESC in the box: no change to the records, but the edit counts as made.
    r.at(5);
    r.key(key::esc);
    ASSERT_TRUE(r.run(directory::editLongName));
    EXPECT_EQ(directory::longNameText(*r.image, 5, 3), "Long File Name Example.txt");
    EXPECT_TRUE(r.e.directoryChanged);
}

}  // namespace
