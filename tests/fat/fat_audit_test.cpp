// Audit (Ctrl+F7) on the fake machine: the findings' lines in the right
// panel, the chosen line, paging, Enter to a finding's cluster, Esc, and the
// 1 and 2 keys that take a FAT copy's value for a differing entry.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/volume_check.h"
#include "fat_ops_rig.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace {

using opsrig::Ops;
namespace key = opsrig::key;

// The small volume with DIR's clusters (12, 13) emptied but for "." and
// "..": FILE.BIN 5 -> 9 -> 7 (3000 bytes) is then the only file.
void emptyDir(Ops& r) {
    // The sectors run from the first of cluster 12 up to, but not including, the first of 14, so
    // DIR has nothing left that the check could follow further.
    for (uint32_t s = Ops::sectorOf(12); s < Ops::sectorOf(14); ++s)
        std::fill(r.sectorBytes(s), r.sectorBytes(s) + 512, 0);
    // A directory's "." must name the directory itself, here 12 in the low byte at offset 26, and
    // ".." its parent. The byte for ".." stays 0 from the fill, which stands for the root
    // directory.
    uint8_t* d = r.sectorBytes(Ops::sectorOf(12));
    std::memcpy(d, ".          ", 11);
    d[11] = 0x10;
    d[26] = 12;
    std::memcpy(d + 32, "..         ", 11);
    d[32 + 11] = 0x10;
}

// Entry n of FAT copy `copy` on the fake disk (12-bit, sector 1 + copy).
uint16_t diskEntry(Ops& r, int copy, uint32_t n) {
    // Reads the fake disk and not r.fat.entry, so a test sees what was really written. Two entries
    // share three bytes: entry 9 starts at byte 9 + 4 = 13 and, being odd, takes the upper 12 bits
    // of the word there. One sector is enough for n up to 340, whose second byte is 511.
    const uint8_t* b = r.sectorBytes(1 + static_cast<uint32_t>(copy));
    const uint32_t off = n + n / 2;
    const uint16_t w = static_cast<uint16_t>(b[off] | b[off + 1] << 8);
    return (n & 1) ? static_cast<uint16_t>(w >> 4) : static_cast<uint16_t>(w & 0xFFF);
}
// Changes one copy and leaves r.fat.entry alone, which is how the tests make the copies differ.
// Call it after tableOnDisk, which puts the table into both copies.
void setDiskEntry(Ops& r, int copy, uint32_t n, uint16_t v) {
    uint8_t* b = r.sectorBytes(1 + static_cast<uint32_t>(copy));
    const uint32_t off = n + n / 2;
    if (n & 1) {
        // The byte shared with the neighbouring entry keeps that entry's nibble. For n = 9 and v =
        // 0x123, byte 13 gets 3 as its high nibble and byte 14 becomes 0x12.
        b[off] = static_cast<uint8_t>((b[off] & 0x0F) | (v & 0x0F) << 4);
        b[off + 1] = static_cast<uint8_t>(v >> 4);
    } else {
        b[off] = static_cast<uint8_t>(v);
        b[off + 1] = static_cast<uint8_t>((b[off + 1] & 0xF0) | (v >> 8 & 0x0F));
    }
}

std::string line(Ops& r, int row) { return r.at(55, row, 23); }

