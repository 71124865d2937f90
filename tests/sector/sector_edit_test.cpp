// Changing the page: hexadecimal and text entry, Ins and Del, and the
// write-back with its questions and failures.
#include <gtest/gtest.h>

#include "sector/sector_rig.h"

namespace {

using rig::Rig;
namespace key = rig::key;

// Byte i of sector s is the low byte of s + i, so sector 20 starts 14 15 16 and byte 3 is 0x17. A
// shift by one byte shows at once, because neighbouring bytes differ; the values repeat after 256
// bytes.
uint8_t original(uint32_t s, int i) { return static_cast<uint8_t>(s + static_cast<uint32_t>(i)); }

// Two runs: the first stops once the byte is typed, so the screen and the disk can be compared
// before any write; the second repeats the entry and adds F7. The second needs its own F1, as a
// run starts in VIEW.
TEST(SectorEdit, HexEntryChangesTheByteAndWritesIt) {
    Rig r;
    r.sector = 20;
    r.key(key::f(1));
    for (int i = 0; i < 3; ++i) r.key(key::right);
    r.key(key::enter);
    r.text("ab");  // typed over the offered digits; lower case is taken
    r.key(key::enter);
    r.run();
    EXPECT_EQ(r.at(15, 7, 2), "AB");
    EXPECT_EQ(r.sectorBytes(20)[3], original(20, 3));  // not written yet

    r.f.keys.clear();
    r.key(key::f(1));
    for (int i = 0; i < 3; ++i) r.key(key::right);
    r.key(key::enter);
    r.text("ab");
    r.key(key::enter);
    r.key(key::f(7));
    r.chr('y');
    r.run();
    EXPECT_EQ(r.sectorBytes(20)[3], 0xAB);
    // The next byte of the page and the same byte of the next sector keep their pattern, so the
    // write neither spilled over nor went to the wrong sector.
    EXPECT_EQ(r.sectorBytes(20)[4], original(20, 4));
    EXPECT_EQ(r.sectorBytes(21)[3], original(21, 3));
}

TEST(SectorEdit, HexEntryOffersTheByteAndCancels) {
    Rig r;
    r.sector = 20;
    r.key(key::f(1));
    r.key(key::enter);
    r.run();
    // The line editor at (23, 10): its field of 2 cells sits centred.
    EXPECT_EQ(r.at(24, 11, 30), SJS("データを変更します。１６進で入力して下さい。").substr(0, 30));
    // The field comes up filled with the byte under the cursor, 20 + 0 = 0x14.
    EXPECT_EQ(r.at(38, 13, 2), "14");

    r.f.keys.clear();
    r.key(key::f(1));
    r.key(key::enter);
    // Esc after a digit is already typed must discard it. F10 then leaves with no answer queued,
    // which works only if the page still counts as unchanged.
    r.text("7");
    r.key(key::esc);
    r.key(key::f(10));  // nothing changed: no question
    r.run();
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.f.drives[0].writes, 0);
}

TEST(SectorEdit, TextEntryMarksAndReplacesBytes) {
    Rig r;
    r.sector = 20;
    r.key(key::f(1));
    for (int i = 0; i < 14; ++i) r.key(key::right);
    r.key(key::enter, key::shift);
    r.run();
    // Cursor at column 14 of row 0: the rest of the row and the first 14
    // cells of the next are offered.
    EXPECT_EQ(r.attr(71, 7), 0xE1);
    EXPECT_EQ(r.attr(72, 7), 0xE1);
    EXPECT_EQ(r.attr(70, 7), 0x1F);
    EXPECT_EQ(r.attr(57, 8), 0xE1);
    EXPECT_EQ(r.attr(70, 8), 0xE1);
    EXPECT_EQ(r.attr(71, 8), 0x1F);
    EXPECT_EQ(r.at(16, 11, 30), SJS("反転部のデータを変更します。漢字も使用できます。").substr(0, 30));

    r.f.keys.clear();
    r.key(key::f(1));
    for (int i = 0; i < 14; ++i) r.key(key::right);
    r.key(key::enter, key::shift);
    // Five bytes in Shift-JIS, 2 + 2 + 1, which land on offsets 14 to 18. The text runs over the
    // row boundary at 16, and byte 19 is the first that must stay.
    r.text(SJS("日本X"));
    r.chr(0x0D);
    r.key(key::f(10));
    r.chr('y');
    r.run();
    const std::string typed = SJS("日本X");
    const uint8_t* s = r.sectorBytes(20);
    for (size_t i = 0; i < typed.size(); ++i) EXPECT_EQ(s[14 + i], static_cast<uint8_t>(typed[i])) << i;
    EXPECT_EQ(s[19], original(20, 19));  // no terminating zero
    EXPECT_EQ(s[13], original(20, 13));
}

