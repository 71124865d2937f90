// The FAT editor as a whole: the command table per mode and activity (what
// beeps where), the letter tables, Write and Quit with their questions, the
// help topics, memory shortage at the start, and FAT writes that fail.
#include <string>
#include <vector>

#include "fat/fat_editor.h"
#include "fat/fat_rig.h"
#include "support/fixtures.h"

using fatrig::Rig;
namespace key = fatrig::key;

namespace {

// One key as the editor receives it: the key word, which may also be a plain character such as
// 'h', the shift state that goes with it, and a name that only labels a failing case.
struct Key {
    uint16_t word;
    uint8_t shift;
    const char* name;
};

}  // namespace

// Each key gets a fresh rig started on cluster 0, which gives view mode. Exactly one beep is
// wanted, with no message box and with mode, activity and table unchanged, so a key that both
// beeps and acts fails as well.
TEST(FatEdCommands, BeepsInViewMode) {
    const Key beeping[] = {
        {key::enter, 0, "Enter"},          {key::f(3), 0, "F3"},
        {key::f(4), 0, "F4"},              {key::f(5), 0, "F5"},
        {key::f(6), 0, "F6"},              {key::f(8), 0, "F8"},
        {key::shiftF(4), key::shift, "Shift+F4"}, {key::shiftF(10), key::shift, "Shift+F10"},
        {key::bs, 0, "Backspace"},
        {'h', 0, "H"},                     {'j', 0, "J"},
        {'K', 0, "K"},                     {'s', 0, "S"},
        {'d', 0, "D"},                     {'D', key::shift, "Shift+D"},
        {'o', key::shift, "Shift+O"},
    };
    for (const Key& k : beeping) {
        SCOPED_TRACE(k.name);
        Rig r;
        // Puts a chain into the table so that the comparison with the copy taken next has links to
        // lose, not just free entries.
        r.chain({5, 9, 7});
        const std::vector<uint16_t> before = r.fat.entry;
        r.run(0);
        r.key(k.word, k.shift);
        r.resume();
        EXPECT_EQ(r.beeps(), 1);
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_EQ(r.st.viewMode, fat::ViewMode::View);
        EXPECT_EQ(r.st.activity, fat::Activity::Plain);
        EXPECT_EQ(r.fat.entry, before);
    }
    // Quiet in view mode: Shift+F2 does nothing, Left and Right move nothing.
    const Key quiet[] = {
        {key::shiftF(2), key::shift, "Shift+F2"}, {'t', key::shift, "Shift+T"},
        {key::left, 0, "Left"},                  {key::right, 0, "Right"},
        {key::ctrlUp, key::ctrl, "Ctrl+Up"},     {key::ctrlDown, key::ctrl, "Ctrl+Down"},
        {key::shiftF(1), key::shift, "Shift+F1"},
    };
    // These keys are ignored without a beep, unlike the ones above. The cursor check matters for
    // Left, Right, Ctrl+Up and Ctrl+Down, which must leave it on cluster 0.
    for (const Key& k : quiet) {
        SCOPED_TRACE(k.name);
        Rig r;
        r.run(0);
        r.key(k.word, k.shift);
        r.resume();
        EXPECT_EQ(r.beeps(), 0);
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_EQ(fat::cursorCluster(r.st), 0);
    }
}

