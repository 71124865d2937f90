// Copy and Clean as the editor runs them on floppy144.img: the write-back
// question first when changes are not written, the reports, the refusal of
// the source itself, the incomplete destination removed, the reload after a
// copy; Clean's question and compaction.
#include <gtest/gtest.h>

#include <cstring>

#include "directory/dir_ops_rig.h"
#include "platform/files.h"

namespace {

using opsrig::Rig;
namespace key = opsrig::key;

#define OPEN(rig, ...)                          \
    REQUIRE_IMAGE(image_, "floppy144.img");     \
    Rig rig(image_ __VA_OPT__(, ) __VA_ARGS__); \
    ASSERT_TRUE(rig.opened)

const std::string kDone = SJS("COPYは終了しました") + std::string(12, ' ');
const std::string kFailed = SJS("COPYは失敗しました") + std::string(12, ' ');

std::string pad30(const std::string& s) { return s + std::string(30 - s.size(), ' '); }

TEST(CopyCommand, ToTheHostReportsDoneAndReloads) {
    OPEN(r);
    r.at(1);  // README.TXT
    r.text("out");
    r.key(key::enter);
    EXPECT_FALSE(r.run(directory::copyRecord));  // the report waits for a key
    EXPECT_EQ(r.boxLine(14), kDone);
    ASSERT_TRUE(r.f.files.count("out/README.TXT"));
    EXPECT_EQ(r.f.files["out/README.TXT"].data.size(), 100u);
    EXPECT_EQ(r.f.files["out/README.TXT"].date, r.record(1).date);
    EXPECT_EQ(r.f.files["out/README.TXT"].time, r.record(1).time);
}

TEST(CopyCommand, IntoAnotherDirectoryTheFatIsReadAgain) {
    OPEN(r);
    r.at(2);  // HELLO.TXT into DOC
    r.text("A:\\DOC");
    r.key(key::enter);
    r.chr(' ');
    ASSERT_TRUE(r.run(directory::copyRecord));
    EXPECT_NE(r.fat(19), 0);  // the copy's cluster, seen in the FAT read back
    EXPECT_EQ(r.e.lastSlot, 17);
    EXPECT_EQ(r.e.cursorSlot, 2);
    EXPECT_FALSE(r.e.directoryChanged);
    EXPECT_FALSE(r.e.fatChanged);
}

TEST(CopyCommand, TheSourceItselfIsRefusedInEveryForm) {
    for (const char* answer : {"A:", "A:\\", "a:\\", "A:.", "A:\\DOC\\.."}) {
        SCOPED_TRACE(answer);
        OPEN(r);
        const std::vector<uint8_t> before = r.disk();
        r.at(1);
        r.text(answer);
        r.key(key::enter);
        EXPECT_FALSE(r.run(directory::copyRecord));
        EXPECT_EQ(r.boxLine(14), kFailed);
        EXPECT_TRUE(r.disk() == before);
        EXPECT_EQ(r.record(1).size, 100u);
    }
}

TEST(CopyCommand, TheSourceItselfFromASubdirectory) {
    OPEN(r, 5, "\\DOC\\*.*");
    const std::vector<uint8_t> before = r.disk();
    r.at(2);  // INDEX.TXT
    r.text("a:\\doc\\");
    r.key(key::enter);
    EXPECT_FALSE(r.run(directory::copyRecord));
    EXPECT_EQ(r.boxLine(14), kFailed);
    EXPECT_TRUE(r.disk() == before);
}

TEST(CopyCommand, AFailedCopyRemovesItsIncompleteDestination) {
    OPEN(r);
    const std::vector<uint8_t> before = r.disk();
    // The copy of BIGFILE.BIN (40 clusters) runs into clusters it cannot write.
    for (uint32_t s = 33 + 98; s < 2880; ++s) r.f.drives[0].badSectors.insert(s);
    r.at(11);
    r.text("A:\\DOC");
    r.key(key::enter);
    EXPECT_FALSE(r.run(directory::copyRecord));
    EXPECT_EQ(r.boxLine(14), kFailed);
    r.f.drives[0].badSectors.clear();
    EXPECT_EQ(plat::fileOpen("A:\\DOC\\BIGFILE.BIN", "rb"), nullptr);
    // Both FAT copies as they were: the chain that was begun is freed.
    EXPECT_EQ(std::memcmp(r.disk().data() + 512, before.data() + 512, 18 * 512), 0);
}

TEST(CopyCommand, UnwrittenChangesAreAskedAboutFirst) {
    struct Case {
        const char* what;
        bool fatEditorChange;  // else a rename in this editor
        char answer;
        bool readOnly;
        bool copied;
    };
    const Case cases[] = {
        {"a rename, no: no copy", false, 'n', false, false},
        {"the FAT editor's change, no: no copy", true, 'n', false, false},
        {"a rename, yes: written, then copied", false, 'y', false, true},
        {"yes, but the write fails: no copy", false, 'y', true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPEN(r);
        if (c.fatEditorChange) {
            r.session.fat.entry[2000] = 0xFFF;
        } else {
            r.record(2).name[0] = 'J';
            r.e.directoryChanged = true;
        }
        r.f.drives[0].readOnly = c.readOnly;
        r.at(1);
        r.chr(c.answer);
        if (c.answer == 'y' && !c.readOnly) {
            r.text("out");
            r.key(key::enter);
            r.chr(' ');
        }
        const bool returned = r.run(directory::copyRecord);
        EXPECT_EQ(r.f.files.count("out/README.TXT") > 0, c.copied);
        if (c.readOnly) {
            EXPECT_FALSE(returned);
            EXPECT_EQ(r.boxLine(14), pad30(SJS("ディレクトリが書き込めません")));
            EXPECT_TRUE(r.e.directoryChanged);
        }
        if (c.copied) {
            EXPECT_EQ(r.disk()[19 * 512 + 2 * 32], 'J');
            EXPECT_EQ(r.record(2).name[0], 'J');  // the reload shows what was written
            EXPECT_FALSE(r.e.directoryChanged);
        }
        if (c.answer == 'n') {
            EXPECT_TRUE(returned);  // no destination box came up
            EXPECT_EQ(r.disk()[19 * 512 + 2 * 32], 'H');
        }
    }
}

TEST(CopyCommand, AnEmptyFileIsCopiedAndReportedDone) {
    REQUIRE_IMAGE(path, "fat16-32m.img");
    Rig r(path);
    ASSERT_TRUE(r.opened);
    r.at(4);  // EMPTY.DAT: size 0, no cluster
    r.text("out");
    r.key(key::enter);
    EXPECT_FALSE(r.run(directory::copyRecord));
    EXPECT_EQ(r.boxLine(14), kDone);
    ASSERT_TRUE(r.f.files.count("out/EMPTY.DAT"));
    EXPECT_TRUE(r.f.files["out/EMPTY.DAT"].data.empty());
    EXPECT_EQ(r.f.files["out/EMPTY.DAT"].date, r.record(4).date);
}

TEST(CopyCommand, AnEmptyAnswerCopiesNothing) {
    OPEN(r);
    r.at(1);
    r.key(key::enter);
    ASSERT_TRUE(r.run(directory::copyRecord));
    EXPECT_TRUE(r.f.files.empty());
}

TEST(CleanCommand, DropsTheDeletedRecordsOnYes) {
    OPEN(r, 15, "\\DOC\\SUB\\*.*");  // records 4, 5 (long name) and 6 deleted
    const std::vector<uint16_t> fat = r.session.fat.entry;
    r.at(3);
    r.chr('n');
    ASSERT_TRUE(r.run(directory::cleanCommand));
    EXPECT_EQ(r.e.lastSlot, 6);
    EXPECT_FALSE(r.e.directoryChanged);
    r.chr('y');
    ASSERT_TRUE(r.run(directory::cleanCommand));
    EXPECT_EQ(r.e.lastSlot, 3);
    EXPECT_EQ(r.e.cursorSlot, 0);
    EXPECT_EQ(r.e.topSlot, 0);
    EXPECT_TRUE(r.e.directoryChanged);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.record(3).name), 11), "DEEP    TXT");
    EXPECT_EQ(r.record(4).name[0], 0);
    EXPECT_TRUE(r.session.fat.entry == fat);
    // The INFO panel counts no deleted record any more.
    EXPECT_EQ(r.f.textAt(screen::originX + 56, screen::originY + 11, 22), SJS("削除FILE             0"));
}

}  // namespace
