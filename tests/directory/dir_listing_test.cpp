// The listing line of every record class, its colours, the classes and the
// INFO panel.
#include <memory>
#include <string>

#include "dir_rig.h"
#include "support/fixtures.h"

namespace {

using directory::EntryClass;
using dirrig::dosDate;
using dirrig::dosTime;
using dirrig::longName;
using dirrig::record;

// The buffer is sized for the long-name line, 51 characters against the 50 of a short-name line,
// plus the terminating zero. The returned length must agree with the text. EXPECT is needed here,
// as ASSERT does not compile in a function that returns a value.
std::string line(const disk::DirEntry& r) {
    char text[directory::kLongLineLength + 1];
    const int n = directory::formatEntryLine(r, text);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(text));
    return text;
}

TEST(DirListing, ShortNameLines) {
    const struct {
        const char* what;
        disk::DirEntry r;
        // Columns: name 0-11, size right-aligned up to 21, date 23-30, time 32-36, flags 38-44,
        // cluster in hexadecimal up to 49. A zero date prints as 80- 0- 0, since years count from
        // 1980. Sizes of ten digits are divided by 1024 and cut off: 1000000000 gives 976562K,
        // 0xFFFFFFFF gives 4194303K.
        const char* expected;
    } cases[] = {
        {"file with stamp and cluster 0x1a", record("README  TXT", 0x20, 0x1A, 100, dosDate(1999, 3, 5), dosTime(9, 5, 0)),
         "README  .TXT       100 99- 3- 5  9: 5 - - - A   1a"},
        {"name 'A', blank extension: the dot stays", record("A          ", 0x00, 0, 0, dosDate(2000, 1, 1), 0),
         "A       .            0 00- 1- 1  0: 0 - - - -    0"},
        {"directory without extension", record("DOC        ", 0x10, 3, 0, dosDate(2000, 12, 31), dosTime(23, 59, 58)),
         "DOC              <DIR> 00-12-31 23:59 - - - -    3"},
        {"directory with an extension", record("DIR     EXT", 0x10, 0x123, 0, dosDate(2010, 6, 7), 0),
         "DIR     .EXT     <DIR> 10- 6- 7  0: 0 - - - -  123"},
        {"volume label", record("TESTVOL    ", 0x08, 0, 0, dosDate(1980, 1, 1), 0),
         "TESTVOL          <VOL> 80- 1- 1  0: 0 - - - -    0"},
        {"deleted file shows '?'", record("\xE5" "ELETED TXT", 0x20, 20, 600, 0, 0),
         "?ELETED .TXT       600 80- 0- 0  0: 0 - - - A   14"},
        {"read-only hidden system archive", record("HIDDEN  SYS", 0x27, 0xFFFF, 50, 0, 0),
         "HIDDEN  .SYS        50 80- 0- 0  0: 0 R H S A ffff"},
        {"nine digits", record("BIG     BIN", 0x20, 2, 999999999u, 0, 0),
         "BIG     .BIN 999999999 80- 0- 0  0: 0 - - - A    2"},
        {"ten digits in KiB", record("BIG     BIN", 0x20, 2, 1000000000u, 0, 0),
         "BIG     .BIN   976562K 80- 0- 0  0: 0 - - - A    2"},
        {"the largest size", record("BIG     BIN", 0x20, 2, 0xFFFFFFFFu, 0, 0),
         "BIG     .BIN  4194303K 80- 0- 0  0: 0 - - - A    2"},
        {"a zero byte ends the name early", record("AB\0\0\0\0\0\0TXT", 0x20, 2, 1, 0, 0),
         "AB.TXT         1 80- 0- 0  0: 0 - - - A    2      "},
    };
    for (const auto& c : cases) {
        const std::string got = line(c.r);
        EXPECT_EQ(got, c.expected) << c.what;
        // Holds for the name cut short by a zero byte too: its six missing characters pull the
        // rest of the line to the left and come back as six blanks at the end.
        EXPECT_EQ(got.size(), 50u) << c.what;
    }
}