// Refusal here is silent: no beep and no box, and the half-built chain stays as it was. A command
// that ended the chain, switched the mode or touched an entry would show in one of the checks
// after the key.
TEST(FatEdCommands, RefusedWhileBuildingAChain) {
    // Write, Check, Delete, Temp, maKfil and Init are refused; F1 does
    // nothing; F2 does nothing.
    const Key refused[] = {
        {key::f(7), 0, "Write"},        {key::f(9), 0, "Check"},
        {key::shiftF(2), key::shift, "Temp"}, {key::f(5), 0, "maKfil"},
        {key::ctrlF(10), key::ctrl, "Init"},  {9, key::ctrl, "Ctrl+I"},
        {key::f(1), 0, "F1"},           {key::f(2), 0, "F2"},
        {'v', 0, "V"},                  {'w', 0, "W"},
    };
    for (const Key& k : refused) {
        SCOPED_TRACE(k.name);
        Rig r;
        r.run(3);
        // F3 on cluster 3 begins the chain, and Right with Enter extends it, which gives the
        // chainCount of 2 checked below. The table is copied only after this, since building may
        // already have changed entries.
        r.key(key::f(3));
        r.key(key::right);
        r.key(key::enter);
        r.resume();
        ASSERT_EQ(r.st.activity, fat::Activity::Chain);
        const std::vector<uint16_t> built = r.fat.entry;
        r.key(k.word, k.shift);
        r.resume();
        EXPECT_EQ(r.beeps(), 0);
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_EQ(r.st.activity, fat::Activity::Chain);
        EXPECT_EQ(r.st.viewMode, fat::ViewMode::Edit);
        EXPECT_EQ(r.fat.entry, built);
        EXPECT_EQ(r.st.chainCount, 2);
    }
    // Delete beeps there.
    Rig r;
    // A separate rig, because Delete is the exception among the refused commands: it beeps once,
    // and the chain activity still goes on.
    r.run(3);
    r.key(key::f(3));
    r.key(key::shiftF(4), key::shift);
    r.resume();
    EXPECT_EQ(r.beeps(), 1);
    EXPECT_EQ(r.st.activity, fat::Activity::Chain);
}

// The switch to edit mode has to put the cursor on something visible. After one PgDn the first
// cell shown is 0x80, so the cursor must land there and not on cluster 0, which has scrolled away.
// The highest cluster 0x150 leaves room for that scroll.
TEST(FatEdCommands, ViewEditSwitch) {
    Rig r(fatrig::withHighest(0x150));
    r.run(0);
    r.key(key::pgDn);
    r.key('v');
    r.resume();
    EXPECT_EQ(r.st.viewMode, fat::ViewMode::Edit);
    EXPECT_EQ(fat::cursorCluster(r.st), 0x80);  // first cell of the first shown row
    EXPECT_EQ(r.at(48, 4, 4), "EDIT");
    EXPECT_EQ(r.attr(9, 6), screen::colCursor);
    r.key(key::f(1));
    r.resume();
    EXPECT_EQ(r.st.viewMode, fat::ViewMode::View);
    EXPECT_EQ(r.at(48, 4, 4), "VIEW");
    EXPECT_EQ(r.attr(9, 6), screen::colNormal);
    // F1 works only in Plain.
    r.key(key::f(2));
    // F2 has already taken the editor from view to edit mode and started Trace, so finding Edit
    // and Trace afterwards proves that this F1 was ignored.
    r.key(key::f(1));
    r.resume();
    EXPECT_EQ(r.st.activity, fat::Activity::Trace);
    EXPECT_EQ(r.st.viewMode, fat::ViewMode::Edit);
}

// The shift state picks the table and the case of the letter does not matter: 'v' and 'T' with 0
// give plain commands, 'd' and 'M' with 1 give shifted ones. The same letter can differ by table,
// as 't' is 50 plain and 66 shifted. Code 0 means no command. Character 9 counts only with Ctrl
// (4), as Ctrl+I; without it nothing is found.
TEST(FatEdCommands, LetterTables) {
    struct Case {
        uint8_t ch, shift;
        uint8_t code;
    };
    const Case cases[] = {
        {'v', 0, 49},  {'T', 0, 50},  {'h', 0, 51},  {'j', 0, 52},  {'k', 0, 53},
        {'s', 0, 54},  {'w', 0, 55},  {'d', 0, 56},  {'c', 0, 57},  {'q', 0, 58},
        {'a', 1, 65},  {'t', 1, 66},  {'M', 1, 67},  {'d', 1, 68},  {'o', 1, 74},
        {9, 4, 90},    {'i', 0, 0},   {' ', 1, 0},   {'x', 0, 0},   {'v', 1, 0},
        {9, 0, 0},     {'q', 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ch);
        EXPECT_EQ(screen::letterCommand(fat::fatKeys, c.ch, c.shift), c.code);
    }
}

