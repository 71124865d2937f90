// Rescue on the volumes of tests/images/mk-rescue.sh: deleted files copied
// out byte for byte (contiguous, a chain still linked, clusters partly
// reused: the report), a deleted directory tree, the drive left unchanged;
// the Pager's private copy of a deleted file; Undel's proposed first
// character; the INFO panel's long name.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dir_rig.h"
#include "directory/dir_ops.h"
#include "disk/longname.h"
#include "platform/cp932.h"
#include "screen/keys.h"
#include "support/fixtures.h"

namespace {

using dirrig::Opened;
using dirrig::Rig;
namespace key = dirrig::key;

// Gives the contents as the vector type that Rig::mount takes and that the fake's files hold, so
// results compare directly with ==.
std::vector<uint8_t> bytesOf(const std::string& path) {
    std::vector<unsigned char> b = fixtures::readFile(path);
    return {b.begin(), b.end()};
}

// The slot of the record whose 11 name bytes are these, -1 when none.
int slotOf(const directory::DirectoryEditorState& e, const char* name11) {
    // lastSlot is an index, so the bound is inclusive. The compare runs past the eight name bytes
    // into the extension behind them. Long-name records are passed over because a deleted one
    // starts with 0xE5 too.
    for (int i = 0; i <= e.lastSlot; ++i)
        if (std::memcmp(e.image->entry[i].name, name11, 11) == 0 && !directory::isLongName(e.image->entry[i]))
            return i;
    // Callers check for -1 before they use the slot as an index into entry.
    return -1;
}

// Copy on the slot answered with the destination; the rig stops while the
// report waits for its key. The report's first line.
std::string copyAndReport(Rig& rig, Opened& o, int slot, const std::string& answer) {
    // The cursor is set directly, so the key queue holds nothing but the answer and Enter, which
    // must be queued before dispatch starts reading.
    o.e.cursorSlot = slot;
    rig.text(answer);
    rig.key(key::enter);
    rig.f.onEmpty = idlekeys::endWhenIdle;
    idlekeys::reset();
    // Running out of keys is the expected way out: the exception unwinds dispatch and leaves the
    // report on the fake screen, where it is read back. The editor state stays usable for the
    // checks that follow.
    try {
        directory::dispatch(o.e, screen::keyF(3));
    } catch (const plat::FakeKeysExhausted&) {
    }
    return rig.at(24, 15, 30);
}

// The line break after each row keeps a search from matching text that runs from the end of one
// row into the next.
std::string screenText(const Rig& rig) {
    std::string all;
    for (int y = 0; y < screen::usableRows; ++y) all += rig.at(0, y, 80) + "\n";
    return all;
}

// Brings an expected report to the 30 cells that copyAndReport reads. The length counts CP932
// bytes, one per cell: the "finished" text is 4 ASCII letters and 7 double-byte characters, 18
// bytes, so 12 blanks follow. The report on reused clusters has 16 double-byte characters, 32
// bytes, and loses its last one whole.
std::string padded(const char* utf8) {
    std::string s = cp932::fromUtf8(utf8);
    s.resize(30, ' ');
    return s;
}

struct FileCase {
    const char* what;
    const char* name11;   // the deleted record
    // An underscore stands for the first character that deletion overwrote, unless a long name
    // still tells it.
    const char* shownAs;  // the file written
    const char* content;  // rescue-NAME.bin
    const char* report;
};
// The literals are split after \xE5 because a hex escape takes every hex digit that follows:
// joined to "EL1", the E would become part of the number.
const FileCase kFiles[] = {
    {"contiguous", "\xE5" "EL1    BIN", "/out/_EL1.BIN", "rescue-DEL1.bin", "COPYは終了しました"},
    {"chain still linked", "\xE5" "INKED  BIN", "/out/_INKED.BIN", "rescue-LINKED.bin", "COPYは終了しました"},
    {"partly reused", "\xE5" "ICTIM  BIN", "/out/_ICTIM.BIN", "rescue-VICTIM.bin", "別のファイルのクラスタを含みます"},
    {"long name tells the first character", "\xE5" "ONGDE~1TXT", "/out/LONGDE~1.TXT", "rescue-LONGDEL.bin",
     "COPYは終了しました"},
};

// Each case gets a new rig and a new mount, so files written and drive writes counted in one case
// can't satisfy or spoil the next.
TEST(DirRescue, DeletedFilesCopiedOutByteForByte) {
    for (const char* bits : {"12", "16"}) {
        REQUIRE_TEST_IMAGE(path, std::string("rescue-") + bits + ".img");
        for (const FileCase& c : kFiles) {
            SCOPED_TRACE(std::string(bits) + " " + c.what);
            Rig rig(25, 80, false);
            rig.mount(bytesOf(path));
            // A copy, not a reference: image() returns the drive's live bytes, and a reference
            // would compare equal to itself whatever happened.
            const std::vector<uint8_t> before = rig.image();
            auto o = std::make_unique<Opened>(rig);
            const int slot = slotOf(o->e, c.name11);
            ASSERT_GE(slot, 0);
            EXPECT_EQ(copyAndReport(rig, *o, slot, "/out"), padded(c.report).substr(0, 30));
            // The count comes first because operator[] on the next lines would create a missing
            // file as an empty entry.
            ASSERT_EQ(rig.f.files.count(c.shownAs), 1u);
            REQUIRE_TEST_IMAGE(content, c.content);
            EXPECT_EQ(rig.f.files[c.shownAs].data, bytesOf(content));
            // The record's date and time went with it.
            EXPECT_EQ(rig.f.files[c.shownAs].date, o->e.image->entry[slot].date);
            // Nothing was written to the drive, nothing changed in memory.
            EXPECT_TRUE(rig.image() == before);
            // The counter also catches a write that puts back the same bytes, which the comparison
            // of the images can't see.
            EXPECT_EQ(rig.f.drives[0].writes, 0);
            // Both flags must stay clear, or the editor would treat the rescue as an edit that
            // still has to be written.
            EXPECT_FALSE(o->e.fatChanged);
            EXPECT_FALSE(o->e.directoryChanged);
        }
    }
}

// Gives the destination with a trailing slash, where the single files above use "/out" without
// one; both must lead to the same kind of path, with no doubled separator.
TEST(DirRescue, ADeletedDirectoryTreeCopiedOutWhole) {
    for (const char* bits : {"12", "16"}) {
        SCOPED_TRACE(bits);
        REQUIRE_TEST_IMAGE(path, std::string("rescue-") + bits + ".img");
        Rig rig(25, 80, false);
        rig.mount(bytesOf(path));
        const std::vector<uint8_t> before = rig.image();
        auto o = std::make_unique<Opened>(rig);
        const int slot = slotOf(o->e, "\xE5" "LD        ");
        ASSERT_GE(slot, 0);
        EXPECT_EQ(copyAndReport(rig, *o, slot, "/out/"), padded("COPYは終了しました"));
        EXPECT_EQ(rig.f.directories.count("/out/_LD"), 1u);
        // The inner directory is itself a deleted record, so the walk has to follow deleted
        // entries below the one under the cursor.
        EXPECT_EQ(rig.f.directories.count("/out/_LD/_UB"), 1u);
        const struct {
            const char* file;
            const char* content;
        } files[] = {
            {"/out/_LD/_LPHA.TXT", "rescue-ALPHA.bin"},
            {"/out/_LD/DEEPNO~1.TXT", "rescue-DEEP.bin"},  // its long name gives the D
            {"/out/_LD/_UB/_ETA.TXT", "rescue-BETA.bin"},
        };
        for (const auto& f : files) {
            SCOPED_TRACE(f.file);
            ASSERT_EQ(rig.f.files.count(f.file), 1u);
            REQUIRE_TEST_IMAGE(content, f.content);
            EXPECT_EQ(rig.f.files[f.file].data, bytesOf(content));
        }
        EXPECT_TRUE(rig.image() == before);
    }
}

// A deleted record inside the deleted tree that names the tree's own
// cluster: copied once, the walk does not go round.
TEST(DirRescue, ADirectoryLoopInADeletedTreeIsCopiedOnce) {
    REQUIRE_TEST_IMAGE(path, "rescue-12.img");
    Rig rig(25, 80, false);
    std::vector<uint8_t> img = bytesOf(path);
    // mount takes its vector by value, so img stays a separate copy that can be patched below and
    // mounted again. This first mount is needed to read the drive's parameters and find the
    // directory's cluster.
    rig.mount(img);
    uint16_t old = 0;
    {
        Opened o(rig);
        old = o.e.image->entry[slotOf(o.e, "\xE5" "LD        ")].firstCluster;
    }
    // The first end-of-directory record of OLD's cluster becomes the loop.
    const size_t base = static_cast<size_t>(rig.session.dp.firstDataSector + (old - 2)) * 512;
    // Data clusters count from 2, hence old - 2; the product holds for one 512-byte sector per
    // cluster. Cluster 5, for example, would start three sectors after the first data sector. The
    // scan then steps by 32-byte records and relies on the cluster having one whose first byte is
    // 0.
    size_t at = base;
    while (img[at] != 0) at += 32;
    const disk::DirEntry loop = dirrig::record("\xE5" "OOP       ", 0x10, old);
    std::memcpy(img.data() + at, &loop, 32);
    // The patch reaches the drive and the loaded FAT only through this second mount.
    rig.mount(img);
    auto o = std::make_unique<Opened>(rig);
    EXPECT_EQ(copyAndReport(rig, *o, slotOf(o->e, "\xE5" "LD        "), "/out"), padded("COPYは終了しました"));
    EXPECT_EQ(rig.f.directories.count("/out/_LD"), 1u);
    // The loop record must not even leave an empty directory behind, while the real files beside
    // it still come out.
    EXPECT_EQ(rig.f.directories.count("/out/_LD/_OOP"), 0u);
    EXPECT_EQ(rig.f.files.count("/out/_LD/_LPHA.TXT"), 1u);
    EXPECT_EQ(rig.f.files.count("/out/_LD/_UB/_ETA.TXT"), 1u);
}

// Covers the drive root, a bare drive letter in lower case, a folder, and paths with no drive
// letter. Each must end in the failure report before anything reaches the drive.
TEST(DirRescue, ADestinationOnTheSameDriveIsRefused) {
    REQUIRE_TEST_IMAGE(path, "rescue-12.img");
    // A leading backslash is the drive being edited too.
    for (const char* answer : {"A:\\", "a:", "A:\\OUT", "\\", "\\OUT"}) {
        SCOPED_TRACE(answer);
        Rig rig(25, 80, false);
        rig.mount(bytesOf(path));
        const std::vector<uint8_t> before = rig.image();
        auto o = std::make_unique<Opened>(rig);
        const int slot = slotOf(o->e, "\xE5" "EL1    BIN");
        EXPECT_EQ(copyAndReport(rig, *o, slot, answer), padded("COPYは失敗しました"));
        EXPECT_TRUE(rig.image() == before);
        EXPECT_EQ(rig.f.drives[0].writes, 0);
    }
}

// A folder whose file of that name is an open image: nothing is
// opened for writing, the image file stays as it was.
TEST(DirRescue, AMountedImageIsNeverTheDestination) {
    REQUIRE_TEST_IMAGE(path, "rescue-12.img");
    for (const char* answer : {"/out", "/out/"}) {
        SCOPED_TRACE(answer);
        Rig rig(25, 80, false);
        rig.mount(bytesOf(path));
        rig.f.files["/out/_EL1.BIN"].data.assign(4096, 0x33);
        // The mounted path is the full file name, while the answers name only the folder. The
        // refusal therefore depends on comparing the path after the record's name has been added,
        // with or without a slash in the answer.
        rig.f.mountedHostPaths = {"/out/_EL1.BIN"};
        auto o = std::make_unique<Opened>(rig);
        const int slot = slotOf(o->e, "\xE5" "EL1    BIN");
        EXPECT_EQ(copyAndReport(rig, *o, slot, answer), padded("COPYは失敗しました"));
        EXPECT_EQ(rig.f.files["/out/_EL1.BIN"].data, std::vector<uint8_t>(4096, 0x33)) << "the image was replaced";
    }
}

TEST(DirRescue, ThePagerShowsADeletedFileThroughThePrivateCopy) {
    REQUIRE_TEST_IMAGE(path, "rescue-16.img");
    REQUIRE_TEST_IMAGE(content, "rescue-LINKED.bin");
    Rig rig(25, 80, false);
    rig.mount(bytesOf(path));
    const std::vector<uint8_t> before = rig.image();
    // The slot is looked up in a short-lived editor state, because run() opens its own and is
    // steered by keys alone. One Down per slot brings the bar from the first record to the file.
    int slot = -1;
    {
        Opened o(rig);
        slot = slotOf(o.e, "\xE5" "INKED  BIN");
    }
    ASSERT_GT(slot, 0);
    for (int i = 0; i < slot; ++i) rig.key(key::down);
    rig.key(key::f(9));
    rig.run();
    ASSERT_EQ(rig.f.interpreterRuns.size(), 1u);
    EXPECT_EQ(rig.f.interpreterRuns[0], "/C less /tmp/torv-scratch/_INKED.BIN");
    // The private copy is gone by the time run() returns, so its contents are checked in the
    // snapshot taken when the command ran.
    ASSERT_EQ(rig.f.filesAtLastRun.count("/tmp/torv-scratch/_INKED.BIN"), 1u);
    EXPECT_EQ(rig.f.filesAtLastRun["/tmp/torv-scratch/_INKED.BIN"].data, bytesOf(content));
    EXPECT_EQ(rig.f.files.count("/tmp/torv-scratch/_INKED.BIN"), 0u) << "the copy removed after the command";
    EXPECT_TRUE(rig.image() == before);
}

// Two rigs per case: the first stops with the field still open, to see the proposal on the screen;
// the second starts over from the same image and answers it.
TEST(DirRescue, UndelProposesTheFirstCharacterTheLongNameTells) {
    REQUIRE_TEST_IMAGE(path, "rescue-12.img");
    struct Case {
        const char* what;
        std::vector<uint8_t> typed;  // into the field, then Enter
        uint8_t first;               // the record's first byte after
        bool longNameBack;
    } cases[] = {
        {"taken as proposed", {}, 'L', true},
        {"changed by the user", {'X'}, 'X', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(25, 80, false);
        rig.mount(bytesOf(path));
        auto o = std::make_unique<Opened>(rig);
        const int slot = slotOf(o->e, "\xE5" "ONGDE~1TXT");
        ASSERT_GT(slot, 0);
        o->e.cursorSlot = slot;
        rig.f.onEmpty = idlekeys::endWhenIdle;
        // The question, then the field: the proposal stands in it.
        rig.chr('y');
        idlekeys::reset();
        try {
            directory::dispatch(o->e, screen::keyShiftF(1));
        } catch (const plat::FakeKeysExhausted&) {
        }
        EXPECT_TRUE(screenText(rig).find(cp932::fromUtf8("最初の１文字を入力してください")) != std::string::npos);
        EXPECT_NE(screenText(rig).find(" L "), std::string::npos);
        // Again, now answering.
        Rig again(25, 80, false);
        // The image is the same, so the slot found in the first rig is valid here too.
        again.mount(bytesOf(path));
        auto p = std::make_unique<Opened>(again);
        p->e.cursorSlot = slot;
        again.f.onEmpty = idlekeys::endWhenIdle;
        again.chr('y');
        // With nothing typed, Enter alone accepts the proposed L. A typed X must replace the L,
        // not follow it.
        for (uint8_t t : c.typed) again.chr(t);
        again.key(key::enter);
        idlekeys::reset();
        try {
            directory::dispatch(p->e, screen::keyShiftF(1));
        } catch (const plat::FakeKeysExhausted&) {
        }
        EXPECT_EQ(p->e.image->entry[slot].name[0], c.first);
        int first = -1;
        // Long-name records carry a checksum over the 11 short-name bytes. With L back in place it
        // matches and the set is found again; with X it doesn't, and the record stays without its
        // long name.
        EXPECT_EQ(disk::findLongNameSet(*p->e.image, slot, first), c.longNameBack);
    }
}

TEST(DirRescue, NoProposalWithoutALongName) {
    // DEL1.BIN has no long name: the field starts empty as before.
    REQUIRE_TEST_IMAGE(path, "rescue-12.img");
    Rig rig(25, 80, false);
    rig.mount(bytesOf(path));
    Opened o(rig);
    const int slot = slotOf(o.e, "\xE5" "EL1    BIN");
    // The function takes a record count, hence lastSlot + 1. A result of 0 means there is nothing
    // to propose.
    EXPECT_EQ(directory::proposedFirstByte(&o.e.image->entry[0], o.e.lastSlot + 1, slot), 0);
    const int longSlot = slotOf(o.e, "\xE5" "ONGDE~1TXT");
    EXPECT_EQ(directory::proposedFirstByte(&o.e.image->entry[0], o.e.lastSlot + 1, longSlot), 'L');
}

TEST(DirLongNamePanel, TheCursorRecordsLongNameDecoded) {
    REQUIRE_TEST_IMAGE(path, "rescue-12.img");
    struct Case {
        const char* what;
        const char* name11;
        // "ASCII long name.txt" has 19 characters and a long-name record holds 13, so its set
        // takes two records. Going back 2 puts the bar on the one farthest from the short record,
        // which must show the same name.
        int before;                     // the record that many slots in front of it
        std::vector<const char*> rows;  // rows 14, 15, ... (UTF-8)
    } cases[] = {
        {"Japanese", "___     TXT", 0, {"日本語.txt"}},
        {"katakana", "________TXT", 0, {"カタカナのなまえ.txt"}},
        {"ASCII", "ASCIIL~1TXT", 0, {"ASCII long name.txt"}},
        {"a record of the long name", "ASCIIL~1TXT", 2, {"ASCII long name.txt"}},
        {"a deleted long name", "\xE5" "ONGDE~1TXT", 0, {"Long Deleted Name.txt"}},
        {"no long name", "KEEP    TXT", 0, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(25, 80, false);
        rig.mount(bytesOf(path));
        int slot = -1;
        {
            Opened o(rig);
            slot = slotOf(o.e, c.name11) - c.before;
        }
        // Also catches a name that wasn't found: -1 less the offset is still negative.
        ASSERT_GE(slot, 0);
        for (int i = 0; i < slot; ++i) rig.key(key::down);
        rig.run();
        for (size_t i = 0; i < c.rows.size(); ++i) {
            std::string want = cp932::fromUtf8(c.rows[i]);
            // The panel is 22 cells wide, and the padding makes the test check that the rest of
            // the row is blank. For the case without a long name the whole row must be.
            want.resize(22, ' ');
            EXPECT_EQ(rig.at(56, 14 + static_cast<int>(i), 22), want);
            EXPECT_EQ(rig.attr(56, 14 + static_cast<int>(i)), screen::colNormal);
        }
        // The counts above stay.
        EXPECT_EQ(rig.at(56, 5, 14), "SYSTEM FILE   ");
    }
}

TEST(DirLongNamePanel, ALongNameWrapsAndIsCutWithAMark) {
    REQUIRE_TEST_IMAGE(path, "rescue-16.img");
    Rig rig(25, 80, false);
    rig.mount(bytesOf(path));
    int slot = -1;
    {
        Opened o(rig);
        slot = slotOf(o.e, "RESCUE~1TXT");
    }
    ASSERT_GE(slot, 0);
    for (int i = 0; i < slot; ++i) rig.key(key::down);
    rig.run();
    std::string name;
    // 20 times 12 characters makes 240. The panel has at most nine rows on a 25-row screen, 198
    // cells, so the name can't fit and must be cut.
    for (int i = 0; i < 20; ++i) name += "Rescue name ";
    const int bottom = screen::usableRows - 3;
    // Full rows break at exactly 22 characters, not at words: row 15 shows characters 22 to 43.
    for (int y = 14; y < bottom; ++y) EXPECT_EQ(rig.at(56, y, 22), name.substr(static_cast<size_t>(y - 14) * 22, 22)) << y;
    // The last row gives up its final cell to the mark: 21 characters from column 56, then ">" in
    // column 77.
    EXPECT_EQ(rig.at(56, bottom, 21), name.substr(static_cast<size_t>(bottom - 14) * 22, 21));
    EXPECT_EQ(rig.at(77, bottom, 1), ">");
    // Moving on to a record without a long name clears the rows.
    for (int i = 0; i < slot; ++i) rig.key(key::down);
    // Each Up undoes a Down, so the bar passes over the long-name record and ends where this run
    // began. Anything left in the panel would be a remnant of the name drawn on the way.
    for (int i = 0; i < slot; ++i) rig.key(key::up);
    rig.run();
    // Includes the bottom row at its full 22 cells, so the cut mark has to go as well.
    for (int y = 14; y <= bottom; ++y) EXPECT_EQ(rig.at(56, y, 22), std::string(22, ' ')) << y;
}

}  // namespace
