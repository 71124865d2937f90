// Opening, the cursor bar, scrolling and paging, entering directories and
// Backspace, the write-back questions and the Write command.
#include <fstream>
#include <memory>
#include <string>

#include "dir_rig.h"
#include "support/fixtures.h"
#include "screen/keys.h"

namespace {

using dirrig::Opened;
using dirrig::Rig;
namespace key = dirrig::key;

int lastListRow() { return screen::usableRows - 3; }

TEST(DirMoves, EnterAndBackspaceComeBackToTheRecordJustLeft) {
    Rig rig;
    rig.key(key::down);
    rig.key(key::down);
    rig.key(key::enter);  // DOC
    rig.run();
    EXPECT_EQ(rig.at(9, 2, 8), "\\DOC\\*.*");
    EXPECT_EQ(rig.at(2, 5, 12), ".           ");
    EXPECT_EQ(rig.cursorRow(), 6) << "the cursor on the \"..\" record";
    EXPECT_EQ(rig.at(77, 7, 1), "3") << "three directories";
    EXPECT_EQ(rig.at(76, 9, 2), "20") << "twenty files";

    auto o = std::make_unique<Opened>(rig);
    directory::DirectoryEditorState& e = o->e;
    rig.f.onEmpty = idlekeys::endWhenIdle;
    e.cursorSlot = 2;
    directory::dispatch(e, screen::keyEnter);  // DOC
    EXPECT_EQ(e.dirCluster, 3);
    e.cursorSlot = 2;
    directory::dispatch(e, screen::keyEnter);  // SUB
    EXPECT_EQ(rig.at(9, 2, 12), "\\DOC\\SUB\\*.*");
    EXPECT_EQ(rig.at(2, 7, 12), "NOTE    .TXT");
    EXPECT_EQ(e.cursorSlot, 1);
    directory::dispatch(e, screen::keyBackspace);
    EXPECT_EQ(rig.at(9, 2, 40), "\\DOC\\*.*" + std::string(32, ' '));
    EXPECT_EQ(e.dirCluster, 3);
    EXPECT_EQ(e.cursorSlot, 2) << "on SUB";
    e.cursorSlot = 6;  // anywhere in the directory
    directory::dispatch(e, screen::keyBackspace);
    EXPECT_EQ(rig.at(9, 2, 5), "\\*.* ");
    EXPECT_EQ(e.dirCluster, 0);
    EXPECT_EQ(e.cursorSlot, 2) << "on DOC";
    // In the root Backspace does nothing.
    directory::dispatch(e, screen::keyBackspace);
    EXPECT_EQ(e.dirCluster, 0);
    EXPECT_EQ(e.cursorSlot, 2);
    EXPECT_EQ(rig.at(2, 6, 6), "README");
}

TEST(DirMoves, EnterOnOtherRecordsDoesNothing) {
    Rig rig;
    rig.key(key::down);
    rig.key(key::enter);  // README
    rig.run();
    EXPECT_EQ(rig.at(9, 2, 5), "\\*.* ");
    EXPECT_EQ(rig.cursorRow(), 6);
    // The "." record of a subdirectory.
    rig.position.cluster = 3;
    std::strcpy(rig.position.path, "\\DOC\\*.*");
    rig.key(key::enter);
    rig.run();
    EXPECT_EQ(rig.at(9, 2, 8), "\\DOC\\*.*");
    EXPECT_EQ(rig.cursorRow(), 5);
}

// The parent holds the directory just left as its last record, beyond the
// first window: the window is moved so that it shows in its middle.
TEST(DirMoves, BackToALastRecordBeyondTheWindow) {
    Rig rig(25, 80, false);
    auto img = rig.standardVolume();
    for (int i = 9; i < 40; ++i) {
        char n[12];
        std::snprintf(n, sizeof n, "G%02d     TXT", i);
        testvol::putRecord(img, testvol::rootSlot(rig.g, i), n, 0x20, 0);
    }
    testvol::putRecord(img, testvol::rootSlot(rig.g, 40), "LAST       ", 0x10, 11);
    rig.mount(img);
    rig.position.cluster = 11;
    std::strcpy(rig.position.path, "\\LAST\\*.*");
    // SUB's ".." names cluster 3 (DOC); the rig's SUB is entered as LAST here,
    // so point its ".." at the root.
    std::memset(rig.image().data() + testvol::clusterSlot(rig.g, 11, 1) + 26, 0, 2);
    rig.key(key::bs);
    rig.run();
    const int h = screen::usableRows;
    const int top = 40 - (h - 8) / 2;
    EXPECT_EQ(rig.cursorRow(), 40 - top + 5);
    EXPECT_EQ(rig.at(2, 40 - top + 5, 4), "LAST");
    EXPECT_EQ(rig.at(2, 5, 3), "G" + std::to_string(top));
}

TEST(DirMoves, ScrollingOneLineAndPaging) {
    Rig rig;
    rig.position.cluster = 3;
    std::strcpy(rig.position.path, "\\DOC\\*.*");
    const int window = screen::usableRows - 7;  // list lines
    for (int i = 0; i < window; ++i) rig.key(key::down);
    rig.run();
    // One line scrolled: record 1 on the first row, the cursor on the last.
    EXPECT_EQ(rig.at(2, 5, 2), "..");
    EXPECT_EQ(rig.cursorRow(), lastListRow());
    char expected[16];
    std::snprintf(expected, sizeof expected, "F%02d", window - 3);
    EXPECT_EQ(rig.at(2, lastListRow(), 3), expected);

    auto o = std::make_unique<Opened>(rig);
    directory::DirectoryEditorState& e = o->e;
    for (int i = 0; i < window; ++i) directory::dispatch(e, screen::keyDown);
    for (int i = 0; i < window - 1; ++i) directory::dispatch(e, screen::keyUp);
    EXPECT_EQ(e.topSlot, 1);
    directory::dispatch(e, screen::keyUp);
    EXPECT_EQ(e.topSlot, 0) << "up past the window's top scrolls back";
    EXPECT_EQ(rig.at(2, 5, 2), ". ");
    EXPECT_EQ(rig.at(2, 6, 2), "..");
    directory::dispatch(e, screen::keyUp);
    EXPECT_EQ(e.cursorSlot, 0);

    // PgDn moves both by a window; the cursor stops at the last record.
    e.cursorSlot = 1;
    directory::dispatch(e, screen::keyPgDn);
    EXPECT_EQ(e.topSlot, window);
    EXPECT_EQ(e.cursorSlot, 1 + window);
    EXPECT_EQ(rig.at(2, 5, 3), expected);
    e.cursorSlot = 10;
    e.topSlot = 3;
    directory::dispatch(e, screen::keyPgDn);
    EXPECT_EQ(e.cursorSlot, e.lastSlot) << "lowered to the last record";
    const int top = e.topSlot;
    directory::dispatch(e, screen::keyPgDn);
    EXPECT_EQ(e.topSlot, top) << "the rest fits: nothing happens";
    directory::dispatch(e, screen::keyPgUp);
    EXPECT_EQ(e.topSlot, top - window);
    e.cursorSlot = 4;
    directory::dispatch(e, screen::keyPgUp);
    EXPECT_EQ(e.topSlot, 0) << "near the top both go to record 0";
    EXPECT_EQ(e.cursorSlot, 0);
    directory::dispatch(e, screen::keyShiftDown);
    EXPECT_EQ(e.topSlot, window) << "Shift+Down pages";
    directory::dispatch(e, screen::keyShiftUp);
    EXPECT_EQ(e.topSlot, 0);

    // PgDn on a list that fits does nothing.
    Rig fits;
    fits.key(key::down);
    fits.key(key::pgDn);
    fits.run();
    EXPECT_EQ(fits.cursorRow(), 6);
}

TEST(DirMoves, OpeningFallsBackToTheRootAndPlacesTheCursorOnTheLink) {
    Rig rig;
    rig.position.cluster = 12;  // NOTE.TXT's data, not a directory
    std::strcpy(rig.position.path, "\\NOWHERE\\*.*");
    rig.run();
    EXPECT_EQ(rig.at(9, 2, 12), "\\*.*        ");
    EXPECT_EQ(rig.at(2, 5, 7), "TESTVOL");

    const struct {
        uint16_t link;
        int row;
    } cases[] = {{4, 5}, {6, 5}, {999, 5}, {0, 5}};
    for (const auto& c : cases) {
        Rig r;
        r.position.link = c.link;
        r.run();
        EXPECT_EQ(r.cursorRow(), c.row) << c.link;
        if (c.link == 4) {
            EXPECT_EQ(r.at(2, 5, 8), "LONGNA~1") << "the window starts at the record";
        } else if (c.link == 6) {
            EXPECT_EQ(r.at(3, 5, 2), "BC");
        } else {
            EXPECT_EQ(r.at(2, 5, 7), "TESTVOL") << "no match: record 0";
        }
    }
}

// ---- Write-back ---------------------------------------------------------

struct Change {
    Rig rig;
    std::unique_ptr<Opened> o;
    std::vector<uint8_t> before;
    Change(bool readOnly = false) {
        o = std::make_unique<Opened>(rig);
        before = rig.image();
        rig.f.drives[0].readOnly = readOnly;
        // README.TXT renamed in memory and its cluster freed in the FAT.
        o->image.entry[1].name[0] = 'X';
        o->e.directoryChanged = true;
        rig.session.fat.entry[2] = 0;
        o->e.fatChanged = true;
        o->e.cursorSlot = 2;  // on DOC
        rig.f.onEmpty = idlekeys::endWhenIdle;
    }
    bool diskChanged() { return rig.image() != before; }
};

TEST(DirWriteBack, LeavingADirectory) {
    {
        Change c;
        c.rig.chr('y');
        EXPECT_TRUE(directory::dispatch(c.o->e, screen::keyEnter));
        EXPECT_EQ(c.o->e.dirCluster, 3) << "entered";
        EXPECT_EQ(c.rig.rootRecord(1)[0], 'X');
        EXPECT_FALSE(c.o->e.directoryChanged);
        EXPECT_FALSE(c.o->e.fatChanged);
        EXPECT_EQ(disk::fatDiffersFromDisk(c.rig.session), 0) << "the FAT written";
    }
    {
        Change c;
        c.rig.chr('n');
        directory::dispatch(c.o->e, screen::keyEnter);
        EXPECT_EQ(c.o->e.dirCluster, 3);
        EXPECT_FALSE(c.diskChanged()) << "no leaves the disk as it was";
        EXPECT_EQ(c.rig.session.fat.entry[2], 0xFFF) << "the FAT read again";
        EXPECT_FALSE(c.o->e.directoryChanged);
        EXPECT_FALSE(c.o->e.fatChanged);
    }
    {
        // A failed directory write: reported, nothing else written, the
        // editor stays with both flags and the image.
        Change c(true);
        c.rig.chr('y');
        c.rig.chr(' ');
        directory::dispatch(c.o->e, screen::keyEnter);
        EXPECT_TRUE(c.rig.f.keys.empty()) << "the report was shown";
        EXPECT_EQ(c.o->e.dirCluster, 0);
        EXPECT_EQ(c.o->e.cursorSlot, 2);
        EXPECT_TRUE(c.o->e.directoryChanged);
        EXPECT_TRUE(c.o->e.fatChanged);
        EXPECT_EQ(c.o->image.entry[1].name[0], 'X');
        EXPECT_FALSE(c.diskChanged());
    }
    {
        // The root's sector cannot be written: the FAT is not written either.
        Change c;
        c.rig.f.drives[0].badSectors.insert(19);
        c.rig.chr('y');
        c.rig.chr(' ');
        directory::dispatch(c.o->e, screen::keyEnter);
        EXPECT_FALSE(c.diskChanged()) << "no FAT behind a failed directory write";
        EXPECT_TRUE(c.o->e.fatChanged);
    }
}

TEST(DirWriteBack, LeavingTheEditorAsksWhenEitherFlagIsSet) {
    {
        Change c;
        c.o->e.directoryChanged = false;  // a Write whose FAT half failed
        c.rig.chr('n');
        EXPECT_FALSE(directory::dispatch(c.o->e, screen::keyF(10)));
        EXPECT_TRUE(c.rig.f.keys.empty()) << "asked";
        EXPECT_EQ(c.rig.session.fat.entry[2], 0xFFF);
        EXPECT_FALSE(c.o->e.fatChanged);
    }
    {
        Change c(true);
        c.rig.chr('y');
        c.rig.chr(' ');
        EXPECT_TRUE(directory::dispatch(c.o->e, screen::keyEsc)) << "a failed write keeps the editor open";
        EXPECT_TRUE(c.o->e.directoryChanged);
        EXPECT_TRUE(c.o->e.fatChanged);
        c.rig.f.drives[0].readOnly = false;
        c.rig.chr('y');
        EXPECT_FALSE(directory::dispatch(c.o->e, screen::keyF(10)));
        EXPECT_EQ(c.rig.rootRecord(1)[0], 'X');
        EXPECT_EQ(disk::fatDiffersFromDisk(c.rig.session), 0);
    }
    {
        Change c;
        c.o->e.directoryChanged = c.o->e.fatChanged = false;
        EXPECT_FALSE(directory::dispatch(c.o->e, screen::keyF(10))) << "nothing asked";
    }
}

TEST(DirWriteBack, WriteCommand) {
    {
        Change c;
        c.rig.chr('y');
        directory::dispatch(c.o->e, screen::keyF(7));
        EXPECT_EQ(c.rig.rootRecord(1)[0], 'X');
        EXPECT_EQ(disk::fatDiffersFromDisk(c.rig.session), 0);
        EXPECT_FALSE(c.o->e.directoryChanged || c.o->e.fatChanged);
    }
    {
        Change c(true);
        c.rig.chr('y');
        c.rig.chr(' ');
        directory::dispatch(c.o->e, screen::keyF(7));
        EXPECT_TRUE(c.rig.f.keys.empty());
        EXPECT_FALSE(c.diskChanged());
        EXPECT_TRUE(c.o->e.directoryChanged && c.o->e.fatChanged);
    }
    {
        // The FAT half fails: the directory is on the disk, only fatChanged
        // stays.
        Change c;
        c.rig.f.drives[0].badSectors.insert(1);
        c.rig.chr('y');
        c.rig.chr(' ');
        directory::dispatch(c.o->e, screen::keyF(7));
        EXPECT_EQ(c.rig.rootRecord(1)[0], 'X');
        EXPECT_FALSE(c.o->e.directoryChanged);
        EXPECT_TRUE(c.o->e.fatChanged);
    }
    {
        Change c;
        c.rig.chr('n');
        directory::dispatch(c.o->e, screen::keyF(7));
        EXPECT_FALSE(c.diskChanged());
        EXPECT_TRUE(c.o->e.directoryChanged);
    }
}

TEST(DirWriteBack, QuestionBeforeAnOperation) {
    {
        Change c;
        c.o->e.directoryChanged = c.o->e.fatChanged = false;
        disk::readFat(0, c.rig.session.dp, c.rig.session.fat);
        EXPECT_EQ(directory::askWriteBackFirst(c.o->e), 1) << "nothing unwritten: no question";
        EXPECT_FALSE(directory::unwrittenChanges(c.o->e));
        // The FAT editor's changes, declined there, live on in the table.
        c.rig.session.fat.entry[700] = 0xFFF;
        EXPECT_TRUE(directory::unwrittenChanges(c.o->e));
        c.rig.chr('n');
        EXPECT_EQ(directory::askWriteBackFirst(c.o->e), 0);
        c.rig.chr('y');
        EXPECT_EQ(directory::askWriteBackFirst(c.o->e), 1);
        EXPECT_EQ(disk::fatDiffersFromDisk(c.rig.session), 0) << "written";
    }
    {
        Change c(true);
        c.rig.chr('y');
        c.rig.chr(' ');
        EXPECT_EQ(directory::askWriteBackFirst(c.o->e), -1);
        EXPECT_TRUE(c.o->e.directoryChanged && c.o->e.fatChanged);
    }
}

// A directory that could not be read completely is never written over:
// Write reports it, the image on the disk stays.
TEST(DirWriteBack, UnreadableDirectoryIsNotWritten) {
    Rig rig;
    rig.f.drives[0].badSectors.insert(rig.g.firstDataSector() + 10 - 2);  // DOC's second cluster
    rig.position.cluster = 3;
    std::strcpy(rig.position.path, "\\DOC\\*.*");
    const std::vector<uint8_t> before = rig.image();
    auto o = std::make_unique<Opened>(rig);
    rig.f.onEmpty = idlekeys::endWhenIdle;
    o->e.directoryChanged = true;
    rig.chr('y');
    rig.chr(' ');
    directory::dispatch(o->e, screen::keyF(7));
    EXPECT_TRUE(rig.f.keys.empty()) << "the failure reported";
    EXPECT_TRUE(o->e.directoryChanged);
    EXPECT_EQ(rig.image(), before);
}

}  // namespace