TEST(FatEdWrite, WriteAsksAndWritesBothCopies) {
    Rig r;
    const std::vector<uint8_t> image = r.image();
    r.run(5);
    r.typeEntry("ABC");
    // F7 alone: the question waits, the rig takes it down with Esc (No), and
    // nothing reaches the disk.
    r.key(key::f(7));
    r.resume();
    EXPECT_TRUE(r.shown(12));
    EXPECT_TRUE(r.st.fatEdited);
    EXPECT_TRUE(r.image() == image);
    // The question taken down above is still recorded here. One answered by a queued key leaves no
    // record, so after this the list stays empty unless something unexpected waits.
    r.boxes.clear();
    r.write('y');
    r.resume();
    EXPECT_FALSE(r.st.fatEdited);
    const std::vector<uint8_t>& after = r.image();
    // Entry 5 of a 12-bit FAT: bytes 7 and 8 of each copy (sectors 1 and 2).
    std::vector<uint8_t> expect = image;
    // Entry 5 starts at byte 5 * 3 / 2 = 7. Being odd, it keeps its low digit in the upper half of
    // byte 7 and the other two in byte 8, so 0xABC gives 0xC0 and 0xAB. The lower half of byte 7
    // belongs to entry 4 and must survive.
    for (size_t base : {size_t{512}, size_t{1024}}) {
        expect[base + 7] = static_cast<uint8_t>((expect[base + 7] & 0x0F) | 0xC0);
        expect[base + 8] = 0xAB;
    }
    EXPECT_EQ(after, expect) << "entry 5 changed in both copies, nothing else";
    // Quit asks nothing now.
    r.key(key::f(10));
    r.resume();
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(r.boxes.empty());
}

// The Write is one operation for the journal, whatever it writes; a
// declined one begins none.
TEST(FatEdWrite, TheWriteIsOneLabelledOperation) {
    struct Case {
        char answer;
        size_t operations;
    } cases[] = {{'y', 1}, {'n', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Rig r;
        r.run(5);
        r.typeEntry("ABC");
        r.write(c.answer);
        r.resume();
        ASSERT_EQ(r.f.operations.size(), c.operations);
        // A declined Write has no operation to look at, so indexing the list below would run past
        // its end.
        if (c.operations == 0) continue;
        EXPECT_EQ(r.f.operations[0].label, "FAT editor: Write");
        EXPECT_TRUE(r.f.operations[0].ended);
        EXPECT_EQ(r.f.operations[0].writes, 2 * r.dp.sectorsPerFat) << "every sector of both copies in it";
    }
}

// With a single FAT, whatever follows it on the disk must not be taken for a second copy.
// Comparing the whole image catches a write there.
TEST(FatEdWrite, OneFatImageWritesOneCopy) {
    Rig r(fatrig::withHighest(0x150, 1));
    ASSERT_EQ(r.dp.fatCount, 1);
    const std::vector<uint8_t> image = r.image();
    r.run(2);
    r.key(key::enter);
    r.text("F");  // insert mode: "F000" cut to "F00"
    r.key(key::enter);
    r.write('y');
    r.resume();
    EXPECT_EQ(r.fat.entry[2], 0xF00);
    EXPECT_FALSE(r.st.fatEdited);
    std::vector<uint8_t> expect = image;
    // Entry 2 starts at byte 3. Being even, it has its low two digits in byte 3 and its high digit
    // in the lower half of byte 4, so 0xF00 gives 0x00 and 0x0F. The upper half of byte 4 is part
    // of entry 3.
    expect[512 + 3] = 0x00;
    expect[512 + 4] = static_cast<uint8_t>((expect[512 + 4] & 0xF0) | 0x0F);
    EXPECT_EQ(r.image(), expect);
}

TEST(FatEdWrite, NoWritesNothing) {
    Rig r;
    const std::vector<uint8_t> image = r.image();
    r.run(5);
    // The digit goes in front of the old zeros, so the entry becomes 0x100 and not 0x001.
    r.typeEntry("1", false);
    r.write('n');
    r.resume();
    EXPECT_TRUE(r.st.fatEdited);
    EXPECT_EQ(r.image(), image);
    // Quit asks M16; no leaves the edit in memory.
    r.key(key::f(10));
    r.chr('n');
    r.resume();
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.image(), image);
    EXPECT_EQ(r.fat.entry[5], 0x100);
}

