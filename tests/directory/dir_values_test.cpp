// The directory editor's value pieces on their own: rename parsing, titles,
// the Size number, long-name text in and out, copy paths and the same-file
// test, and Clean's compaction.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "directory/dir_ops.h"
#include "disk/longname.h"
#include "screen/sjis.h"
#include "support/fixtures.h"

namespace {

using disk::DirectoryImage;
using disk::DirEntry;

std::string name11(const uint8_t* n) { return std::string(reinterpret_cast<const char*>(n), 11); }

DirEntry shortRecord(const char* name, uint8_t attributes = 0x20) {
    DirEntry e{};
    std::memcpy(e.name, name, 11);
    e.attributes = attributes;
    return e;
}

TEST(ParseRenameText, NameAndExtensionAsTyped) {
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {"readme.txt", "README  TXT"},
        {"abcdefghij.txt", "ABCDEFGH   "},  // more than 8 before the dot: no extension
        {"abcdefgh.txt", "ABCDEFGHTXT"},    // exactly 8: the dot still counts
        {"a.b.c", "A       B.C"},           // a further dot is a character
        {"ab cd", "AB CD      "},           // the blank is printable
        {"", "           "},
        {".txt", "        TXT"},
        {"x.abcd", "X       ABC"},
        // A double-byte character is kept as its two bytes, never split at
        // the end of the name or the extension (dropped whole there).
        {SJS("日本.txt"), SJS("日本") + "    TXT"},
        {SJS("日本語.TXT"), SJS("日本語") + "  TXT"},
        {SJS("ab日本語x.t"), "AB" + SJS("日本語") + "   "},  // nine bytes before the dot
        {SJS("a日本語.t"), "A" + SJS("日本語") + " T  "},
        {"abcdefg" + SJS("日") + ".txt", "ABCDEFG TXT"},
        {"a." + SJS("日本"), "A       " + SJS("日") + " "},
        {"a.b" + SJS("日"), "A       B" + SJS("日")},
        {"a.bc" + SJS("日"), "A       BC "},
        // A first byte 0xE5 (the lead byte of 蕁) is stored as 0x05.
        {SJS("蕁麻疹.TXT"), "\x05" + SJS("蕁麻疹").substr(1) + "  TXT"},
        // A lead byte without its trail byte is a single byte: dropped.
        {"a\x81.txt", "A       TXT"},
        {std::string("a\x01" "b.t\x7F" "xt"), "AB      TXT"},  // control bytes dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t out[11];
        std::memset(out, 0, sizeof out);
        directory::parseRenameText(c.text.c_str(), out);
        EXPECT_EQ(name11(out), c.stored);
    }
}

TEST(QuestionName, NameDotExtensionWithTheRealFirstByte) {
    EXPECT_EQ(directory::questionName(shortRecord("README  TXT")), "README  .TXT");
    EXPECT_EQ(directory::questionName(shortRecord("\xE5" "ELETED TXT")), "\xE5" "ELETED .TXT");
    EXPECT_EQ(directory::questionName(shortRecord("\x05" "\x40" "ABC   TXT")), "\xE5" "\x40" "ABC   .TXT");
    DirEntry cut = shortRecord("AB\0DEFGHTXT");
    EXPECT_EQ(directory::questionName(cut), "AB.TXT");  // a zero byte ends the name part
    // The character array form the questions are built from maps the same way.
    char text[13];
    directory::formatQuestionName(shortRecord("\x05" "\x40" "ABC   TXT"), text);
    EXPECT_EQ(std::string(text), "\xE5" "\x40" "ABC   .TXT");
}