// Alt+Enter (Esc then Enter: tmux turns Shift+Enter into Enter) opens the
// text entry too.
TEST(SectorEdit, AltEnterOpensTheTextEntry) {
    Rig r;
    r.sector = 20;
    r.key(key::f(1));
    for (int i = 0; i < 14; ++i) r.key(key::right);
    // This word has Enter's scan code 0x1C with a zero character byte, so it differs from the
    // plain Enter word 0x1C0D and has to be recognised separately.
    r.key(0x1C00, key::alt);
    r.text(SJS("日本X"));
    r.chr(0x0D);
    r.key(key::f(10));
    r.chr('y');
    r.run();
    const std::string typed = SJS("日本X");
    const uint8_t* s = r.sectorBytes(20);
    for (size_t i = 0; i < typed.size(); ++i) EXPECT_EQ(s[14 + i], static_cast<uint8_t>(typed[i])) << i;
}

TEST(SectorEdit, TextEntryLimits) {
    struct Case {
        const char* name;
        // Key presses, not a final position: more downs than the page has rows leave the cursor on
        // the last one.
        int downs, rights;  // cursor position
        std::string typed;
        size_t written;  // bytes taken
    } cases[] = {
        {"row start: 16 bytes", 0, 0, std::string(20, 'Q'), 16},
        {"mid-row: up to the same column of the next row", 0, 5, std::string(20, 'Q'), 16},
        {"the last page row: only its rest", 40, 12, std::string(20, 'Q'), 4},
        {"the last visible row: only its rest", 14, 10, std::string(20, 'Q'), 6},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sector = 20;
        r.key(key::f(1));
        for (int i = 0; i < c.downs; ++i) r.key(key::down);
        for (int i = 0; i < c.rights; ++i) r.key(key::right);
        r.key(key::enter, key::shift);
        // Twenty characters are sent against room for 16 at most, so every case also checks that
        // the surplus is dropped and does not run on into the page.
        r.text(c.typed);
        r.chr(0x0D);
        r.key(key::f(7));
        r.chr('y');
        r.run();
        // A 512-byte page has 32 rows of 16, so 40 downs end on row 31. With 12 rights the start
        // is 31 * 16 + 12 = 508, which leaves the 4 bytes of that case.
        int row = std::min(c.downs, 31);
        int start = row * 16 + c.rights;
        const uint8_t* s = r.sectorBytes(20);
        for (size_t i = 0; i < c.written; ++i) EXPECT_EQ(s[start + static_cast<int>(i)], 'Q') << c.name << i;
        // The case that ends exactly at 512 has no following byte to look at. In the others the
        // byte after the text, at 16, 21 or 240, has the pattern value 0x24, 0x29 or 0x04, none of
        // them 'Q', so one byte too many would be noticed.
        if (start + static_cast<int>(c.written) < 512) {
            EXPECT_EQ(s[start + static_cast<int>(c.written)], original(20, start + static_cast<int>(c.written)))
                << c.name;
        }
    }
}

