// The key loop: letters, the key bar following Shift, the command table
// with its refusals per record class, the Fat hand-off through the main
// menu's alternation, leaving.
#include <memory>
#include <string>

#include "dir_rig.h"
#include "platform/loader_area.h"
#include "screen/keys.h"
#include "shell/main_menu.h"
#include "shell/shell_support.h"

namespace {

using dirrig::Opened;
using dirrig::record;
using dirrig::Rig;
namespace key = dirrig::key;
using screen::keyF;
using screen::keyShiftF;

TEST(DirKeys, LettersTurnIntoTheirFunctionKeys) {
    const struct {
        uint8_t ch;
        bool shift;
        uint8_t code;
    } cases[] = {
        {'r', false, keyF(1)},       {'d', false, keyF(2)},       {'C', false, keyF(3)},
        {'a', false, keyF(4)},       {'t', false, keyF(5)},       {'f', false, keyF(6)},
        {'w', false, keyF(7)},       {'l', false, keyF(8)},       {'p', false, keyF(9)},
        {'q', false, keyF(10)},      {'u', false, 0},             {'R', true, 0},
        {'U', true, keyShiftF(1)},   {'w', true, keyShiftF(2)},   {'N', true, keyShiftF(3)},
        {'A', true, keyShiftF(4)},   {'S', true, keyShiftF(5)},   {'E', true, keyShiftF(6)},
        {'T', true, keyShiftF(7)},   {'I', true, keyShiftF(8)},   {' ', true, 0},
        {' ', false, 0},             {'z', false, 0},             {0, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::letterCommand(directory::directoryKeys, c.ch, c.shift ? key::shift : 0), c.code) << c.ch << " shift " << c.shift;
}

// The key bar shows the Shift labels while a Shift key is held, and the
// plain ones again when it is let go.
TEST(DirKeys, KeyBarFollowsShift) {
    Rig rig;
    static std::string shown;
    static long polls;
    polls = 0;
    rig.f.heldShift = key::shift;
    rig.f.useHeadShift = false;
    rig.f.onEmpty = [](plat::FakePlatform& f) {
        if (++polls == 50) {
            shown = f.textAt(2, screen::usableRows - 1, 5);
            f.heldShift = 0;
        }
        if (polls == 100) {
            shown += "|" + f.textAt(2, screen::usableRows - 1, 5) + "|" + f.textAt(20, screen::usableRows - 1, 5);
            throw plat::FakeKeysExhausted{};
        }
        return false;
    };
    rig.run();
    EXPECT_EQ(shown, "Undel|Renam|Attr ");
    const int y = screen::usableRows - 1;
    EXPECT_EQ(rig.attr(2, y), screen::colKeyLetter) << "R of Rename highlighted";
    EXPECT_EQ(rig.attr(3, y), screen::colKeyLabel);
}

// Command verdicts per record class. The editor state is opened on the
// standard volume's root; each case puts one record under the cursor.
TEST(DirCommandTable, RefusalsPerRecordClass) {
    enum Expect { runs, ignored, deletedNote, chooseDeleted };
    const disk::DirEntry file = record("FILE    TXT", 0x20, 2, 10);
    const disk::DirEntry deleted = record("\xE5" "ILE    TXT", 0x20, 2, 10);
    const disk::DirEntry dir = record("DIR        ", 0x10, 3);
    const disk::DirEntry deletedDir = record("\xE5" "IR        ", 0x10, 3);
    const disk::DirEntry label = record("LABEL      ", 0x08);
    const disk::DirEntry labelArchive = record("LABEL      ", 0x28);
    const disk::DirEntry lfn = dirrig::longName(0x41, 0, dirrig::units("x"));
    const disk::DirEntry deletedLfn = dirrig::longName(0xE5, 0, dirrig::units("x"));
    struct Case {
        const char* what;
        uint8_t code;
        const disk::DirEntry* r;
        Expect expect;
    };
    const Case cases[] = {
        {"Rename file", keyF(1), &file, runs},          {"Rename lfn", keyF(1), &lfn, runs},
        {"Rename label", keyF(1), &label, runs},        {"Rename dir", keyF(1), &dir, runs},
        {"Rename deleted", keyF(1), &deleted, runs},
        {"Delete file", keyF(2), &file, runs},          {"Delete lfn", keyF(2), &lfn, runs},
        {"Delete label", keyF(2), &label, ignored},     {"Delete label+A", keyF(2), &labelArchive, runs},
        {"Delete dir", keyF(2), &dir, ignored},         {"Delete deleted", keyF(2), &deleted, deletedNote},
        {"Delete deleted lfn", keyF(2), &deletedLfn, deletedNote},
        {"Copy file", keyF(3), &file, runs},            {"Copy lfn", keyF(3), &lfn, ignored},
        {"Copy label", keyF(3), &label, ignored},       {"Copy dir", keyF(3), &dir, ignored},
        // A deleted file or directory is rescued: copied out from its clusters.
        {"Copy deleted", keyF(3), &deleted, runs},      {"Copy deleted dir", keyF(3), &deletedDir, runs},
        {"Copy deleted lfn", keyF(3), &deletedLfn, ignored},
        {"Pager file", keyF(9), &file, runs},           {"Pager dir", keyF(9), &dir, ignored},
        {"Pager deleted", keyF(9), &deleted, runs},     {"Pager deleted dir", keyF(9), &deletedDir, ignored},
        {"Wipe file", keyShiftF(2), &file, runs},       {"Wipe label", keyShiftF(2), &label, ignored},
        {"Wipe deleted", keyShiftF(2), &deleted, deletedNote},
        {"Size file", keyShiftF(5), &file, runs},       {"Size dir", keyShiftF(5), &dir, ignored},
        {"Size deleted", keyShiftF(5), &deleted, deletedNote},
        {"Attr file", keyF(4), &file, runs},            {"Attr lfn", keyF(4), &lfn, ignored},
        {"Attr label", keyF(4), &label, runs},          {"Attr dir", keyF(4), &dir, runs},
        {"Attr deleted", keyF(4), &deleted, deletedNote},
        {"Time dir", keyF(5), &dir, runs},              {"Time deleted", keyF(5), &deleted, deletedNote},
        {"cTime label", keyShiftF(7), &label, runs},    {"atIme lfn", keyShiftF(8), &lfn, ignored},
        {"turn dir", keyShiftF(4), &dir, runs},         {"turn deleted", keyShiftF(4), &deleted, deletedNote},
        {"Fat file", keyF(6), &file, runs},             {"Fat lfn", keyF(6), &lfn, ignored},
        {"Fat label", keyF(6), &label, ignored},        {"Fat dir", keyF(6), &dir, runs},
        {"Fat deleted", keyF(6), &deleted, runs},       {"Fat deleted dir", keyF(6), &deletedDir, runs},
        {"Entry file", keyShiftF(6), &file, runs},      {"Entry label", keyShiftF(6), &label, ignored},
        {"Entry dir", keyShiftF(6), &dir, runs},        {"Entry deleted", keyShiftF(6), &deleted, deletedNote},
        {"Undel deleted", keyShiftF(1), &deleted, runs}, {"Undel live", keyShiftF(1), &file, chooseDeleted},
        {"Undel lfn", keyShiftF(1), &deletedLfn, ignored}, {"Undel label", keyShiftF(1), &label, ignored},
        {"Undel deleted dir", keyShiftF(1), &deletedDir, ignored},
        {"cLean", keyF(8), &deleted, runs},             {"loName", keyShiftF(3), &file, runs},
        {"Write", keyF(7), &lfn, runs},                 {"Quit", keyF(10), &lfn, runs},
        {"viewer", keyF(11), &lfn, runs},               {"help", keyF(12), &lfn, runs},
    };
    Rig rig;
    auto o = std::make_unique<Opened>(rig);
    rig.f.onEmpty = idlekeys::endWhenIdle;
    for (const Case& c : cases) {
        o->image.entry[3] = *c.r;
        o->e.cursorSlot = 3;
        rig.f.keys.clear();
        rig.chr(' ');  // dismisses a report, if one comes
        const bool accepted = directory::commandAccepted(o->e, c.code);
        const bool boxShown = rig.f.keys.empty();
        EXPECT_EQ(accepted, c.expect == runs) << c.what;
        EXPECT_EQ(boxShown, c.expect == deletedNote || c.expect == chooseDeleted) << c.what;
    }

    // The empty list ignores every record command; Write, Quit and the
    // viewers still run.
    o->e.lastSlot = -1;
    o->e.cursorSlot = 0;
    for (uint8_t code : {keyF(1), keyF(2), keyF(3), keyF(6), keyF(8), keyShiftF(1), keyShiftF(3), keyShiftF(6)}) {
        rig.f.keys.clear();
        rig.chr(' ');
        EXPECT_FALSE(directory::commandAccepted(o->e, code)) << int(code);
        EXPECT_FALSE(rig.f.keys.empty()) << int(code);
    }
    for (uint8_t code : {keyF(7), keyF(10), keyF(11), keyF(12)}) EXPECT_TRUE(directory::commandAccepted(o->e, code));
    // loName looks at the position only.
    o->e.lastSlot = 8;
    o->e.cursorSlot = 0;
    EXPECT_FALSE(directory::commandAccepted(o->e, keyShiftF(3)));
    o->e.cursorSlot = 1;
    EXPECT_TRUE(directory::commandAccepted(o->e, keyShiftF(3)));
}

// A typed 'R' is Shift+R (the terminal reports no modifiers, or Shift was
// held), which is in neither table: nothing happens; 'u' without Shift
// neither.
TEST(DirCommandTable, UnknownLettersDoNothing) {
    Rig rig;
    rig.key(key::down);
    rig.chr('R', key::shift);
    rig.chr('u');
    rig.chr('x');
    rig.run();
    EXPECT_EQ(rig.beeps(), 0);
    EXPECT_EQ(rig.cursorRow(), 6);
}

TEST(DirFat, HandsTheFirstClusterOver) {
    {
        Rig rig;
        rig.key(key::down);
        rig.key(key::f(6));  // README.TXT, cluster 2
        rig.run();
        EXPECT_TRUE(rig.finished);
        EXPECT_EQ(rig.position.link, 2);
        EXPECT_EQ(rig.position.cluster, 0);
    }
    {
        Rig rig;
        rig.key(key::down);
        rig.key(key::down);
        rig.chr('f');  // DOC, cluster 3
        rig.run();
        EXPECT_TRUE(rig.finished);
        EXPECT_EQ(rig.position.link, 3);
    }
    {
        // A first cluster outside 2 .. highestCluster is refused.
        Rig rig(25, 80, false);
        auto img = rig.standardVolume();
        testvol::putRecord(img, testvol::rootSlot(rig.g, 1), "EMPTY   TXT", 0x20, 0);
        testvol::putRecord(img, testvol::rootSlot(rig.g, 7), "HIGH    TXT", 0x20, 2849);
        rig.mount(img);
        rig.key(key::down);
        rig.key(key::f(6));
        rig.chr(' ');
        for (int i = 0; i < 6; ++i) rig.key(key::down);
        rig.key(key::f(6));
        rig.chr(' ');
        rig.key(key::f(10));
        rig.run();
        EXPECT_TRUE(rig.finished);
        EXPECT_EQ(rig.position.link, 0);
        EXPECT_TRUE(rig.f.keys.empty()) << "both reports shown";
    }
    {
        // Leaving for the FAT editor asks the write-back question; a failed
        // write keeps the editor open and no link is handed over.
        Rig rig;
        rig.f.drives[0].readOnly = true;
        auto o = std::make_unique<Opened>(rig);
        rig.f.onEmpty = idlekeys::endWhenIdle;
        o->e.cursorSlot = 1;
        o->e.directoryChanged = true;
        rig.chr('y');
        rig.chr(' ');
        EXPECT_TRUE(directory::dispatch(o->e, keyF(6)));
        EXPECT_TRUE(rig.f.keys.empty());
    }
}

// The main menu alternates the directory editor and the FAT editor while
// the directory editor hands a cluster over; the directory editor comes
// back on the record it left. (The FAT editor itself is another screen's:
// here it returns at once, whatever it is.)
TEST(DirFat, MenuAlternationComesBackToTheSameRecord) {
    Rig rig(25, 80, false);
    rig.f.drives.clear();
    rig.f.addDrive(rig.standardVolume());
    rig.chr('3');  // the directory editor
    for (int i = 0; i < 6; ++i) rig.key(key::down);
    rig.key(key::f(6));  // LONGNA~1.TXT, cluster 4
    // When the keys run out: on the directory editor's screen the test looks
    // at it; on another screen (the FAT editor) it quits that one first.
    static int quits;
    static bool backInDirectory, fatEditorInEditMode;
    quits = 0;
    backInDirectory = fatEditorInEditMode = false;
    rig.f.onEmpty = [](plat::FakePlatform& f) {
        if (f.textAt(24, 3, 12) == " DIRECTORY  ") {
            backInDirectory = true;
            throw plat::FakeKeysExhausted{};
        }
        if (f.textAt(24, 3, 10) == "  M A I N " || quits > 3) throw plat::FakeKeysExhausted{};
        // The FAT editor, opened on a cluster, is in its edit mode.
        if (f.textAt(25, 3, 9) == "FAT VI/ED" && f.textAt(41, 4, 11) == "mode : EDIT") fatEditorInEditMode = true;
        ++quits;
        f.pushKey(key::f(10));
        return true;
    };
    auto outcome = shelltest::runTorv({"TORV.EXE", "A:"});
    EXPECT_TRUE(outcome.waiting);
    EXPECT_TRUE(fatEditorInEditMode) << "F6 opened the FAT editor on the record's cluster";
    EXPECT_EQ(quits, 1) << "one Quit left the FAT editor";
    EXPECT_TRUE(backInDirectory);
    EXPECT_EQ(shell::menu.directory.link, 4) << "the directory editor was reopened with the link";
    // The reopened editor shows the record on the first row under the bar.
    EXPECT_EQ(rig.at(2, 5, 8), "LONGNA~1");
    EXPECT_EQ(rig.cursorRow(), 5);
}

// A restart through the loader with the resume flag reopens the directory
// editor in the saved directory, the cursor on the record of the saved
// cluster.
TEST(DirFat, RestartWithTheResumeFlagReopensTheSavedDirectory) {
    Rig rig(25, 80, false);
    rig.f.drives.clear();
    rig.f.addDrive(rig.standardVolume());
    std::vector<uint8_t> area(0x400, 0);
    std::memcpy(area.data() + plat::link::kSignature, "TORV.COM", 8);
    area[plat::link::kStateOffset + 1] = 0x02;  // block at 0x200
    area[plat::link::kStateSize] = 0x08;
    area[plat::link::kStateSize + 1] = 0x01;
    area[plat::link::kStartFlag] = plat::link::kRunCommand;
    uint8_t* state = area.data() + 0x200;
    state[0] = 1;      // resume
    state[4] = 11;     // SUB
    state[6] = 12;     // NOTE.TXT's cluster
    std::strcpy(reinterpret_cast<char*>(state + 8), "\\DOC\\SUB\\*.*");
    rig.f.loaderArea = area;
    auto outcome = shelltest::runTorv({"TORV.EXE"});
    EXPECT_TRUE(outcome.waiting);
    EXPECT_EQ(rig.at(24, 3, 12), " DIRECTORY  ");
    EXPECT_EQ(rig.at(9, 2, 12), "\\DOC\\SUB\\*.*");
    EXPECT_EQ(rig.at(2, 5, 8), "NOTE    ");
    EXPECT_EQ(rig.cursorRow(), 5);
}

}  // namespace
