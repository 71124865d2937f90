// Directories of more than 1024 records (bigdir-*.img of mk-bigdir.sh): the
// editor holds every record, pages to the last one, counts them all, and
// Clean, Delete and Undel on the far records leave a volume that mtools
// lists whole and fsck.fat finds clean.
#include <gtest/gtest.h>

#include <string>

#include "directory/dir_ops_rig.h"
#include "screen/keys.h"

namespace {

using opsrig::Rig;

struct BigDir {
    const char* image;
    uint16_t cluster;
    const char* path;       // editor path
    const char* mtoolsDir;  // the same directory for mdir
    int lastSlot;
    int directories, userFiles, deletedFiles;
    const char* lastLine;   // the listing's start of the last record
};

const BigDir kDirs[] = {
    {"bigdir-1100.img", 0, "\\*.*", "::", 1100, 1, 1100, 0, "R1099   .TXT"},
    {"bigdir-1100.img", 2, "\\MDIR\\*.*", "::/MDIR", 1106, 2, 1100, 5, "?AST    .TXT"},
    {"bigdir-65536.img", 2, "\\BIG\\*.*", "::/BIG", 65535, 2, 65533, 1, "?AST    .TXT"},
};

// The count the INFO panel shows on a row (5 + the class's place).
std::string infoCount(const Rig& r, int row) {
    std::string s = r.f.textAt(screen::originX + 70, screen::originY + row, 8);
    return s.substr(s.find_first_not_of(' '));
}

// The volume written to a temporary file; mdir's lines for the directory
// that contain `pattern`, and fsck.fat -n's verdict.
struct Judged {
    int lines = -1;
    bool clean = false;
};
Judged judge(const Rig& r, const char* dir, const std::string& pattern) {
    fixtures::TempFile file("bigdir-judged.img");
    filetest::writeHostFile(file.path, r.f.drives[static_cast<size_t>(r.session.drive)].data);
    Judged j;
    std::string out;
    if (fixtures::run("mdir -i '" + file.path + "' '" + dir + "' | grep -c '" + pattern + "'", &out) <= 1)
        j.lines = std::stoi(out);
    j.clean = filetest::fsck(file.path) == 0;
    return j;
}

#define OPEN_BIG(rig, d)                          \
    REQUIRE_TEST_IMAGE(image_, (d).image);        \
    Rig rig(image_, (d).cluster, (d).path);       \
    ASSERT_TRUE(rig.opened)

TEST(BigDirectory, EveryRecordIsListedCountedAndReachedByPaging) {
    for (const BigDir& d : kDirs) {
        SCOPED_TRACE(std::string(d.image) + " " + d.path);
        OPEN_BIG(r, d);
        EXPECT_EQ(r.e.lastSlot, d.lastSlot);
        EXPECT_EQ(infoCount(r, 7), std::to_string(d.directories));
        EXPECT_EQ(infoCount(r, 9), std::to_string(d.userFiles));
        EXPECT_EQ(infoCount(r, 11), std::to_string(d.deletedFiles));
        // PgDn to the end: the last page shows the last record, and the
        // cursor then goes down to it.
        for (int i = 0; i < 70000 && directory::lastVisibleSlot(r.e) < r.e.lastSlot; ++i)
            directory::dispatch(r.e, screen::keyPgDn);
        ASSERT_GE(directory::lastVisibleSlot(r.e), d.lastSlot);
        while (r.e.cursorSlot < r.e.lastSlot) directory::dispatch(r.e, screen::keyDown);
        const int row = directory::listRow(r.e, d.lastSlot);
        ASSERT_GE(row, 5);
        ASSERT_LE(row, r.e.usable - 3);
        EXPECT_EQ(r.f.textAt(screen::originX + 2, screen::originY + row, 12), d.lastLine);
    }
}

TEST(BigDirectory, CleanKeepsEveryLiveRecord) {
    for (const BigDir& d : kDirs) {
        if (d.deletedFiles == 0) continue;
        SCOPED_TRACE(std::string(d.image) + " " + d.path);
        OPEN_BIG(r, d);
        r.chr('y');
        ASSERT_TRUE(r.run(directory::cleanCommand));
        EXPECT_EQ(r.e.lastSlot, d.lastSlot - d.deletedFiles);
        ASSERT_EQ(directory::writeChanges(r.e, "dir"), 1);
        const Judged j = judge(r, d.mtoolsDir, " TXT ");
        EXPECT_EQ(j.lines, d.userFiles);
        EXPECT_TRUE(j.clean);
    }
}

TEST(BigDirectory, DeleteAndUndelOfTheLastRecords) {
    for (const BigDir& d : kDirs) {
        SCOPED_TRACE(std::string(d.image) + " " + d.path);
        OPEN_BIG(r, d);
        // The last live file: the record in front of LAST.TXT, or the last
        // record of a directory without it.
        const int victim = d.deletedFiles > 0 ? d.lastSlot - 1 : d.lastSlot;
        r.at(victim);
        const uint16_t cluster = r.record(victim).firstCluster;
        r.chr('y');
        ASSERT_TRUE(r.run(directory::deleteRecord));
        EXPECT_EQ(r.record(victim).name[0], 0xE5);
        if (cluster >= 2) {
            EXPECT_EQ(r.fat(cluster), 0);
        }
        if (d.deletedFiles > 0) {
            r.at(d.lastSlot);  // LAST.TXT, deleted, its cluster free
            r.chr('y');
            r.chr('L');
            r.key(opsrig::key::enter);
            ASSERT_TRUE(r.run(directory::undeleteRecord));
            EXPECT_EQ(r.record(d.lastSlot).name[0], 'L');
        }
        ASSERT_EQ(directory::writeChanges(r.e, "dir"), 1);
        const Judged j = judge(r, d.mtoolsDir, " TXT ");
        EXPECT_EQ(j.lines, d.userFiles - 1 + (d.deletedFiles > 0 ? 1 : 0));
        EXPECT_TRUE(j.clean);
        if (d.deletedFiles > 0) {
            EXPECT_EQ(judge(r, d.mtoolsDir, "^LAST *TXT *100 ").lines, 1);
        }
    }
}

}  // namespace