// One changed entry can give several lines. With 9 pointing at free cluster 14, FILE.BIN has only
// 5 and 9, two clusters for its 3000 bytes, and 7, still marked as an end, is reached by no file.
// With 13 pointing at 9, DIR runs into FILE.BIN's chain, hence the cross-link.
TEST(FatAudit, EachFindingHasItsLine) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> entries;  // table and both copies
        std::vector<std::string> lines;                      // rows 4, 5, ...
    } cases[] = {
        {"nothing wrong", {}, {opsrig::sj("異常はありません。")}},
        {"lost chain", {{15, 16}, {16, 0xFFF}}, {"000F lost  len 2"}},
        {"loop", {{7, 9}}, {"0009 loops back"}},
        {"into free", {{9, 14}}, {"000E free in a chain", "0005 size/chain 2 cl", "0007 lost  len 1"}},
        {"too far", {{9, 0x0FF0}}, {"0009 link FF0 too far", "0005 size/chain 2 cl", "0007 lost  len 1"}},
        {"cross-link", {{13, 9}}, {"0009 cross-linked"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ops r;
        emptyDir(r);
        for (auto [k, v] : c.entries) r.fat.entry[k] = v;
        // Both copies get the changed table, so that they agree and no line about differing copies
        // joins the expected ones.
        r.tableOnDisk();
        r.key(key::ctrlF(7), key::ctrl);
        r.runFat(0);
        const bool none = c.entries.empty();
        for (size_t i = 0; i < c.lines.size(); ++i) {
            std::string want = c.lines[i];
            want.resize(23, ' ');
            EXPECT_EQ(line(r, 4 + static_cast<int>(i)), want) << i;
            // The first finding is the chosen one.
            EXPECT_EQ(r.attr(55, 4 + static_cast<int>(i)), i == 0 && !none ? screen::colCursor : screen::colNormal)
                << i;
        }
        EXPECT_EQ(line(r, 4 + static_cast<int>(c.lines.size())), std::string(23, ' '));
        // The list changed nothing.
        EXPECT_EQ(r.f.drives[0].writes, 0);
        EXPECT_FALSE(r.st.fatEdited);
    }
}

TEST(FatAudit, ADirectorysDotRecords) {
    for (int which : {1, 2}) {
        SCOPED_TRACE(which);
        Ops r;
        emptyDir(r);
        // The byte is at offset 26 for "." and 58 for "..". Cluster 7 belongs to FILE.BIN, yet row
        // 5 must stay blank: the wrong record is the one finding, with no cross-link beside it.
        r.sectorBytes(Ops::sectorOf(12))[(which - 1) * 32 + 26] = 7;  // names cluster 7
        r.tableOnDisk();
        r.key(key::ctrlF(7), key::ctrl);
        r.runFat(0);
        std::string want = which == 1 ? "000C bad '.' record" : "000C bad '..' record";
        want.resize(23, ' ');
        EXPECT_EQ(line(r, 4), want);
        EXPECT_EQ(line(r, 5), std::string(23, ' '));
    }
}

TEST(FatAudit, EnterTakesTheCursorToTheFindingsClusterAndEscCloses) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        uint16_t cursor;
        const char* mode;
    } cases[] = {
        {"Enter on the first", {key::enter}, 15, "EDIT"},
        {"Enter on the second", {key::down, key::enter}, 19, "EDIT"},
        {"Down past the end stays", {key::down, key::down, key::down, key::enter}, 19, "EDIT"},
        {"Esc", {key::down, key::esc}, 0, "VIEW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ops r;
        emptyDir(r);
        // Two lost chains give two lines, 15 with 16 and then 19 alone. Enter goes to the chosen
        // chain's first cluster in edit mode; Esc leaves the cursor and view mode as they were.
        r.fat.entry[15] = 16;
        r.fat.entry[16] = 0xFFF;
        r.fat.entry[19] = 0xFFF;
        r.tableOnDisk();
        r.key(key::ctrlF(7), key::ctrl);
        for (uint16_t k : c.keys) r.key(k);
        r.runFat(0);
        EXPECT_EQ(r.cursor(), c.cursor);
        EXPECT_EQ(r.at(48, 4, 4), c.mode);
        // The whole screen is back: the information panel.
        EXPECT_EQ(r.at(56, 4, 14), opsrig::sj("ＦＡＴタイプ  "));
        EXPECT_FALSE(r.st.quit);
    }
}

TEST(FatAudit, TheChosenLineFollowsUpAndDown) {
    Ops r;
    emptyDir(r);
    r.fat.entry[15] = 16;
    r.fat.entry[16] = 0xFFF;
    r.fat.entry[19] = 0xFFF;
    r.tableOnDisk();
    r.key(key::ctrlF(7), key::ctrl);
    // With two findings the choice goes 1, 2, 2, 1, 2. Had the second Down counted on past the
    // end, Up would only undo that and the last Down would leave the second line.
    r.key(key::down);
    r.key(key::down);
    r.key(key::up);
    r.key(key::down);
    r.runFat(0);
    EXPECT_EQ(line(r, 4).substr(0, 16), "000F lost  len 2");
    EXPECT_EQ(line(r, 5).substr(0, 16), "0013 lost  len 1");
    EXPECT_EQ(r.attr(55, 4), screen::colNormal);
    EXPECT_EQ(r.attr(55, 5), screen::colCursor);
    EXPECT_EQ(r.attr(77, 5), screen::colCursor);
}

TEST(FatAudit, PagesLikeTheSurfaceReport) {
    // Copy 2 differs in entries 1 to 21: 21 lines and the summary, over
    // pages of H - 6 lines (rows 4 to H - 3).
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        int firstEntry;  // on row 4; -1: the summary
        int chosenRow;
    } cases[] = {
        {"first page", {}, 1, 4},
        {"PgDn", {key::pgDn}, 19, 4},
        {"Down past the page", {}, 19, 4},
        {"PgDn and PgUp", {key::pgDn, key::pgUp}, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ops r;
        emptyDir(r);
        r.tableOnDisk();
        for (uint16_t n = 1; n <= 21; ++n) setDiskEntry(r, 1, n, 0x123);
        r.key(key::ctrlF(7), key::ctrl);
        for (uint16_t k : c.keys) r.key(k);
        if (std::string(c.what) == "Down past the page")
            for (int i = 0; i < 18; ++i) r.key(key::down);
        r.runFat(0);
        const int lines = r.st.H - 6;
        // The rows below are worked out for 18 lines a page: entries 1 to 18 fill rows 4 to 21,
        // and the second page has entries 19 to 21 on rows 4 to 6, the summary on row 7 and a
        // blank row 8.
        ASSERT_EQ(lines, 18);
        char want[24];
        std::snprintf(want, sizeof want, "%04X 1:", c.firstEntry);
        EXPECT_EQ(line(r, 4).substr(0, 7), want);
        EXPECT_EQ(r.attr(55, c.chosenRow), screen::colCursor);
        if (c.firstEntry == 1) {
            EXPECT_EQ(line(r, 3 + lines).substr(0, 16), "0012 1:000 2:123");
        } else {
            EXPECT_EQ(line(r, 6).substr(0, 16), "0015 1:000 2:123");
            EXPECT_EQ(line(r, 7).substr(0, 22), "FAT  21 entries differ");
            EXPECT_EQ(line(r, 8), std::string(23, ' '));
        }
    }
}