TEST(DirListing, NameStoredWith05ShowsItsRealFirstByte) {
    const std::string got = line(record("\x05" "BC     TXT", 0x20, 6, 10, 0, 0));
    // 0xE5 as a first byte marks a deleted record, so a name that really begins with it is stored
    // with 0x05. The cast matters where char is signed.
    EXPECT_EQ(static_cast<uint8_t>(got[0]), 0xE5);
    EXPECT_EQ(got.substr(1, 11), "BC     .TXT");
    EXPECT_EQ(directory::classifyEntry(record("\x05" "BC     TXT", 0x20)), EntryClass::userFile);
    // Eight characters, the dot, three of extension and the terminating zero.
    char name[13];
    directory::formatShortName(record("\x05" "BC     TXT", 0x20), name);
    // Unlike the listing line, this form drops the blanks that pad the name.
    EXPECT_STREQ(name, "\xE5" "BC.TXT");
    directory::formatShortName(record("\xE5" "BC     TXT", 0x20), name);
    EXPECT_STREQ(name, "?BC.TXT");
}

TEST(DirListing, LongNameLines) {
    const struct {
        // Bit 0x40 gives '-', its absence '+', and a deleted record '?' with no number. The
        // character in brackets is '0' plus the low four bits: 0x4C has 12 there, which lands on
        // '<', and 0x50 has 0.
        uint8_t order;
        // A unit is shown by its low byte, so U+3042 comes out as 0x42, 'B'. Half-width katakana
        // are moved up by 0x40 to their single-byte codes: 0xFF60 becomes 0xA0 and 0xFF9F becomes
        // 0xDF.
        std::vector<uint16_t> units;
        const char* start;  // the first columns
        const char* name;   // from column 6
    } cases[] = {
        {0x41, dirrig::units("Readme"), " -[1] ", "Readme"},
        {0x02, dirrig::units("abcdefghijklm"), " +[2] ", "abcdefghijklm"},
        {0xE5, dirrig::units("gone"), " ?[ ] ", "gone"},
        {0x4C, dirrig::units("x"), " -[<] ", "x"},
        {0x4F, dirrig::units("x"), " -[?] ", "x"},
        // The end record of a set of 16 to 20 records: bit 0x40 with a
        // position of 0x10 and more is the end all the same.
        {0x50, dirrig::units("x"), " -[0] ", "x"},
        {0x54, dirrig::units("x"), " -[4] ", "x"},
        {0x10, dirrig::units("x"), " +[0] ", "x"},
        {0x41, {0xFF60, 0xFF9F, 0x0041, 0x3042}, " -[1] ", "\xA0\xDF" "AB"},
        // A unit with a zero low byte (U+4E00, U+3000) is a blank, and the
        // line keeps its 51 characters.
        {0x41, {0x0041, 0x4E00, 0x0042, 0x3000, 0x0043}, " -[1] ", "A B C"},
    };
    for (const auto& c : cases) {
        const std::string got = line(longName(c.order, 0, c.units));
        // ASSERT, because the substr calls below rely on the length and throw when they start
        // beyond the end.
        ASSERT_EQ(got.size(), 51u);
        EXPECT_EQ(got.substr(0, 6), c.start) << int(c.order);
        EXPECT_EQ(got.substr(6, std::strlen(c.name)), c.name) << int(c.order);
        // 45 columns follow the six of the prefix, and whatever the name leaves must be blank, so
        // the fill behind a short name does not show.
        EXPECT_EQ(got.substr(6 + std::strlen(c.name)), std::string(45 - std::strlen(c.name), ' '));
    }
}