TEST(ReadSignedDecimal, AsTheSizeBoxReadsIt) {
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {{"100", 100}, {" -1", -1},   {"+5x", 5},  {"abc", 0},
                          {"-", 0},     {"12 3", 12},  {"0", 0},    {"999999999", 999999999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(directory::readSignedDecimal(c.text), c.value);
    }
}

// Units of a long-name record, read back.
uint16_t unit(const DirEntry& e, int u) {
    static constexpr int offset[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    const auto* b = reinterpret_cast<const uint8_t*>(&e);
    return static_cast<uint16_t>(b[offset[u]] | b[offset[u] + 1] << 8);
}

// A set of two records in front of record 3 holding the text.
std::unique_ptr<DirectoryImage> twoRecordSet(const std::string& text) {
    auto image = std::make_unique<DirectoryImage>();
    image->entry[0] = shortRecord("OTHER   TXT");
    image->entry[3] = shortRecord("TWENTY~1TXT");
    for (int k : {1, 2}) {
        auto* b = reinterpret_cast<uint8_t*>(&image->entry[k]);
        std::memset(b, 0xFF, 32);
        b[0] = k == 2 ? 0x01 : 0x42;
        b[11] = 0x0F;
        b[12] = 0;
        b[13] = disk::shortNameChecksum(image->entry[3]);
        b[26] = b[27] = 0;
    }
    directory::storeLongName(*image, 3, 1, text);
    image->entry[1].name[0] = 0x42;  // as written by a system: the farthest ends the name
    return image;
}

TEST(LongNameText, EditedShorterFillsTheNearestAndDropsTheFarther) {
    auto image = twoRecordSet("abcdefghijklmnopqrst");  // 20 characters
    EXPECT_EQ(directory::longNameText(*image, 3, 1), "abcdefghijklmnopqrst");
    directory::storeLongName(*image, 3, 1, "0123456789");
    const DirEntry& near = image->entry[2];
    for (int u = 0; u < 10; ++u) EXPECT_EQ(unit(near, u), '0' + u) << u;
    // The name ends with a 0x0000 unit where the record has room for one
    // (without it mtools and the Linux driver read the 0xFFFF fill as part
    // of the name), the fill after it.
    EXPECT_EQ(unit(near, 10), 0x0000);
    for (int u = 11; u < 13; ++u) EXPECT_EQ(unit(near, u), 0xFFFF) << u;
    EXPECT_EQ(near.name[0], 0x41);  // position 1 kept, the end bit set
    EXPECT_EQ(image->entry[1].name[0], 0xE5);
    EXPECT_EQ(image->entry[1].attributes, 0x0F);  // attribute and checksum stay
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&near)[13], disk::shortNameChecksum(image->entry[3]));
    EXPECT_EQ(image->entry[3].name[0], 'T');  // the short record is not touched
    // A text that fills the record exactly has no room for the end unit.
    image = twoRecordSet("abcdefghijklmnopqrst");
    directory::storeLongName(*image, 3, 1, "0123456789abc");
    for (int u = 0; u < 13; ++u) EXPECT_EQ(unit(image->entry[2], u), static_cast<uint8_t>("0123456789abc"[u])) << u;
    EXPECT_EQ(image->entry[2].name[0], 0x41);
    EXPECT_EQ(image->entry[1].name[0], 0xE5);
    EXPECT_EQ(directory::longNameText(*image, 3, 2), "0123456789abc");
}

TEST(LongNameText, HalfWidthKatakanaGoThroughTheirUnits) {
    // ｱ is 0xB1 in code page 932 and U+FF71 as a unit.
    auto image = twoRecordSet(std::string("\xB1\xDF" "a"));
    EXPECT_EQ(unit(image->entry[2], 0), 0xFF71);
    EXPECT_EQ(unit(image->entry[2], 1), 0xFF9F);
    EXPECT_EQ(unit(image->entry[2], 2), 'a');
    EXPECT_EQ(directory::longNameText(*image, 3, 1), "\xB1\xDF" "a");
}

TEST(LongNameText, ZeroUnitEndsAndFFFFEndsEachGroup) {
    auto image = twoRecordSet("abcdefghijklmnopqrstuvwxyz");  // 26: both records full
    EXPECT_EQ(image->entry[2].name[0], 0x01);
    auto* b = reinterpret_cast<uint8_t*>(&image->entry[2]);
    b[5] = 0xFF, b[6] = 0xFF;  // unit 3 ('c'): the rest of the first group is skipped
    EXPECT_EQ(directory::longNameText(*image, 3, 1), "abfghijklmnopqrstuvwxyz");
    b[16] = 0, b[17] = 0;  // unit 7 ('g'): the text ends there
    EXPECT_EQ(directory::longNameText(*image, 3, 1), "abf");
}

TEST(LongNameText, TheFixturesLongNames) {
    REQUIRE_IMAGE(path, "floppy144.img");
    auto img = fixtures::readFile(path);
    ASSERT_EQ(img.size(), 1474560u);
    auto root = std::make_unique<DirectoryImage>();
    std::memcpy(root->entry.data(), img.data() + 19 * 512, 224 * 32);
    int first = -1;
    ASSERT_TRUE(disk::findLongNameSet(*root, 5, first));
    EXPECT_EQ(directory::longNameText(*root, 5, first), "Long File Name Example.txt");
}