// Quit asks only when there are changes. Yes writes them and no leaves the disk alone, but the
// editor ends either way and the edit remains in the table in memory.
TEST(FatEdWrite, QuitQuestions) {
    struct Case {
        const char* name;
        bool edit;
        uint16_t quitKey;
        char answer;
        bool asked, written;
    };
    const Case cases[] = {
        {"no changes, F10", false, key::f(10), 0, false, false},
        {"no changes, Esc", false, key::esc, 0, false, false},
        {"changes, yes", true, key::f(10), 'y', true, true},
        {"changes, Enter is yes", true, key::esc, '\r', true, true},
        {"changes, no", true, 'Q', 'n', true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const std::vector<uint8_t> image = r.image();
        r.run(5);
        if (c.edit) {
            r.typeEntry("7", false);
        }
        r.key(c.quitKey);
        if (c.answer) r.chr(static_cast<uint8_t>(c.answer));
        // The rig no longer takes boxes down with Esc. A question that no queued key answers would
        // keep the editor from finishing, so the check of finished also shows that the cases
        // without an answer ask nothing.
        r.dismissBoxes = false;
        r.resume();
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.image() != image, c.written);
        if (c.edit) {
            EXPECT_EQ(r.fat.entry[5], 0x700);
        }
    }
    // The question is M16.
    Rig r;
    r.run(5);
    r.typeEntry("7", false);
    r.key(key::f(10));
    r.resume();
    EXPECT_TRUE(r.shown(16));
    EXPECT_TRUE(r.finished);  // Esc answers no
}