// The class takes the deleted mark into account, the colour looks at the attributes alone. System
// wins over directory in both for a live record (0x14), but a deleted one is classed as a deleted
// directory. A label stays a label even when deleted. Read-only wins over hidden: 0x03 gives 0x1A.
TEST(DirListing, ClassesAndColours) {
    const struct {
        disk::DirEntry r;
        EntryClass cls;
        // The bar swaps the two halves of the colour byte, foreground with background: 0x1E
        // becomes 0xE1.
        uint8_t plain, selected;
    } cases[] = {
        {longName(0x41, 0, {}), EntryClass::longName, 0x1E, 0xE1},
        {longName(0xE5, 0, {}), EntryClass::deletedLongName, 0x1E, 0xE1},
        {record("SYS     DIR", 0x14), EntryClass::systemFile, 0x1D, 0xD1},
        {record("\xE5" "YS     SYS", 0x04), EntryClass::deletedFile, 0x1D, 0xD1},
        {record("\xE5" "YS     DIR", 0x14), EntryClass::deletedDirectory, 0x1D, 0xD1},
        {record("LABEL      ", 0x08), EntryClass::volumeLabel, 0x1C, 0xC1},
        {record("\xE5" "ABEL      ", 0x08), EntryClass::volumeLabel, 0x1C, 0xC1},
        {record("DIR        ", 0x10), EntryClass::directory, 0x1B, 0xB1},
        {record("\xE5" "IR        ", 0x10), EntryClass::deletedDirectory, 0x1B, 0xB1},
        {record("RO      TXT", 0x03), EntryClass::userFile, 0x1A, 0xA1},
        {record("HID     TXT", 0x02), EntryClass::userFile, 0x19, 0x91},
        {record("PLAIN   TXT", 0x20), EntryClass::userFile, 0x1F, 0xF1},
        {record("\xE5" "LAIN   TXT", 0x20), EntryClass::deletedFile, 0x1F, 0xF1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directory::classifyEntry(c.r), c.cls) << int(c.r.attributes) << " " << int(c.r.name[0]);
        EXPECT_EQ(directory::entryColour(c.r.attributes, false), c.plain) << int(c.r.attributes);
        EXPECT_EQ(directory::entryColour(c.r.attributes, true), c.selected) << int(c.r.attributes);
    }
}

TEST(DirListing, ChecksumOfTheFixturesLongNames) {
    // The eleven bytes as the record stores them, with no dot and no terminating zero.
    const uint8_t name[11] = {'L', 'O', 'N', 'G', 'F', 'I', '~', '1', 'T', 'X', 'T'};
    EXPECT_EQ(directory::shortNameChecksum(name), 0xD4);
    REQUIRE_IMAGE(path, "floppy144.img");
    const std::vector<unsigned char> img = fixtures::readFile(path);
    ASSERT_GT(img.size(), 19u * 512 + 6 * 32);
    // The root directory of a 1.44 MB floppy starts at sector 19, behind the boot sector and two
    // FATs of nine sectors.
    const unsigned char* root = img.data() + 19 * 512;
    // LONGFI~1.TXT in slot 5, its long name in slots 3 and 4.
    EXPECT_EQ(directory::shortNameChecksum(root + 5 * 32), root[4 * 32 + 13]);
    // Byte 13 of a long-name record holds the checksum of the short name it belongs to, so both
    // records of the set carry the same value.
    EXPECT_EQ(directory::shortNameChecksum(root + 5 * 32), root[3 * 32 + 13]);
}

// The screen of the standard volume's root: the header, the lines, the
// INFO panel with its eight counts.
TEST(DirListing, RootScreenAndCounts) {
    dirrig::Rig rig;
    rig.run();
    EXPECT_EQ(rig.at(2, 4, 50), "Filename Ext      Size   Date    Time R H S A  Fat");
    EXPECT_EQ(rig.attr(2, 4), screen::colCaption);
    EXPECT_EQ(rig.at(24, 3, 12), " DIRECTORY  ");
    EXPECT_EQ(rig.at(62, 3, 10), "   INFO   ");
    EXPECT_EQ(rig.at(2, 6, 12), "README  .TXT");
    // Slot 0 is on row 5, so this is slot 4, the record of the set that is stored first among
    // those expected here with the end mark and position 2.
    EXPECT_EQ(rig.at(2, 9, 6), " -[2] ");
    EXPECT_EQ(rig.attr(2, 9), 0x1E);
    EXPECT_EQ(rig.attr(2, 12), 0x1D) << "hidden system file";
    EXPECT_EQ(rig.cursorRow(), 5);
    // The selected form of the label colour 0x1C.
    EXPECT_EQ(rig.attr(2, 5), 0xC1) << "the bar on the volume label";
    EXPECT_EQ(rig.attr(51, 5), 0xC1);
    EXPECT_EQ(rig.attr(52, 5), screen::colNormal) << "the bar is 50 cells";
    const struct {
        const char* label;
        // The eight counts add up to 9, the records in slots 0 to 8 of the standard volume.
        const char* count;
    } rows[8] = {
        {"SYSTEM FILE   ", "1"}, {"VOLUME LABEL  ", "1"}, {"DIRECTORY     ", "1"}, {"LFN ENTRY     ", "2"},
        {"USER'S FILE   ", "3"}, {SJ("削除DIRECTORY "), "0"}, {SJ("削除FILE      "), "1"}, {SJ("削除LFN       "), "0"},
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rig.at(56, 5 + i, 14), rows[i].label) << i;
        EXPECT_EQ(rig.attr(56, 5 + i), screen::colCaption);
        EXPECT_EQ(rig.at(77, 5 + i, 1), rows[i].count) << i;
        // A blank to the left shows that the count is a single digit, right-aligned at column 77.
        EXPECT_EQ(rig.at(76, 5 + i, 1), " ");
        EXPECT_EQ(rig.attr(77, 5 + i), screen::colNormal);
    }
}