namespace {

// The 2048-byte-sector FAT16 fixture: its subdirectory entered and written
// back after a change in memory; mdir sees the change and fsck.fat finds
// the volume clean.
TEST(DirFixtures, WriteBackOn2048ByteSectors) {
    REQUIRE_IMAGE(path, "fat16-big-sector.img");
    Rig rig(25, 80, false);
    std::vector<uint8_t> img = fixtures::readFile(path);
    ASSERT_FALSE(img.empty());
    rig.mount(img);
    ASSERT_EQ(rig.session.dp.bytesPerSector, 2048);
    auto o = std::make_unique<Opened>(rig);
    rig.f.onEmpty = idlekeys::endWhenIdle;
    directory::DirectoryEditorState& e = o->e;
    e.cursorSlot = 3;  // DIR
    directory::dispatch(e, screen::keyEnter);
    ASSERT_EQ(e.dirCluster, 13);
    EXPECT_EQ(rig.at(2, 7, 12), "NESTED  .TXT");
    std::memcpy(o->image.entry[2].name, "NESTER  ", 8);
    e.directoryChanged = true;
    rig.chr('y');
    directory::dispatch(e, screen::keyBackspace);  // the question, then the root
    EXPECT_EQ(e.dirCluster, 0);
    EXPECT_EQ(e.cursorSlot, 3) << "back on DIR";
    EXPECT_FALSE(e.directoryChanged);

    fixtures::TempFile out("dir-2048.img");
    {
        std::ofstream f(out.path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(rig.image().data()), static_cast<std::streamsize>(rig.image().size()));
    }
    std::string listing;
    if (fixtures::run("command -v mdir >/dev/null && command -v fsck.fat >/dev/null") != 0) {
        if (fixtures::inCi()) FAIL() << "mtools or dosfstools missing in CI";
        GTEST_SKIP() << "mtools or dosfstools not installed";
    }
    ASSERT_EQ(fixtures::run("mdir -i '" + out.path + "' ::DIR", &listing), 0);
    EXPECT_NE(listing.find("NESTER"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("NESTED"), std::string::npos) << listing;
    EXPECT_EQ(fixtures::run("fsck.fat -n '" + out.path + "' >/dev/null 2>&1"), 0);
}

// A directory whose name ends in the trail byte 0x5C (表 is 0x95 0x5C): the
// path keeps the name whole, and the way back cuts at the real separator.
TEST(DirFixtures, TrailByte5CInADirectoryName) {
    REQUIRE_IMAGE(path, "sjis-5c.img");
    Rig rig(25, 80, false);
    rig.mount(fixtures::readFile(path));
    auto o = std::make_unique<Opened>(rig);
    rig.f.onEmpty = idlekeys::endWhenIdle;
    directory::DirectoryEditorState& e = o->e;
    e.cursorSlot = 4;
    directory::dispatch(e, screen::keyEnter);
    EXPECT_STREQ(e.currentPath, SJ("\\表\\*.*"));
    EXPECT_EQ(e.dirCluster, 5);
    EXPECT_EQ(rig.at(2, 7, 8), "FILE    ");
    directory::dispatch(e, screen::keyBackspace);
    EXPECT_STREQ(e.currentPath, "\\*.*");
    EXPECT_EQ(e.dirCluster, 0);
    EXPECT_EQ(e.cursorSlot, 4);
}

}  // namespace
