// Copy and paste of pages and ranges, clearing, and the export and import of
// sectors through files.
#include <gtest/gtest.h>

#include "sector/sector_rig.h"

namespace {

using rig::Rig;
namespace key = rig::key;

uint8_t original(uint32_t s, int i) { return static_cast<uint8_t>(s + static_cast<uint32_t>(i)); }

void keys(Rig& r, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) r.key(w, w == key::shiftF(8) || w == key::shiftF(9) ? key::shift : 0);
}

TEST(SectorCopy, PageCopyAndPaste) {
    Rig r;
    r.sector = 20;
    // F8 on 20, to 21, F9, write.
    keys(r, {key::f(8), key::f(2), key::f(9), key::f(7), 'y'});
    r.run();
    EXPECT_EQ(r.sector, 21u);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(r.sectorBytes(21)[i], original(20, i)) << i;
    EXPECT_EQ(r.at(6, 7, 2), "14");

    // The copy buffer outlives the call, but F9 needs an F8 in this call.
    Rig again;
    again.sector = 22;
    keys(again, {key::f(8)});
    again.run();
    keys(again, {key::f(9)});
    again.run();
    EXPECT_EQ(again.at(24, 15, 20), SJS("現在バッファは空です"));
}

struct RangeCase {
    const char* name;
    int startOffset, endOffset;  // the range marked (cursor moves to each)
    int pasteAt;
    int copied;  // bytes pasted, -1: nothing copied (the range was refused)
};

void moveTo(Rig& r, int from, int to) {
    // From offset from to offset to with Right and Left in EDIT.
    for (int i = from; i < to; ++i) r.key(key::right);
    for (int i = from; i > to; --i) r.key(key::left);
}

TEST(SectorCopy, RangeCopyAndPaste) {
    const RangeCase cases[] = {
        {"a few bytes", 0x10, 0x13, 0x40, 4},
        {"one byte", 0x22, 0x22, 0x30, 1},
        {"the page's last row pasted near its end", 0x1F0, 0x1FF, 0x1F8, 8},
        {"a range of a whole page", 0, 0x1FF, 0, 512},
        {"cursor before the start: nothing", 0x30, 0x2F, 0x40, -1},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sector = 20;
        r.key(key::f(1));
        moveTo(r, 0, c.startOffset);
        r.key(key::shiftF(8), key::shift);
        moveTo(r, c.startOffset, c.endOffset);
        r.key(key::enter);
        if (c.copied < 0) {
            r.run();
            EXPECT_EQ(r.at(48, 4, 4), "COPY") << c.name;  // still marking
            EXPECT_EQ(r.attr(6 + 3 * 0, 10), 0xB1) << c.name;  // the start mark on row 3
            continue;
        }
        moveTo(r, c.endOffset, c.pasteAt);
        r.key(key::shiftF(9), key::shift);
        r.key(key::f(7));
        r.chr('y');
        r.run();
        const uint8_t* s = r.sectorBytes(20);
        int n = c.copied < 0 ? 0 : c.copied;
        for (int i = 0; i < 512; ++i) {
            uint8_t want = i >= c.pasteAt && i < c.pasteAt + n ? original(20, c.startOffset + i - c.pasteAt) : original(20, i);
            ASSERT_EQ(s[i], want) << c.name << " at " << i;
        }
        EXPECT_EQ(r.at(48, 4, 4), "EDIT") << c.name;
    }
}

TEST(SectorCopy, TheTwoCopyKindsExcludeEachOther) {
    Rig r;
    r.sector = 20;
    // A page copy, then a range: F9 now finds the buffer empty.
    keys(r, {key::f(8), key::f(1), key::shiftF(8), key::right, key::enter, key::f(9)});
    r.run();
    EXPECT_EQ(r.at(24, 15, 20), SJS("現在バッファは空です"));
    // A range, then a page copy: Shift+F9 pastes nothing.
    Rig p;
    p.sector = 20;
    keys(p, {key::f(1), key::shiftF(8), key::right, key::enter, key::f(8), key::f(2)});
    for (int i = 0; i < 5; ++i) p.key(key::right);
    keys(p, {key::shiftF(9), key::f(10)});
    p.run();
    EXPECT_TRUE(p.finished);  // nothing changed: no question
}

