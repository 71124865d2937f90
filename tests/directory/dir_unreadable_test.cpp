// A directory with a block that cannot be read: its records are listed as
// blank lines marked <ERR> (not as a copy of the block read before), count
// in no class, are no target of any command, and the directory is never
// written back.
#include <gtest/gtest.h>

#include <string>

#include "directory/dir_rig.h"
#include "screen/keys.h"

namespace {

using dirrig::Opened;
using dirrig::Rig;

std::string infoCount(const Rig& r, int row) {
    std::string s = r.at(70, row, 8);
    return s.substr(s.find_first_not_of(' '));
}

TEST(UnreadableBlock, ItsRecordsAreMarkedAndCountedNowhere) {
    struct Case {
        const char* what;
        uint16_t cluster;
        const char* path;
        uint32_t badSector;
        int lastSlot;
        int firstLost, lost;  // the lost records
        const char* directories;
        const char* userFiles;
    };
    const Case cases[] = {
        // DOC's second cluster (10, sector 41): records 16-31 (F13 .. F19
        // and the zeros behind them) are unreadable.
        {"second cluster of DOC", 3, "\\DOC\\*.*", 33 + 8, 31, 16, 16, "3", "13"},
        // The root's second sector: behind the directory's end, nothing is
        // listed of it.
        {"the root's second sector", 0, "\\*.*", 20, 8, 0, 0, "1", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.f.drives[static_cast<size_t>(r.session.drive)].badSectors.insert(c.badSector);
        std::strcpy(r.position.path, c.path);
        r.position.cluster = c.cluster;
        Opened o(r);
        EXPECT_EQ(o.e.lastSlot, c.lastSlot);
        EXPECT_TRUE(o.image.unreadable);
        EXPECT_EQ(infoCount(r, 7), c.directories);
        EXPECT_EQ(infoCount(r, 9), c.userFiles);
        for (int i = 0; i <= o.e.lastSlot; ++i)
            EXPECT_EQ(o.image.isLost(i), i >= c.firstLost && i < c.firstLost + c.lost) << i;
        if (c.lost == 0) continue;
        // The lost records on the screen: blank lines, <ERR> in the size
        // column, in the normal colour.
        o.e.topSlot = c.firstLost;
        directory::drawEntryList(o.e);
        for (int k = 0; k < c.lost && k <= o.e.usable - 8; ++k) {
            EXPECT_EQ(r.at(2, 5 + k, 50), std::string(13, ' ') + "    <ERR>" + std::string(28, ' ')) << k;
            EXPECT_EQ(r.attr(2, 5 + k), screen::colNormal);
        }
        // No command acts on them.
        o.e.cursorSlot = c.firstLost;
        for (uint8_t code : {screen::keyF(1), screen::keyF(2), screen::keyF(3), screen::keyF(4), screen::keyShiftF(1),
                             screen::keyShiftF(6)})
            EXPECT_FALSE(directory::commandAccepted(o.e, code)) << int(code);
        // Write refuses the directory and writes nothing.
        const std::vector<uint8_t> before = r.image();
        r.chr('y');
        try {
            directory::writeCommand(o.e);
        } catch (const plat::FakeKeysExhausted&) {
        }
        EXPECT_EQ(r.at(24, 15, 28), SJS("ディレクトリが書き込めません"));
        EXPECT_TRUE(r.image() == before);
    }
}

}  // namespace