TEST(CopyPaths, SourceAndDestinationNames) {
    EXPECT_EQ(directory::recordFileName(shortRecord("README  TXT")), "README.TXT");
    EXPECT_EQ(directory::recordFileName(shortRecord("MAKEFILE   ")), "MAKEFILE");
    EXPECT_EQ(directory::recordFileName(shortRecord("\x05" "\x40" "ABC   TXT")), "\xE5" "\x40" "ABC.TXT");
    EXPECT_EQ(directory::directoryPart("\\DOC\\*.*"), "\\DOC\\");
    directory::DirectoryEditorState e;
    e.drive = 2;
    std::strcpy(e.currentPath, "\\DOC\\*.*");
    EXPECT_EQ(directory::recordPath(e, shortRecord("README  TXT")), "C:\\DOC\\README.TXT");
    EXPECT_EQ(directory::directoryPart("\\*.*"), "\\");
    const std::string hyo = SJS("表");  // 0x95 0x5C: its trail byte is no separator
    EXPECT_EQ(directory::directoryPart(("\\" + hyo + "\\*.*").c_str()), "\\" + hyo + "\\");
    struct Case {
        std::string answer, destination;
    };
    const Case cases[] = {
        {"A:", "A:\\README.TXT"},
        {"A:\\WORK\\", "A:\\WORK\\README.TXT"},
        {"A:\\WORK", "A:\\WORK\\README.TXT"},
        {"A:\\" + hyo, "A:\\" + hyo + "\\README.TXT"},
        {"out/", "out/README.TXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(directory::copyDestination(c.answer, "README.TXT"), c.destination) << c.answer;
}

TEST(SameDriveFile, EveryWayOfNamingTheSourceIsCaught) {
    const std::string root = "A:\\README.TXT", doc = "A:\\DOC\\INDEX.TXT";
    struct Case {
        std::string source, destination;
        bool same;
    };
    const Case cases[] = {
        {root, "A:\\README.TXT", true},
        {root, "a:\\readme.txt", true},
        {root, "A:README.TXT", true},
        {root, "A:.\\README.TXT", true},
        {root, "A:\\DOC\\..\\README.TXT", true},
        {doc, "A:\\doc\\.\\INDEX.TXT", true},
        {doc, "A:\\DOC\\SUB\\..\\INDEX.TXT", true},
        {root, "B:\\README.TXT", false},
        {root, "A:\\DOC\\README.TXT", false},
        {root, "README.TXT", false},   // a host path
        {root, "A:\\README.TX", false},
        {doc, "A:\\INDEX.TXT", false},
        {"A:\\\xE5\x40" "ABC.TXT", "A:\\\xE5\x40" "abc.txt", true},
    };
    for (const Case& c : cases) EXPECT_EQ(directory::sameDriveFile(c.source, c.destination), c.same) << c.destination;
}

TEST(CleanDirectory, DeletedRecordsGoAndTheRestMovesDown) {
    auto image = std::make_unique<DirectoryImage>();
    const char* names[] = {".          ", "..         ", "TWO     TXT", "\xE5HREE   TXT", "FOUR    TXT",
                           "\xE5IVE    TXT", "SIX     TXT", "SEVEN   TXT"};
    for (int i = 0; i < 8; ++i) image->entry[i] = shortRecord(names[i], i < 2 ? 0x10 : 0x20);
    image->entry[7].firstCluster = 77;
    EXPECT_EQ(directory::cleanDirectory(*image, 7), 5);
    const char* kept[] = {".          ", "..         ", "TWO     TXT", "FOUR    TXT", "SIX     TXT", "SEVEN   TXT"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(name11(image->entry[i].name), kept[i]) << i;
    EXPECT_EQ(image->entry[5].firstCluster, 77);
    for (int i = 6; i < 8; ++i) {
        const auto* b = reinterpret_cast<const uint8_t*>(&image->entry[i]);
        for (int k = 0; k < 32; ++k) EXPECT_EQ(b[k], 0) << i;
    }
    EXPECT_EQ(image->lastSlot, 5);
    // Nothing deleted: nothing moves; everything deleted: an empty directory.
    EXPECT_EQ(directory::cleanDirectory(*image, 5), 5);
    for (int i = 0; i <= 5; ++i) image->entry[i].name[0] = 0xE5;
    EXPECT_EQ(directory::cleanDirectory(*image, 5), -1);
    EXPECT_EQ(image->entry[0].name[0], 0);
}

TEST(CleanDirectory, DeletedLongNameRecordsGoLiveOnesStay) {
    auto image = std::make_unique<DirectoryImage>();
    image->entry[0] = shortRecord("A       TXT");
    image->entry[1] = shortRecord("\xE5" "AAAAAAAAAA", 0x0F);
    image->entry[2] = shortRecord("\x41" "BBBBBBBBBB", 0x0F);
    image->entry[3] = shortRecord("LONG~1  TXT");
    EXPECT_EQ(directory::cleanDirectory(*image, 3), 2);
    EXPECT_EQ(image->entry[1].name[0], 0x41);
    EXPECT_EQ(name11(image->entry[2].name), "LONG~1  TXT");
}

}  // namespace