TEST(SectorCopy, Clear) {
    struct Case {
        uint16_t answer;
        bool cleared;
    } cases[] = {{'y', true}, {0x0D, true}, {'n', false}, {0x1B, false}};
    for (const auto& c : cases) {
        Rig r;
        r.sector = 20;
        r.key(key::ctrlF(10), key::ctrl);
        r.key(c.answer);
        r.key(key::f(7));
        r.chr('y');
        r.run();
        const uint8_t* s = r.sectorBytes(20);
        EXPECT_EQ(s[0] == 0 && s[255] == 0 && s[511] == 0, c.cleared) << c.answer;
        EXPECT_EQ(s[100] == original(20, 100), !c.cleared) << c.answer;
    }
}

// ---- Export and import ---------------------------------------------------

std::vector<uint8_t> sectorsOf(Rig& r, uint32_t first, uint32_t last) {
    return {r.sectorBytes(first), r.sectorBytes(last) + 512};
}

TEST(SectorFiles, ExportAppendsRawSectors) {
    Rig r;
    uint8_t transfer[513];
    EXPECT_EQ(sector::exportSectors("out.bin", r.drive, 512, 10, 12, transfer), 0);
    EXPECT_EQ(sector::exportSectors("out.bin", r.drive, 512, 10, 12, transfer), 0);
    std::vector<uint8_t> twice = sectorsOf(r, 10, 12);
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_EQ(r.f.files["out.bin"].data, twice);
    // The transfer buffer holds the last sector.
    EXPECT_EQ(transfer[0], original(12, 0));

    // First above last: nothing written, and no failure.
    EXPECT_EQ(sector::exportSectors("none.bin", r.drive, 512, 12, 10, transfer), 0);
    EXPECT_TRUE(r.f.files["none.bin"].data.empty());

    // An unreadable sector ends the export; what came before stays.
    r.f.drives[0].badSectors = {13};
    EXPECT_EQ(sector::exportSectors("part.bin", r.drive, 512, 11, 14, transfer), -1);
    EXPECT_EQ(r.f.files["part.bin"].data, sectorsOf(r, 11, 12));
    // A file that cannot be opened.
    EXPECT_EQ(sector::exportSectors("Q:\\NO\\SUCH.BIN", r.drive, 512, 11, 11, transfer), -1);
}

TEST(SectorFiles, ImportWritesWholeSectorsOnly) {
    struct Case {
        const char* name;
        size_t size;
        int written;  // sectors written from 20 on
        int result;
    } cases[] = {
        {"1300 bytes: two sectors", 1300, 2, 0},
        {"exactly two sectors", 1024, 2, 0},
        {"shorter than a sector", 100, 0, 0},
        {"empty", 0, 0, 0},
    };
    for (const auto& c : cases) {
        Rig r;
        std::vector<uint8_t> data(c.size);
        for (size_t i = 0; i < c.size; ++i) data[i] = static_cast<uint8_t>(0xA0 ^ i);
        r.f.files["in.bin"].data = data;
        uint8_t transfer[513];
        EXPECT_EQ(sector::importSectors("in.bin", r.drive, 512, 20, transfer), c.result) << c.name;
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < 512; ++i) {
                uint8_t want = s < c.written ? data[static_cast<size_t>(s * 512 + i)] : original(20 + s, i);
                ASSERT_EQ(r.sectorBytes(20 + s)[i], want) << c.name << " sector " << 20 + s << " byte " << i;
            }
    }
    Rig r;
    uint8_t transfer[513];
    EXPECT_EQ(sector::importSectors("missing.bin", r.drive, 512, 20, transfer), -1);
    // Past the volume's last sector nothing is written.
    r.f.files["big.bin"].data.assign(3 * 512, 0x5A);
    EXPECT_EQ(sector::importSectors("big.bin", r.drive, 512, 42, transfer, 43), -1);
    EXPECT_EQ(r.sectorBytes(43)[0], 0x5A);
    EXPECT_EQ(r.f.drives[0].writes, 2);
    // A write that fails: the sectors before stay written.
    r.f.drives[0].badSectors = {31};
    EXPECT_EQ(sector::importSectors("big.bin", r.drive, 512, 30, transfer), -1);
    EXPECT_EQ(r.sectorBytes(30)[0], 0x5A);
    EXPECT_EQ(r.sectorBytes(32)[0], original(32, 0));
}

