// Long-name sets in front of a short-name record: the checksum, finding a
// complete set, renumbering after an undelete; on records built here and on
// the fixture directories that hold long names.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disk/longname.h"
#include "disk/mount.h"
#include "support/fixtures.h"

namespace {

using disk::DirectoryImage;
using disk::DirEntry;

void shortRecord(DirEntry& e, const char* name11) {
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.name, name11, 11);
    e.attributes = 0x20;
}

void longRecord(DirEntry& e, uint8_t order, uint8_t checksum) {
    std::memset(&e, 0xFF, sizeof e);
    uint8_t* b = reinterpret_cast<uint8_t*>(&e);
    b[0] = order;
    b[11] = 0x0F;
    b[12] = 0;
    b[13] = checksum;
    b[26] = b[27] = 0;
}

uint8_t order(const DirectoryImage& image, int i) { return image.entry[i].name[0]; }

TEST(ShortNameChecksum, RotatesRightAndAddsEachOfTheElevenBytes) {
    // Worked by hand: rotating 0 gives 0, so a name of one byte A and ten
    // zeros: A, then ten rotations of it.
    uint8_t one[11] = {'A'};
    uint8_t sum = 'A';
    for (int i = 0; i < 10; ++i) sum = static_cast<uint8_t>((sum >> 1) | ((sum & 1) << 7));
    EXPECT_EQ(fatfmt::shortNameChecksum(one), sum);
    // The raw first byte counts: 0x05 and 0xE5 give different sums.
    uint8_t a[11], b[11];
    std::memcpy(a, "\x05" "ABC   TXT", 11);
    std::memcpy(b, "\xE5" "ABC   TXT", 11);
    EXPECT_NE(fatfmt::shortNameChecksum(a), fatfmt::shortNameChecksum(b));
}

