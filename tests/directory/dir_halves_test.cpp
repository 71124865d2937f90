// The directory and the FAT go to the disk together or not at all: with a
// FAT that was not read completely (a FAT sector unreadable in both copies),
// a Delete is written by no way of writing back; the FAT's failure is
// reported before the directory is touched.
#include <gtest/gtest.h>

#include <string>

#include "directory/dir_rig.h"
#include "screen/keys.h"

namespace {

using dirrig::Opened;
using dirrig::Rig;

TEST(WriteBothHalves, AnIncompleteFatStopsTheDirectoryWriteToo) {
    enum class Way { writeCommand, quit, enterDirectory, writeFirstQuestion };
    const struct {
        const char* what;
        Way way;
    } cases[] = {
        {"Write (F7)", Way::writeCommand},
        {"Quit, yes to the question", Way::quit},
        {"Enter on DOC, yes to the question", Way::enterDirectory},
        {"Copy's question before it copies", Way::writeFirstQuestion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        // FAT sector 1 of copy 1 (sector 2) and of copy 2 (sector 11).
        r.f.drives[static_cast<size_t>(r.session.drive)].badSectors = {2, 11};
        disk::readFat(r.session.drive, r.session.dp, r.session.fat);
        ASSERT_FALSE(r.session.fat.complete);
        Opened o(r);
        o.e.cursorSlot = 1;  // README.TXT, cluster 2
        r.chr('y');
        directory::deleteRecord(o.e);
        ASSERT_EQ(o.image.entry[1].name[0], 0xE5);
        const std::vector<uint8_t> before = r.image();
        r.chr('y');
        try {
            switch (c.way) {
            case Way::writeCommand: directory::writeCommand(o.e); break;
            case Way::quit: directory::writeBackLeavingEditor(o.e); break;
            case Way::enterDirectory:
                o.e.cursorSlot = 2;
                directory::enterDirectory(o.e);
                break;
            case Way::writeFirstQuestion: directory::askWriteBackFirst(o.e); break;
            }
        } catch (const plat::FakeKeysExhausted&) {
            // The report waits for a key.
        }
        EXPECT_EQ(r.at(24, 15, 22), SJS("ＦＡＴが書き込めません"));
        EXPECT_TRUE(r.image() == before) << "something was written";
        EXPECT_EQ(r.rootRecord(1)[0], 'R');
        EXPECT_TRUE(o.e.directoryChanged);
        EXPECT_TRUE(o.e.fatChanged);
    }
}

}  // namespace