TEST(SectorFiles, ExportAndImportFromTheEditor) {
    Rig r;
    r.sector = 20;
    r.key(key::ctrlF(1), key::ctrl);
    r.text("one.bin");
    r.key(key::enter);
    r.run();
    EXPECT_EQ(r.f.files["one.bin"].data, sectorsOf(r, 20, 20));
    EXPECT_STREQ(sector::globals.exportFileName, "one.bin");

    // The range: first and last in hexadecimal, the name offered again.
    r.key(key::ctrlF(2), key::ctrl);
    r.text("a");
    r.chr(0x0D);
    r.text("c");
    r.chr(0x0D);
    r.run();
    EXPECT_EQ(r.at(24, 11, 30), SJS("指定されたｾｸﾀ を書き出すﾌｧｲﾙ名を指定して下さい").substr(0, 30));
    EXPECT_EQ(r.at(27, 13, 7), "one.bin");
    r.f.keys.clear();
    r.key(key::ctrlF(2), key::ctrl);
    r.text("a");
    r.chr(0x0D);
    r.text("c");
    r.chr(0x0D);
    for (int i = 0; i < 7; ++i) r.key(key::del);
    r.text("range.bin");
    r.key(key::enter);
    r.run();
    EXPECT_EQ(r.f.files["range.bin"].data, sectorsOf(r, 10, 12));

    // Import over 30 and 31 from the page's sector on.
    r.f.files["two.bin"].data.assign(1024 + 10, 0x77);
    r.sector = 30;
    r.key(key::ctrlF(3), key::ctrl);
    for (int i = 0; i < 9; ++i) r.key(key::del);
    r.text("two.bin");
    r.key(key::enter);
    r.run();
    EXPECT_EQ(r.sectorBytes(30)[0], 0x77);
    EXPECT_EQ(r.sectorBytes(31)[511], 0x77);
    EXPECT_EQ(r.sectorBytes(32)[0], original(32, 0));
    EXPECT_EQ(r.at(6, 7, 2), "77");  // the page read again
    // The transfer went through the copy buffer, which a page paste uses.
    EXPECT_EQ(r.session.work.secondSectorBuffer[0], 0x77);
}

TEST(SectorFiles, EditorReportsFailures) {
    struct Case {
        const char* name;
        uint16_t command;
        std::string message;
    } cases[] = {
        {"export", key::ctrlF(1), SJS("ｾｸﾀ の書き出しに失敗しました")},
        {"import", key::ctrlF(3), SJS("ｾｸﾀ への書き込みに失敗しました")},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sector = 20;
        r.key(c.command, key::ctrl);
        r.text("Q:\\NOWHERE.BIN");
        r.key(key::enter);
        r.run();
        EXPECT_EQ(r.at(24, 11, static_cast<int>(c.message.size())), c.message) << c.name;
    }
    // Cancelling the name does nothing.
    Rig r;
    r.sector = 20;
    r.key(key::ctrlF(1), key::ctrl);
    r.text("x.bin");
    r.key(key::esc);
    r.run();
    EXPECT_TRUE(r.f.files.empty());
    EXPECT_STREQ(sector::globals.exportFileName, "");
    // The name box takes 24 bytes at most.
    r.key(key::ctrlF(1), key::ctrl);
    r.text(std::string(30, 'n'));
    r.key(key::enter);
    r.run();
    EXPECT_EQ(std::string(sector::globals.exportFileName), std::string(24, 'n'));
}

}  // namespace