TEST(FatAudit, OneOrTwoAsksAtTheQuestionPlace) {
    for (char copy : {'1', '2'}) {
        Ops r;
        emptyDir(r);
        r.tableOnDisk();
        setDiskEntry(r, 1, 9, 0xFFF);
        r.key(key::ctrlF(7), key::ctrl);
        r.chr(static_cast<uint8_t>(copy));
        r.runFat(0);
        EXPECT_EQ(r.boxText(23, 10, 24),
                  opsrig::sj(copy == '2' ? "ＦＡＴ２の値を使いますか" : "ＦＡＴ１の値を使いますか"));
    }
}

TEST(FatAudit, OneOrTwoTakesThatCopysValue) {
    struct Case {
        const char* what;
        int downs;  // to the line
        char copy;
        char answer;
        uint16_t want9, want17;
    } cases[] = {
        {"copy 2 for entry 9", 0, '2', 'y', 0xFFF, 0},
        {"copy 2 for entry 17 only", 1, '2', 'y', 7, 0xFFF},
        {"answered no", 0, '2', 'n', 7, 0},
        {"copy 2 for every entry", 2, '2', 'y', 0xFFF, 0xFFF},
        {"copy 1 for every entry", 2, '1', 'y', 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ops r;
        emptyDir(r);
        r.tableOnDisk();
        setDiskEntry(r, 1, 9, 0xFFF);
        setDiskEntry(r, 1, 17, 0xFFF);
        r.key(key::ctrlF(7), key::ctrl);
        // No Down leaves entry 9 chosen, one chooses entry 17 and two the summary, where the digit
        // takes that copy's value for both entries at once.
        for (int i = 0; i < c.downs; ++i) r.key(key::down);
        r.chr(static_cast<uint8_t>(c.copy));
        r.chr(static_cast<uint8_t>(c.answer));
        r.runFat(0);
        EXPECT_EQ(r.fat.entry[9], c.want9);
        EXPECT_EQ(r.fat.entry[17], c.want17);
        // Copy 1 agrees with the table in memory, so taking its values, 7 and 0, changes nothing
        // and must not set the edited flag; neither may a question answered no.
        EXPECT_EQ(r.st.fatEdited, c.want9 != 7 || c.want17 != 0);
        // The list stays, the grid shows the new value; nothing is written.
        EXPECT_EQ(line(r, 4).substr(0, 16), "0009 1:007 2:FFF");
        EXPECT_EQ(r.f.drives[0].writes, 0);
    }
    // Write then makes the copies one again.
    Ops r;
    emptyDir(r);
    r.tableOnDisk();
    setDiskEntry(r, 1, 9, 0xFFF);
    setDiskEntry(r, 1, 17, 0xFFF);
    r.key(key::ctrlF(7), key::ctrl);
    r.key(key::down);
    r.key(key::down);
    r.chr('2');
    r.chr('y');
    r.key(key::esc);
    r.key(key::f(7));
    r.chr('y');
    r.runFat(0);
    EXPECT_EQ(diskEntry(r, 0, 9), 0xFFF);
    EXPECT_EQ(diskEntry(r, 1, 9), 0xFFF);
    EXPECT_EQ(diskEntry(r, 0, 17), 0xFFF);
    EXPECT_EQ(diskEntry(r, 1, 17), 0xFFF);
    EXPECT_EQ(disk::compareFatCopies(0, r.session.dp), 0);
    EXPECT_FALSE(r.st.fatEdited);
}

TEST(FatAudit, OneOrTwoOnAnyOtherLineBeeps) {
    Ops r;
    emptyDir(r);
    r.fat.entry[15] = 16;
    r.fat.entry[16] = 0xFFF;
    r.tableOnDisk();
    r.key(key::ctrlF(7), key::ctrl);
    // The chosen line is the lost chain at 15, which offers no copy's value to take, so the digit
    // beeps and the table keeps its link.
    r.chr('2');
    r.runFat(0);
    EXPECT_EQ(r.beeps(), 1);
    EXPECT_EQ(r.fat.entry[15], 16);
    EXPECT_FALSE(r.st.fatEdited);
}

}  // namespace