TEST(DirListing, EmptyDirectory) {
    dirrig::Rig rig(25, 80, false);
    auto img = rig.standardVolume();
    // A first byte of 0 ends the directory. The records behind it stay in the image, so the zero
    // counts below show that they are not read on.
    std::memset(img.data() + testvol::rootSlot(rig.g, 0), 0, 32);
    rig.mount(img);
    rig.run();
    EXPECT_EQ(rig.at(3, 5, 11), "< NO FILE >");
    EXPECT_EQ(rig.attr(3, 5), 0xF1) << "the bar lies over row 5";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.at(77, 5 + i, 1), "0");
}

// 1024 records in a subdirectory of 64 clusters: all listed; behind the
// first record starting with 0 nothing is listed or counted.
TEST(DirListing, FullDirectoryAndTheEndRecord) {
    dirrig::Rig rig(25, 80, false);
    auto img = rig.standardVolume();
    const testvol::Geometry& g = rig.g;
    // Links clusters 100 to 163 into one FAT12 chain, with 0xFFF as the end mark. At 16 records to
    // a cluster they hold 64 x 16 = 1024.
    for (uint16_t c = 100; c < 164; ++c) testvol::setFat(img, g, c, c == 163 ? 0xFFF : c + 1);
    testvol::putRecord(img, testvol::rootSlot(g, 9), "BIG        ", 0x10, 100);
    for (int i = 0; i < 1024; ++i) {
        // Eleven characters of name, such as "R0002   TXT", and the terminating zero.
        char n[12];
        std::snprintf(n, sizeof n, "R%04d   TXT", i);
        // Record i lies in cluster 100 + i / 16 at place i % 16; the last one, 1023, is place 15
        // of cluster 163. "." points to the directory's own cluster 100 and ".." to 0, the root.
        testvol::putRecord(img, testvol::clusterSlot(g, static_cast<uint16_t>(100 + i / 16), i % 16),
                           i == 0 ? ".          " : i == 1 ? "..         " : n, i < 2 ? 0x10 : 0x20,
                           i == 0 ? 100 : 0);
    }
    // Copied before mounting, so the end record can be added later to an otherwise equal volume.
    auto withEnd = img;
    rig.mount(img);
    // Makes the editor open in the subdirectory instead of the root; the path has to name the same
    // directory as the cluster.
    rig.position.cluster = 100;
    std::strcpy(rig.position.path, "\\BIG\\*.*");
    {
        auto o = std::make_unique<dirrig::Opened>(rig);
        EXPECT_EQ(o->e.lastSlot, 1023);
        int counts[8];
        directory::countClasses(o->image, o->e.lastSlot, counts);
        // 1024 records less "." and "..", which count as directories.
        EXPECT_EQ(counts[static_cast<int>(EntryClass::userFile)], 1022);
        EXPECT_EQ(counts[static_cast<int>(EntryClass::directory)], 2);
    }
    // Place 5 of cluster 110 is record 10 x 16 + 5 = 165, so 164 is the last one listed.
    std::memset(withEnd.data() + testvol::clusterSlot(g, 110, 5), 0, 32);
    rig.mount(withEnd);
    auto o = std::make_unique<dirrig::Opened>(rig);
    EXPECT_EQ(o->e.lastSlot, 16 * 10 + 4);
    // Records 0 to 164 are 165, less "." and "..". Row 9 is the fifth line of the panel, and the
    // count is right-aligned in six columns.
    EXPECT_EQ(rig.at(72, 9, 6), "   163") << "user's files counted up to the end record";
}

}  // namespace
