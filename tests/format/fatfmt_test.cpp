// The FAT on-disk format on bytes: entries of both widths, the width
// threshold, boot sector geometry, directory records, names and dates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/fatfmt.h"
#include "support/testvolume.h"

namespace {

TEST(FatEntries, TwelveBitEntriesAtOddAndEvenPositions) {
    // Entries 0..5 = 0xFF0, 0xFFF, 0x003, 0x004, 0xABC, 0x123:
    // F0 FF FF 03 40 00 BC 3A 12.
    const std::vector<uint8_t> bytes = {0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xBC, 0x3A, 0x12};
    const uint16_t want[] = {0xFF0, 0xFFF, 0x003, 0x004, 0xABC, 0x123};
    for (uint32_t n = 0; n < 6; ++n) {
        EXPECT_EQ(fatfmt::getFatEntry(bytes.data(), bytes.size(), fatfmt::FatWidth::fat12, n), want[n]) << n;
    }
    std::vector<uint8_t> built(bytes.size(), 0);
    for (uint32_t n = 0; n < 6; ++n) fatfmt::setFatEntry(built.data(), built.size(), fatfmt::FatWidth::fat12, n, want[n]);
    EXPECT_EQ(built, bytes);
}

TEST(FatEntries, SetKeepsTheNeighbourNibble) {
    struct Case {
        bool fat16;
        uint32_t n;
        uint16_t value;
        std::vector<uint8_t> want;  // bytes 0..5 after the store into all-0xEE bytes
    };
    const Case cases[] = {
        {false, 2, 0x123, {0xEE, 0xEE, 0xEE, 0x23, 0xE1, 0xEE}},
        {false, 3, 0x456, {0xEE, 0xEE, 0xEE, 0xEE, 0x6E, 0x45}},
        {false, 2, 0xF123, {0xEE, 0xEE, 0xEE, 0x23, 0xE1, 0xEE}},  // 12 bits kept
        {true, 1, 0xFFF7, {0xEE, 0xEE, 0xF7, 0xFF, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<uint8_t> b(6, 0xEE);
        fatfmt::setFatEntry(b.data(), b.size(), fatfmt::widthOf16(c.fat16), c.n, c.value);
        EXPECT_EQ(b, c.want);
        EXPECT_EQ(fatfmt::getFatEntry(b.data(), b.size(), fatfmt::widthOf16(c.fat16), c.n), c.value & (c.fat16 ? 0xFFFF : 0x0FFF));
    }
}

TEST(FatEntries, EntriesThatStraddleASectorBoundary) {
    // Two 512-byte sectors: 12-bit entry 341 sits at bytes 511 and 512, entry
    // 340 at 510 and 511; both share byte 511.
    std::vector<uint8_t> fat(1024, 0);
    for (uint32_t n = 330; n < 350; ++n) fatfmt::setFatEntry(fat.data(), fat.size(), fatfmt::FatWidth::fat12, n, static_cast<uint16_t>(0x800 + n));
    EXPECT_EQ(fatfmt::fatEntryOffset(fatfmt::FatWidth::fat12, 340), 510u);
    EXPECT_EQ(fatfmt::fatEntryOffset(fatfmt::FatWidth::fat12, 341), 511u);
    for (uint32_t n = 330; n < 350; ++n) EXPECT_EQ(fatfmt::getFatEntry(fat.data(), fat.size(), fatfmt::FatWidth::fat12, n), 0x800 + n) << n;
    // Only the first sector there: the entry keeps its low bits, the byte
    // behind the image reads as 0 and is never written.
    EXPECT_EQ(fatfmt::getFatEntry(fat.data(), 512, fatfmt::FatWidth::fat12, 341), (0x800 + 341) & 0x00F);
    std::vector<uint8_t> first(fat.begin(), fat.begin() + 512);
    fatfmt::setFatEntry(first.data(), first.size(), fatfmt::FatWidth::fat12, 341, 0xFFF);
    EXPECT_EQ(first[511] >> 4, 0xF);
    EXPECT_EQ(first[511] & 0x0F, fat[511] & 0x0F);
    // A 16-bit entry at the end of the image.
    std::vector<uint8_t> f16(4, 0);
    fatfmt::setFatEntry(f16.data(), 3, fatfmt::FatWidth::fat16, 1, 0xBEEF);
    EXPECT_EQ(f16[2], 0xEF);
    EXPECT_EQ(f16[3], 0x00);
}

TEST(FatWidth, ThresholdByClusterCount) {
    // highest cluster = clusters + 1; DOS reads 16-bit entries from a highest
    // cluster of 4087 on.
    struct Case {
        uint32_t clusters;
        bool fat16;
        uint16_t end, bad;
    };
    for (Case c : {Case{2847, false, 0x0FFF, 0x0FF7}, Case{4084, false, 0x0FFF, 0x0FF7},
                   Case{4085, false, 0x0FFF, 0x0FF7}, Case{4086, true, 0xFFFF, 0xFFF7},
                   Case{65524, true, 0xFFFF, 0xFFF7}}) {
        SCOPED_TRACE(c.clusters);
        const fatfmt::FatKind k = fatfmt::fatKind(c.clusters + 1);
        EXPECT_EQ(k.fat16(), c.fat16);
        EXPECT_EQ(fatfmt::isFat16(c.clusters + 1), c.fat16);
        EXPECT_EQ(k.width, c.fat16 ? fatfmt::FatWidth::fat16 : fatfmt::FatWidth::fat12);
        EXPECT_EQ(fatfmt::fatWidth(c.clusters + 1), k.width);
        EXPECT_EQ(k.endMark, c.end);
        EXPECT_EQ(k.badMark, c.bad);
    }
    // Bytes for entries 0 .. highest.
    EXPECT_EQ(fatfmt::fatBytesNeeded(fatfmt::FatWidth::fat12, 2848), 4274u);  // 2849 entries of 1.5 bytes, the last nibble too
    EXPECT_EQ(fatfmt::fatBytesNeeded(fatfmt::FatWidth::fat12, 3), 6u);
    EXPECT_EQ(fatfmt::fatBytesNeeded(fatfmt::FatWidth::fat16, 4087), 8176u);
}

TEST(FatWidth, BitsAndDigitsOfEachWidth) {
    struct Case {
        fatfmt::FatWidth width;
        int bits, digits;
    };
    for (Case c : {Case{fatfmt::FatWidth::fat12, 12, 3}, Case{fatfmt::FatWidth::fat16, 16, 4},
                   Case{fatfmt::FatWidth::fat32, 32, 8}}) {
        EXPECT_EQ(fatfmt::bits(c.width), c.bits);
        EXPECT_EQ(fatfmt::hexDigits(c.width), c.digits);
    }
}

// The first-cluster word of a short-name record: read as a cluster, written
// from one as its low 16 bits, the bytes around it left alone.
TEST(Records, FirstClusterWord) {
    uint8_t r[32];
    for (int i = 0; i < 32; ++i) r[i] = static_cast<uint8_t>(0xA0 + i);
    EXPECT_EQ(fatfmt::recordCluster(r), 0xBBBAu);
    fatfmt::setRecordCluster(r, 0x12345);
    EXPECT_EQ(r[26], 0x45);
    EXPECT_EQ(r[27], 0x23);
    EXPECT_EQ(r[25], 0xB9);
    EXPECT_EQ(r[28], 0xBC);
    EXPECT_EQ(r[20], 0xB4);  // the high word is not this field
    EXPECT_EQ(fatfmt::recordCluster(r), 0x2345u);
}

TEST(FatWidth, BootSectorNamesTheWidthOnlyAtTheDisputedCount) {
    // At 4085 clusters DOS reads 12-bit entries, every other reader 16-bit
    // ones: there the file-system type of the boot sector decides, when the
    // extended signature stands in front of it. Elsewhere DOS's rule holds
    // whatever the boot sector says.
    struct Case {
        uint32_t clusters;
        uint8_t signature;
        const char* type;
        int named;
        bool fat16;
    };
    for (Case c : {Case{4085, 0x29, "FAT16   ", 16, true}, Case{4085, 0x29, "FAT12   ", 12, false},
                   Case{4085, 0x28, "FAT16   ", 0, false},  // no extended signature: the type is not read
                   Case{4085, 0x29, "FAT     ", 0, false}, Case{4085, 0x29, "fat16   ", 0, false},
                   Case{4084, 0x29, "FAT16   ", 16, false}, Case{4086, 0x29, "FAT12   ", 12, true},
                   Case{4087, 0x29, "FAT12   ", 12, true}, Case{2847, 0x29, "FAT16   ", 16, false}}) {
        SCOPED_TRACE(testing::Message() << c.clusters << " " << c.type);
        std::vector<uint8_t> boot(512, 0);
        boot[38] = c.signature;
        std::memset(boot.data() + 54, ' ', 8);
        std::memcpy(boot.data() + 54, c.type, std::strlen(c.type));
        const int named = fatfmt::namedFatWidth(boot.data(), boot.size());
        EXPECT_EQ(named, c.named);
        EXPECT_EQ(fatfmt::isFat16(c.clusters + 1, named), c.fat16);
        EXPECT_EQ(fatfmt::fatWidth(c.clusters + 1, named), fatfmt::widthOf16(c.fat16));
        EXPECT_EQ(fatfmt::fatKind(c.clusters + 1, named).endMark, c.fat16 ? 0xFFFF : 0x0FFF);
    }
    std::vector<uint8_t> shortBoot(61, 0);
    shortBoot[38] = 0x29;
    EXPECT_EQ(fatfmt::namedFatWidth(shortBoot.data(), shortBoot.size()), 0);
}

TEST(FatWidth, GeometryTakesTheNamedWidthAtTheDisputedCount) {
    // 4085 clusters of one sector: 1 reserved, 2 FATs of 16 sectors, 32 root
    // sectors.
    testvol::Geometry t;
    t.bytesPerSector = 512;
    t.sectorsPerCluster = 1;
    t.reservedSectors = 1;
    t.fatCount = 2;
    t.rootEntries = 512;
    t.sectorsPerFat = 16;
    t.totalSectors = 1 + 32 + 32 + 4085;
    t.media = 0xF8;
    std::vector<uint8_t> boot = testvol::bootSector(t);
    boot.resize(512);
    fatfmt::Geometry g;
    ASSERT_TRUE(fatfmt::geometryFromBootSector(boot.data(), boot.size(), g));
    EXPECT_EQ(g.highestCluster, 4086u);
    EXPECT_FALSE(g.fat16());
    boot[38] = 0x29;
    std::memcpy(boot.data() + 54, "FAT16   ", 8);
    ASSERT_TRUE(fatfmt::geometryFromBootSector(boot.data(), boot.size(), g));
    EXPECT_TRUE(g.fat16());
}

// Builds a boot sector from the fields the geometry tests vary; the media byte is the same for
// all. The result is resized to 512 bytes whatever the sector size field says, so a refused case
// is refused for its fields and not for its length.
std::vector<uint8_t> bootSector(uint16_t bps, uint8_t spc, uint16_t reserved, uint8_t fats, uint16_t rootEntries,
                                uint32_t total, uint16_t fatSectors) {
    testvol::Geometry g;
    g.bytesPerSector = bps;
    g.sectorsPerCluster = spc;
    g.reservedSectors = reserved;
    g.fatCount = fats;
    g.rootEntries = rootEntries;
    g.totalSectors = total;
    g.sectorsPerFat = fatSectors;
    g.media = 0xF8;
    std::vector<uint8_t> b = testvol::bootSector(g);
    b.resize(512);
    return b;
}

// For the floppy the root directory starts at 1 + 2 * 9 = 19, its 224 records of 32 bytes fill 14
// sectors, so data starts at 33, and the 2847 sectors left end at cluster 2848. In the second case
// the total of 69536 exceeds 16 bits, and (69536 - 292) / 4 = 17311 clusters end at 17312. An
// eight-sector FAT has 4096 bytes, too few for its entries; a total of 33 sectors ends where data
// would begin.
TEST(BootSector, Geometry) {
    struct Case {
        const char* name;
        std::vector<uint8_t> boot;
        bool ok;
        uint32_t firstDir, firstData, highest;
        bool fat16;
    };
    const Case cases[] = {
        {"1.44 MB floppy", bootSector(512, 1, 1, 2, 224, 2880, 9), true, 19, 33, 2848, false},
        {"32-bit total", bootSector(512, 4, 4, 2, 512, 0x10000 + 4000, 128), true, 260, 292, 17312, true},
        {"sector size 256", bootSector(256, 1, 1, 2, 224, 2880, 9), false, 0, 0, 0, false},
        {"three sectors a cluster", bootSector(512, 3, 1, 2, 224, 2880, 9), false, 0, 0, 0, false},
        {"no FAT", bootSector(512, 1, 1, 0, 224, 2880, 9), false, 0, 0, 0, false},
        {"FAT too small", bootSector(512, 1, 1, 2, 224, 2880, 8), false, 0, 0, 0, false},
        {"no data area", bootSector(512, 1, 1, 2, 224, 33, 9), false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fatfmt::Geometry g;
        ASSERT_EQ(fatfmt::geometryFromBootSector(c.boot.data(), c.boot.size(), g), c.ok);
        // A refused boot sector promises nothing about g, so the zeros in those rows are never
        // compared.
        if (!c.ok) continue;
        EXPECT_EQ(g.firstDirSector, c.firstDir);
        EXPECT_EQ(g.firstDataSector, c.firstData);
        EXPECT_EQ(g.highestCluster, c.highest);
        EXPECT_EQ(g.fat16(), c.fat16);
        EXPECT_EQ(g.clusterSector(2), c.firstData);
    }
    fatfmt::Geometry g;
    // This is the geometry accepted in the first case; only the stated length of 63 bytes makes it
    // fail.
    EXPECT_FALSE(fatfmt::geometryFromBootSector(bootSector(512, 1, 1, 2, 224, 2880, 9).data(), 63, g));
}

// On disk a first byte of 0xE5 marks a deleted record, so a name that really begins with 0xE5 is
// stored with 0x05 there and turned back for display. Without the swap such a file would look
// deleted.
TEST(ShortNames, DeletedMarkAndStoredE5) {
    struct Case {
        std::string component;
        bool ok;
        const char* name11;
    };
    const Case cases[] = {
        {"readme.txt", true, "README  TXT"},
        {"\xE5\x41.TXT", true, "\x05\x41      TXT"},  // a name that begins with the lead byte 0xE5
        {"A.B.C", false, ""},
        {".TXT", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        uint8_t out[11];
        ASSERT_EQ(fatfmt::makeShortName(c.component, out, false), c.ok);
        // The 11 bytes carry no terminating zero, so the string is built with an explicit length.
        if (c.ok) { EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 11), c.name11); }
    }
    EXPECT_EQ(fatfmt::storedFirstByte(0xE5), 0x05);
    EXPECT_EQ(fatfmt::shownFirstByte(0x05), 0xE5);
    EXPECT_EQ(fatfmt::storedFirstByte(0x41), 0x41);
    const uint8_t stored[11] = {0x05, 'A', ' ', ' ', ' ', ' ', ' ', ' ', 'T', 'X', 'T'};
    const uint8_t shown[11] = {0xE5, 'A', ' ', ' ', ' ', ' ', ' ', ' ', 't', 'x', 't'};
    // The comparison must treat 0x05 and 0xE5 as the same first byte and ignore the case of the
    // extension, both in one call.
    EXPECT_TRUE(fatfmt::sameShortName(stored, shown));
}

TEST(LongNames, ChecksumAndUnits) {
    // The checksum of "README  TXT", and the 13 units at their offsets.
    const uint8_t name[11] = {'R', 'E', 'A', 'D', 'M', 'E', ' ', ' ', 'T', 'X', 'T'};
    uint8_t sum = 0;
    // The sum is rotated right by one bit before each byte is added, modulo 256. After 'R' it is
    // 0x52; rotated that is 0x29, and adding 'E' (0x45) gives 0x6E.
    for (uint8_t b : name) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + b);
    EXPECT_EQ(fatfmt::shortNameChecksum(name), sum);
    uint8_t r[32] = {};
    // A different value in each unit exposes swapped or overlapping offsets. The setter is checked
    // against raw bytes first, so that the getter cannot hide a matching mistake in both.
    for (int k = 0; k < 13; ++k) fatfmt::setLongNameUnit(r, k, static_cast<uint16_t>(0x3000 + k));
    const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(fatfmt::le16(r + offsets[k]), 0x3000 + k) << k;
        EXPECT_EQ(fatfmt::longNameUnit(r, k), 0x3000 + k) << k;
    }
    EXPECT_EQ(r[11], 0);  // the attribute byte is no unit
    r[11] = 0x0F;
    EXPECT_TRUE(fatfmt::isLongNameRecord(r));
    r[11] = 0x10;
    EXPECT_FALSE(fatfmt::isLongNameRecord(r));
}

// A date packs year - 1980 from bit 9, month from bit 5 and day; a time packs hour from bit 11,
// minute from bit 5 and half the seconds. For 2024-02-29 that is 0x5800 + 0x40 + 0x1D = 0x585D,
// and 13:45:31 is 0x6800 + 0x5A0 + 15 = 0x6DAF, which decodes to 30 seconds.
TEST(DosDates, EncodeAndDecode) {
    struct Case {
        int year, month, day, hour, minute, second;
        uint16_t date, time;
    };
    for (Case c : {Case{1980, 1, 1, 0, 0, 0, 0x0021, 0x0000}, Case{2000, 1, 1, 12, 0, 0, 0x2821, 0x6000},
                   Case{2107, 12, 31, 23, 59, 58, 0xFF9F, 0xBF7D}, Case{2024, 2, 29, 13, 45, 31, 0x585D, 0x6DAF}}) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(fatfmt::encodeDate(c.year, c.month, c.day), c.date);
        EXPECT_EQ(fatfmt::encodeTime(c.hour, c.minute, c.second), c.time);
        fatfmt::DateTime d = fatfmt::decodeDateTime(c.date, c.time);
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.hour, c.hour);
        EXPECT_EQ(d.minute, c.minute);
        EXPECT_EQ(d.second, c.second / 2 * 2);  // two-second steps
    }
    // Years outside 1980 .. 2107 are clamped.
    EXPECT_EQ(fatfmt::encodeDate(1979, 1, 1) >> 9, 0);
    // 2200 would need 220 in a seven-bit year field, so it stops at 127, the year 2107.
    EXPECT_EQ(fatfmt::encodeDate(2200, 1, 1) >> 9, 127);
}

}  // namespace