// Whatever stops the write, M13 is shown and fatEdited stays set, so that the changes still count
// as unwritten. Sector 1 holds the first copy and sector 2 the second.
TEST(FatEdWrite, FailuresAreReportedAndKeepTheChanges) {
    struct Case {
        const char* name;
        bool readOnly;
        uint32_t badSector;  // 0 = none
        bool incomplete;
    };
    const Case cases[] = {
        {"read-only image", true, 0, false},
        {"first copy refused", false, 1, false},
        {"second copy refused", false, 2, false},
        {"table not read completely", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        auto& drive = r.f.drives[static_cast<size_t>(r.session.drive)];
        drive.readOnly = c.readOnly;
        if (c.badSector) drive.badSectors.insert(c.badSector);
        if (c.incomplete) r.fat.complete = false;
        r.run(5);
        r.typeEntry("7", false);
        r.write('y');
        r.resume();
        EXPECT_TRUE(r.shown(13));
        EXPECT_TRUE(r.st.fatEdited);
        // Quit asks again; a second failure is reported again.
        r.boxes.clear();
        // Answering yes here meets the same failure. The editor reports it and still ends, so a
        // failed write does not hold the user in the editor.
        r.key(key::f(10));
        r.chr('y');
        r.resume();
        EXPECT_TRUE(r.shown(13));
        EXPECT_TRUE(r.finished);
    }
    // After a failed second copy, a retry writes all copies.
    Rig r;
    auto& drive = r.f.drives[static_cast<size_t>(r.session.drive)];
    drive.badSectors.insert(2);
    r.run(5);
    r.typeEntry("7", false);
    r.write('y');
    r.resume();
    ASSERT_TRUE(r.shown(13));
    // 0x700 in entry 5 puts its low digit 0 in the upper half of byte 7 and 0x70 in byte 8. The
    // first copy is therefore already new on the disk while the second is still old, the state the
    // retry has to mend.
    EXPECT_EQ(r.image()[512 + 7] >> 4, 0) << "copy 1 written";
    EXPECT_EQ(r.image()[512 + 8], 0x70);
    drive.badSectors.clear();
    r.boxes.clear();
    r.write('y');
    r.resume();
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_FALSE(r.st.fatEdited);
    EXPECT_EQ(0, std::memcmp(r.image().data() + 512, r.image().data() + 1024, 512));
}

// allocationsLeft is the number of allocations that still succeed: 0 fails the first and 1 the
// second. Either one must end the start with M0 before the title is drawn.
TEST(FatEdStart, MemoryShortageShowsM0AndReturns) {
    for (int left : {0, 1}) {  // the chain buffer, then the colour map
        SCOPED_TRACE(left);
        Rig r;
        fat::allocationsLeft = left;
        r.run(5);
        EXPECT_TRUE(r.setUpFailed);
        EXPECT_TRUE(r.shown(0));
        EXPECT_NE(r.at(24, 3, 11), " FAT VI/ED ") << "nothing else is drawn";
    }
    // Through the entry point: it returns after the report.
    Rig r;
    fat::allocationsLeft = 0;
    // runFatEditor is called directly here, so the key that answers the M0 report must be queued
    // beforehand.
    r.chr(' ');
    fat::runFatEditor(r.session, 0);
    EXPECT_EQ(r.at(24, 3, 11) == " FAT VI/ED ", false);
}

TEST(FatEdHelp, TopicsFollowModeAndActivity) {
    // The help file of the source tree: each state opens its own topic.
    struct Case {
        const char* name;
        uint16_t start;
        std::vector<uint16_t> before;
        std::string title;
    };
    // Trace shares the topic of edit mode, while building a chain has one of its own. The titles
    // must match those in the help file itself, so changing a heading there means changing it
    // here.
    const Case cases[] = {
        {"view", 0, {}, SJS("FAT エディタ（VIEW モード）")},
        {"edit", 2, {}, SJS("FAT エディタ（EDIT モード）")},
        {"trace", 2, {key::f(2)}, SJS("FAT エディタ（EDIT モード）")},
        {"chain", 3, {key::f(3)}, SJS("FAT エディタ（チェイン作成中）")},
        {"end key", 3, {key::f(3), key::end}, SJS("FAT エディタ（チェイン作成中）")},
        {"alt+h", 0, {0x2300}, SJS("FAT エディタ（VIEW モード）")},
    };
    const std::vector<unsigned char> file = fixtures::readFile(TORV_SOURCE_DIR "/data/torv.hlp");
    ASSERT_FALSE(file.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.f.env["TORV"] = "/hlp";
        r.f.files["/hlp/torv.hlp"].data.assign(file.begin(), file.end());
        // Called before and after each case so that no help file is carried over from one rig, or
        // from this test, to the next.
        viewers::forgetHelpFile();
        r.run(c.start);
        for (uint16_t k : c.before) r.key(k, k == 0x2300 ? key::alt : 0);
        // F12 asks for help unless the last key has done so already: End does it while a chain is
        // built, and Alt+H (0x2300) in view mode.
        if (c.before.empty() || (c.before.back() != key::end && c.before.back() != 0x2300)) r.key(key::f(12));
        r.dismissBoxes = false;
        r.resume();
        // The help window waits for a key: its page is on the screen.
        EXPECT_EQ(r.at(10, 4, static_cast<int>(c.title.size())), c.title);
        viewers::forgetHelpFile();
    }
}