// Ins puts a zero at the cursor and moves the rest up by one, losing the page's last byte; Del
// moves the rest down by one and puts a zero at offset 511. The page keeps its 512 bytes either
// way.
TEST(SectorEdit, InsAndDel) {
    struct Case {
        const char* name;
        int downs, rights;
        uint16_t key;
        // Equal to row * 16 + column after the row has stopped at 31: 3 * 16 + 5 = 53, and 31 * 16
        // + 15 = 511.
        int changedFrom;  // the first offset that changes
    } cases[] = {
        {"Ins at the first byte", 0, 0, key::ins, 0},
        {"Ins in the middle", 3, 5, key::ins, 53},
        {"Ins at the last byte", 40, 15, key::ins, 511},
        {"Del at the first byte", 0, 0, key::del, 0},
        {"Del in the middle", 3, 5, key::del, 53},
        {"Del at the last byte", 40, 15, key::del, 511},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sector = 20;
        r.key(key::f(1));
        for (int i = 0; i < c.downs; ++i) r.key(key::down);
        for (int i = 0; i < c.rights; ++i) r.key(key::right);
        r.key(c.key);
        r.key(key::f(7));
        r.chr('y');
        r.run();
        const uint8_t* s = r.sectorBytes(20);
        const int at = c.changedFrom;
        for (int i = 0; i < at; ++i) ASSERT_EQ(s[i], original(20, i)) << c.name << i;
        if (c.key == key::ins) {
            EXPECT_EQ(s[at], 0) << c.name;
            for (int i = at + 1; i < 512; ++i) ASSERT_EQ(s[i], original(20, i - 1)) << c.name << i;
        } else {
            for (int i = at; i < 511; ++i) ASSERT_EQ(s[i], original(20, i + 1)) << c.name << i;
            EXPECT_EQ(s[511], 0) << c.name;
        }
    }
}

// The question before a move, before leaving and on F7.
TEST(SectorEdit, WriteQuestions) {
    struct Case {
        const char* name;
        // The answers are queued behind the key that asks. Where Right is pressed twice there is a
        // single answer, because the first press stays within the page and only the second passes
        // its end.
        std::vector<uint16_t> keys;  // after the change (Ins at byte 0 of sector 20)
        long sector;                 // afterwards
        bool written;                // sector 20 on the disk holds the change
        bool finished;
    } cases[] = {
        {"F2 asks, yes writes and moves", {key::f(2), 'y'}, 21, true, false},
        {"F2 asks, Enter is yes", {key::f(2), 0x0D}, 21, true, false},
        {"F2 asks, no drops the change and moves", {key::f(2), 'n'}, 21, false, false},
        {"F3 asks too", {key::f(3), 'Y'}, 19, true, false},
        {"F4 asks before the number", {key::f(4), 'n', '3', key::enter}, 3, false, false},
        {"Right at the page's end asks", {key::right, key::right, 'y'}, 21, true, false},
        {"F10 asks, yes writes and leaves", {key::f(10), 'y'}, 20, true, true},
        {"Esc asks, Esc is no", {key::esc, 0x1B}, 20, false, true},
        {"F7 asks, yes writes", {key::f(7), 'y'}, 20, true, false},
        {"F7 asks, no keeps the change", {key::f(7), 'n', key::f(10), 'y'}, 20, true, true},
        {"other keys do not answer", {key::f(2), 'x', ' ', 'n'}, 21, false, false},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sector = 20;
        r.key(key::f(1));
        r.key(key::ins);
        r.key(key::f(1));  // back to VIEW: the arrows move sectors
        for (uint16_t k : c.keys) r.key(k);
        r.run();
        EXPECT_EQ(static_cast<long>(r.sector), c.sector) << c.name;
        // Ins makes byte 0 zero where the pattern has 0x14, so a zero on the disk means that the
        // changed page was written.
        EXPECT_EQ(r.sectorBytes(20)[0] == 0, c.written) << c.name;
        EXPECT_EQ(r.finished, c.finished) << c.name;
    }
}