// A record at 4 with three long-name records in front of it (1 to 3), then
// one fault per case.
TEST(FindLongNameSet, CompleteSetsOnlyAsTheTableSays) {
    struct Case {
        const char* what;
        int faultAt;      // record to spoil, or -1
        int faultKind;    // 0 checksum, 1 position, 2 deleted, 3 not a long-name record, 4 no end bit
        bool found;
        int first;
    };
    const Case cases[] = {
        {"intact", -1, 0, true, 1},
        {"wrong checksum in the middle", 2, 0, false, 0},
        {"wrong position of the nearest", 3, 1, false, 0},
        {"farthest deleted", 1, 2, false, 0},
        {"nearest deleted", 3, 2, false, 0},
        {"a short record in between", 2, 3, false, 0},
        {"farthest without 0x40", 1, 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = std::make_unique<DirectoryImage>();
        shortRecord(image->entry[0], "OTHER   TXT");
        shortRecord(image->entry[4], "LONGNA~1TXT");
        const uint8_t sum = disk::shortNameChecksum(image->entry[4]);
        longRecord(image->entry[1], 0x43, sum);
        longRecord(image->entry[2], 0x02, sum);
        longRecord(image->entry[3], 0x01, sum);
        if (c.faultAt >= 0) {
            uint8_t* b = reinterpret_cast<uint8_t*>(&image->entry[c.faultAt]);
            switch (c.faultKind) {
            case 0: b[13] ^= 0x01; break;
            case 1: b[0] = static_cast<uint8_t>((b[0] & 0xF0) | 0x02); break;
            case 2: b[0] = 0xE5; break;
            case 3: b[11] = 0x20; break;
            default: b[0] &= 0x0F; break;
            }
        }
        image->lastSlot = 4;
        int first = -7;
        EXPECT_EQ(disk::findLongNameSet(*image, 4, first), c.found);
        if (c.found) {
            EXPECT_EQ(first, c.first);
        }
    }
}

// A deleted member reads as position 5 (0xE5 AND 0x0F): at distance 5 it
// passes the position test, and still ends the set.
TEST(FindLongNameSet, ADeletedMemberAtPositionFiveIsNoMember) {
    auto image = std::make_unique<DirectoryImage>();
    shortRecord(image->entry[7], "LONGNA~1TXT");
    const uint8_t sum = disk::shortNameChecksum(image->entry[7]);
    for (int d = 1; d <= 6; ++d) longRecord(image->entry[7 - d], static_cast<uint8_t>(d == 6 ? 0x46 : d), sum);
    int first = -1;
    ASSERT_TRUE(disk::findLongNameSet(*image, 7, first));
    EXPECT_EQ(first, 1);
    image->entry[2].name[0] = 0xE5;  // distance 5
    EXPECT_FALSE(disk::findLongNameSet(*image, 7, first));
}

TEST(FindLongNameSet, RecordZeroAndSetsThatRunPastTheStartAreNotFound) {
    auto image = std::make_unique<DirectoryImage>();
    shortRecord(image->entry[0], "A          ");
    int first = -1;
    EXPECT_FALSE(disk::findLongNameSet(*image, 0, first));
    // Two records in front whose farthest lacks the end bit: the walk meets
    // the start of the directory.
    shortRecord(image->entry[2], "B       TXT");
    const uint8_t sum = disk::shortNameChecksum(image->entry[2]);
    longRecord(image->entry[0], 0x02, sum);
    longRecord(image->entry[1], 0x01, sum);
    EXPECT_FALSE(disk::findLongNameSet(*image, 2, first));
    image->entry[0].name[0] = 0x42;
    EXPECT_TRUE(disk::findLongNameSet(*image, 2, first));
    EXPECT_EQ(first, 0);
}

// A 255-character name takes 20 records: positions 1 .. 20 in the low five
// bits, the farthest with 0x40 added (0x50 for a set of 16, 0x54 for 20).
TEST(FindLongNameSet, SetsOfUpToTwentyRecords) {
    struct Case {
        int records;
        uint8_t positionMask;  // of the numbering written
        bool found;
    };
    const Case cases[] = {
        {15, 0x1F, true}, {16, 0x1F, true}, {19, 0x1F, true}, {20, 0x1F, true},
        {21, 0x1F, false},  // no long name takes 21
        {16, 0x0F, false},  // position 16 written in four bits reads as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        SCOPED_TRACE(int(c.positionMask));
        auto image = std::make_unique<DirectoryImage>();
        const int s = c.records + 1;
        shortRecord(image->entry[0], "FIRST   TXT");
        shortRecord(image->entry[s], "VERYLO~1TXT");
        const uint8_t sum = disk::shortNameChecksum(image->entry[s]);
        for (int d = 1; d <= c.records; ++d) {
            const auto position = static_cast<uint8_t>(d & c.positionMask);
            longRecord(image->entry[s - d], static_cast<uint8_t>(d == c.records ? 0x40 | position : position), sum);
        }
        int first = -1;
        EXPECT_EQ(disk::findLongNameSet(*image, s, first), c.found);
        if (c.found) {
            EXPECT_EQ(first, 1);
        }
    }
}

TEST(RestoreLongNameSet, RenumbersDeletedRecordsWithTheRestoredChecksum) {
    struct Case {
        const char* what;
        int records;         // long-name records in front of the short one
        bool spoilChecksum;  // the farthest has another checksum
        int renumbered;
    };
    const Case cases[] = {
        {"two deleted records", 2, false, 2},
        {"three deleted records", 3, false, 3},
        {"one with another checksum", 2, true, 0},
        {"none in front", 0, false, 0},
        {"a run of 21 records", 21, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = std::make_unique<DirectoryImage>();
        const int s = c.records + 1;
        shortRecord(image->entry[0], "FIRST   TXT");
        shortRecord(image->entry[s], "OLDDRA~1TXT");
        const uint8_t sum = disk::shortNameChecksum(image->entry[s]);
        for (int i = 1; i <= c.records; ++i) longRecord(image->entry[i], 0xE5, sum);
        if (c.spoilChecksum) reinterpret_cast<uint8_t*>(&image->entry[1])[13] ^= 0x80;
        EXPECT_EQ(disk::restoreLongNameSet(*image, s), c.renumbered);
        if (c.renumbered > 0) {
            for (int i = 1; i < c.records; ++i) EXPECT_EQ(order(*image, s - i), i);
            EXPECT_EQ(order(*image, 1), 0x40 + c.records);
            int first = -1;
            EXPECT_TRUE(disk::findLongNameSet(*image, s, first));
            EXPECT_EQ(first, 1);
        } else {
            for (int i = 1; i <= c.records; ++i) EXPECT_EQ(order(*image, i), 0xE5);
        }
        EXPECT_EQ(order(*image, 0), 'F');
    }
}

// The fixture's root and DOC/SUB directories, read from the image file.
std::unique_ptr<DirectoryImage> directoryAt(const std::vector<unsigned char>& img, size_t offset, int records) {
    auto image = std::make_unique<DirectoryImage>();
    std::memcpy(image->entry.data(), img.data() + offset, static_cast<size_t>(records) * 32);
    return image;
}

TEST(LongNameSetsOnTheFixture, FoundWhereTheManifestPutsThem) {
    REQUIRE_IMAGE(path, "floppy144.img");
    auto img = fixtures::readFile(path);
    ASSERT_EQ(img.size(), 1474560u);
    auto root = directoryAt(img, 19 * 512, 224);
    int first = -1;
    ASSERT_TRUE(disk::findLongNameSet(*root, 5, first));  // Long File Name Example.txt
    EXPECT_EQ(first, 3);
    ASSERT_TRUE(disk::findLongNameSet(*root, 10, first));  // 日本語のファイル名.txt
    EXPECT_EQ(first, 9);
    EXPECT_FALSE(disk::findLongNameSet(*root, 2, first));  // HELLO.TXT has none
    EXPECT_FALSE(disk::findLongNameSet(*root, 8, first));  // 0x05 name, no long name

    // DOC/SUB (cluster 15, sector 33 + 13): OLDDRA~1.TXT deleted at 6 with its
    // deleted long name in front; restoring 'O' and renumbering finds it again.
    auto sub = directoryAt(img, (33 + 13) * 512, 16);
    ASSERT_EQ(sub->entry[6].name[0], 0xE5);
    EXPECT_FALSE(disk::findLongNameSet(*sub, 6, first));
    sub->entry[6].name[0] = 'O';
    EXPECT_EQ(disk::restoreLongNameSet(*sub, 6), 2);
    EXPECT_EQ(sub->entry[5].name[0], 0x01);
    EXPECT_EQ(sub->entry[4].name[0], 0x42);
    ASSERT_TRUE(disk::findLongNameSet(*sub, 6, first));
    EXPECT_EQ(first, 4);
}

}  // namespace
