// Rename on Shift-JIS short names (sjisnames.img of mk-sjisnames.sh): an
// answer equal to the name shown leaves the record alone, a double-byte
// character is stored as its two bytes (0xE5 first as 0x05), and an answer
// that names nothing is refused with a report; the written volume stays
// clean for fsck.fat.
#include <gtest/gtest.h>

#include <string>

#include "directory/dir_ops_rig.h"

namespace {

using opsrig::Rig;
namespace key = opsrig::key;

std::string name11(const disk::DirEntry& r) { return std::string(reinterpret_cast<const char*>(r.name), 11); }

// Bytes typed one key each, as the line editor takes them (a double-byte
// character byte by byte).
void typeBytes(Rig& r, const std::string& bytes) {
    for (char c : bytes) r.chr(c);
}

const std::string kNihongo = SJS("日本語") + "  TXT";
const std::string kJinmashin = "\x05" + SJS("蕁麻疹").substr(1) + "  TXT";

TEST(RenameShiftJis, AnswersAndWhatTheyStore) {
    struct Case {
        const char* what;
        int slot;
        int deletes;        // Del presses at the start of the field
        std::string typed;  // then typed (insert mode, at the start)
        std::string stored; // the 11 bytes afterwards
        bool changed;
        bool refused;       // "ファイル名が不正です。" at (23, 14)
    };
    const Case cases[] = {
        {"Enter on 日本語.TXT", 0, 0, "", kNihongo, false, false},
        {"Enter on 蕁麻疹.TXT (0x05 first)", 1, 0, "", kJinmashin, false, false},
        {"Enter on PLAIN.TXT", 2, 0, "", "PLAIN   TXT", false, false},
        {"a character in front of 日本語", 0, 0, "x", "X" + SJS("日本語") + " TXT", true, false},
        {"日本語 replaced by 蕁", 0, 6, SJS("蕁"), "\x05" + SJS("蕁").substr(1) + "      TXT", true, false},
        {"everything deleted", 0, 12, "", kNihongo, false, true},
        {"only an extension", 2, 5, "", "PLAIN   TXT", false, true},
        {"a dot alone", 2, 12, ".", "PLAIN   TXT", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        REQUIRE_TEST_IMAGE(path, "sjisnames.img");
        Rig r(path);
        ASSERT_TRUE(r.opened);
        r.at(c.slot);
        const disk::DirEntry before = r.record(c.slot);
        for (int i = 0; i < c.deletes; ++i) r.key(key::del);
        typeBytes(r, c.typed);
        r.key(key::enter);
        if (c.refused) {
            EXPECT_FALSE(r.run(directory::renameRecord));  // the report waits for a key
            EXPECT_EQ(r.boxLine(14), SJS("ファイル名が不正です。") + std::string(8, ' '));
        } else {
            ASSERT_TRUE(r.run(directory::renameRecord));
        }
        EXPECT_EQ(name11(r.record(c.slot)), c.stored);
        EXPECT_EQ(r.e.directoryChanged, c.changed);
        EXPECT_EQ(r.record(c.slot).firstCluster, before.firstCluster);
    }
}

TEST(RenameShiftJis, WrittenNamesStayValid) {
    REQUIRE_TEST_IMAGE(path, "sjisnames.img");
    Rig r(path);
    ASSERT_TRUE(r.opened);
    for (int slot : {0, 1}) {
        r.at(slot);
        r.key(key::enter);
        ASSERT_TRUE(r.run(directory::renameRecord));
    }
    r.at(2);
    typeBytes(r, SJS("語"));
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::renameRecord));
    EXPECT_EQ(name11(r.record(2)), SJS("語") + "PLAIN TXT");
    r.e.directoryChanged = true;
    ASSERT_EQ(directory::writeChanges(r.e, "dir"), 1);
    fixtures::TempFile file("sjisnames-written.img");
    filetest::writeHostFile(file.path, r.disk());
    std::string out;
    EXPECT_EQ(filetest::fsck(file.path, &out), 0) << out;
    const std::vector<uint8_t>& d = r.disk();
    const size_t root = 19 * 512;
    EXPECT_EQ(std::string(d.begin() + root, d.begin() + root + 11), kNihongo);
    EXPECT_EQ(std::string(d.begin() + root + 32, d.begin() + root + 43), kJinmashin);
}

}  // namespace