// Each page write is one operation for the journal, labelled with its
// sector, whichever key asked for it.
TEST(SectorEdit, APageWriteIsOneOperationLabelledWithItsSector) {
    // The label gives the sector in hexadecimal, so sector 20 appears as 0x14. The operation must
    // hold exactly one write and be closed, also when the write is followed by a move or by
    // leaving.
    struct Case {
        const char* name;
        uint32_t sector;
        std::vector<uint16_t> keys;  // after the change
        const char* label;
    } cases[] = {
        {"F7", 20, {key::f(7), 'y'}, "sector editor: page write at sector 0x14"},
        {"a move", 0x21, {key::f(2), 'y'}, "sector editor: page write at sector 0x21"},
        {"leaving", 0x28, {key::f(10), 'y'}, "sector editor: page write at sector 0x28"},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sector = c.sector;
        r.key(key::f(1));
        r.key(key::ins);
        r.key(key::f(1));
        for (uint16_t k : c.keys) r.key(k);
        r.run();
        ASSERT_EQ(r.f.operations.size(), 1u) << c.name;
        EXPECT_EQ(r.f.operations[0].label, c.label) << c.name;
        EXPECT_EQ(r.f.operations[0].writes, 1) << c.name;
        EXPECT_TRUE(r.f.operations[0].ended) << c.name;
    }
}

TEST(SectorEdit, WriteWhenUnchangedAndInView) {
    Rig r;
    r.sector = 20;
    r.key(key::f(7));
    r.run();
    // F7 asks even though nothing was changed and the editor is in VIEW. This run ends with the
    // question open; the count of one write further down shows that an unanswered question writes
    // nothing.
    EXPECT_EQ(r.at(24, 11, 30), SJS("ディスクに書き込んでいいですか"));
    r.f.keys.clear();
    r.key(key::f(7));
    r.chr('y');
    r.key(key::f(10));  // the page is not changed: no question
    r.run();
    EXPECT_EQ(r.f.drives[0].writes, 1);
    EXPECT_TRUE(r.finished);
    // A move asks nothing about an unchanged page.
    Rig m;
    m.sector = 20;
    m.key(key::f(2));
    m.run();
    EXPECT_EQ(m.sector, 21u);
}

TEST(SectorEdit, FailingReadsAndWrites) {
    // A write that fails is reported and the page stays changed.
    {
        Rig r;
        r.f.drives[0].readOnly = true;
        r.sector = 20;
        r.key(key::f(1));
        r.key(key::ins);
        r.key(key::f(7));
        r.chr('y');
        r.run();
        EXPECT_EQ(r.at(24, 15, 24), SJS("ディスクに書き込めません"));
        Rig again;
        again.f.drives[0].readOnly = true;
        again.sector = 20;
        // The space dismisses the failure message, which would otherwise take the F10. The
        // question that follows is the one about changed contents, not F7's plain one, which shows
        // that the failed write left the page marked as changed.
        for (uint16_t k : {key::f(1), key::ins, key::f(7), uint16_t('y'), uint16_t(' '), key::f(10)}) again.key(k);
        again.run();  // still changed: asked again on leaving
        EXPECT_EQ(again.at(24, 11, 30), SJS("変更された内容をディスクに書き込んでいいですか").substr(0, 30));
    }
    // A failing write before a move is reported and the move goes on.
    {
        Rig r;
        r.f.drives[0].readOnly = true;
        r.sector = 20;
        r.key(key::f(1));
        r.key(key::ins);
        r.key(key::f(2));
        r.chr('y');
        r.chr(' ');
        r.run();
        EXPECT_EQ(r.sector, 21u);
        // 0x15 is byte 0 of sector 21: the page was replaced although sector 20 could not be
        // written, so the change is gone.
        EXPECT_EQ(r.at(6, 7, 2), "15");
    }
    // An unreadable sector: the move is refused, the page is the current
    // sector's with its changes.
    {
        Rig r;
        r.f.drives[0].badSectors = {21};
        r.sector = 20;
        r.key(key::f(1));
        r.key(key::ins);
        r.key(key::f(2));
        r.chr('n');
        r.run();
        EXPECT_EQ(r.at(24, 15, 24), SJS("ディスクを読み込めません"));
        r.f.keys.clear();
        // Answering no does not yet lose the change, since the move fails on reading sector 21.
        for (uint16_t k : {key::f(1), key::ins, key::f(2), uint16_t('n'), uint16_t(' ')}) r.key(k);
        r.run();
        EXPECT_EQ(r.sector, 20u);
        EXPECT_EQ(r.headerSector(), 20);
        // The inserted zero, then the old bytes 0 and 1. It also shows that this run began from
        // the disk's copy of sector 20: on the page left by the first run, a second Ins would give
        // 00 00 14.
        EXPECT_EQ(r.at(5, 7, 9), " 00 14 15");
    }
    // A sector past the end of the image when the editor opens.
    {
        Rig r;
        // The image now ends with sector 29, so opening on 35 fails. With no page to show, the key
        // that dismisses the message also ends the editor, and the caller's sector number stays as
        // it was.
        r.f.drives[0].data.resize(30 * 512);
        r.sector = 35;
        r.run();
        EXPECT_EQ(r.at(24, 15, 24), SJS("ディスクを読み込めません"));
        r.chr(' ');
        r.run();
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.sector, 35u);
    }
}

TEST(SectorEdit, AreaReports) {
    struct Case {
        uint32_t sector;
        std::string message;
    } cases[] = {
        {0, SJS("このｾｸﾀ は予約ｾｸﾀ です")},
        {1, SJS("このｾｸﾀ はＦＡＴ領域です")},
        {2, SJS("このｾｸﾀ はＦＡＴ領域です")},
        {3, SJS("このｾｸﾀ はルートディレクトリ領域です")},
        {4, SJS("このｾｸﾀ は何にも属しません")},  // cluster 2 is free
        {24, SJS("このｾｸﾀ はDIR          <dir>  に属します")},
        {15, SJS("このｾｸﾀ はFILE    .BIN (file) に属します")},
    };
    for (const auto& c : cases) {
        for (uint16_t k : {key::shiftF(7), key::shiftF(10)}) {
            // For the reserved, FAT, root directory and free sectors both keys must give the same
            // message. For sectors that have an owner Shift+F7 reports a size instead.
            if (c.sector >= 10 && k == key::shiftF(7)) continue;  // sizes are below
            Rig r;
            r.sector = c.sector;
            r.key(k, key::shift);
            r.run();
            // The report box breaks its message after 30 bytes; only the first line is compared
            // here.
            std::string line = c.message.substr(0, 30);
            EXPECT_EQ(r.at(24, 15, static_cast<int>(line.size())), line) << c.sector;
        }
    }
}

// The size counts along the file's chain, not by sector number. Sector 19 is the second sector of
// the second cluster, so 4 sectors or 2048 bytes; sector 14 has a lower number but comes fifth,
// 2560 bytes. In EDIT the byte under the cursor is included: 3 * 512 + 18 + 1 = 1555.
TEST(SectorEdit, SizeUpToTheSectorOrCursor) {
    struct Case {
        const char* name;
        uint32_t sector;
        std::vector<uint16_t> keys;
        const char* size;
    } cases[] = {
        // FILE.BIN: clusters 5 (10-11), 9 (18-19), 7 (14-15).
        {"first sector", 10, {}, "512"},
        {"second cluster, its second sector", 19, {}, "2048"},
        {"third cluster", 14, {}, "2560"},
        {"EDIT: up to the cursor", 19, {key::f(1), key::down, key::right, key::right}, "1555"},
    };
    for (const auto& c : cases) {
        Rig r;
        r.sector = c.sector;
        for (uint16_t k : c.keys) r.key(k);
        r.key(key::shiftF(7), key::shift);
        r.run();
        std::string message = SJS("このセクタ（カーソル位置）までのサイズは") + c.size + SJS(" です。");
        std::string line = message.substr(30, 30);
        EXPECT_EQ(r.at(24, 16, static_cast<int>(line.size())), line) << c.name;
    }
}

}  // namespace
