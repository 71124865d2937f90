// Long names of 15, 16 and 20 long-name records (longsets.img of
// mk-longsets.sh): the listing marks the end record of each set '-', and
// Delete takes the whole set, so that the written volume is clean for
// fsck.fat and mtools no longer lists the file; Undel brings it back whole.
#include <gtest/gtest.h>

#include <string>

#include "directory/dir_ops_rig.h"
#include "disk/longname.h"

namespace {

using opsrig::Rig;

struct LongSet {
    int slot;     // the short-name record
    int records;  // its long-name records, in front of it
    const char* alias;
};
const LongSet kSets[] = {{16, 15, "AAAAAA~1"}, {33, 16, "BBBBBB~1"}, {54, 20, "CCCCCC~1"}};

std::string mdirOf(const Rig& r) {
    fixtures::TempFile file("longsets-judged.img");
    filetest::writeHostFile(file.path, r.f.drives[static_cast<size_t>(r.session.drive)].data);
    std::string out;
    fixtures::run("mdir -i '" + file.path + "' ::", &out);
    out += filetest::fsck(file.path) == 0 ? "fsck: clean" : "fsck: FAULTS";
    return out;
}

#define OPEN_SETS(rig)                                \
    REQUIRE_TEST_IMAGE(image_, "longsets.img");       \
    Rig rig(image_);                                  \
    ASSERT_TRUE(rig.opened)

TEST(LongSets, TheEndRecordOfEverySetShowsAMinus) {
    OPEN_SETS(r);
    for (const LongSet& s : kSets) {
        SCOPED_TRACE(s.alias);
        const int farthest = s.slot - s.records;
        r.e.topSlot = farthest;
        directory::drawEntryList(r.e);
        const int y = screen::originY + 5;
        EXPECT_EQ(r.f.textAt(screen::originX + 2, y, 2), " -");
        // Every other record of the set shows '+'.
        for (int k = farthest + 1; k < s.slot && k - farthest <= r.e.usable - 8; ++k)
            EXPECT_EQ(r.f.textAt(screen::originX + 2, y + k - farthest, 2), " +") << k;
    }
}

TEST(LongSets, DeleteTakesTheWholeSetAndUndelBringsItBack) {
    for (const LongSet& s : kSets) {
        SCOPED_TRACE(s.alias);
        OPEN_SETS(r);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(r.record(s.slot).name), 8), s.alias);
        int first = -1;
        ASSERT_TRUE(disk::findLongNameSet(*r.image, s.slot, first));
        EXPECT_EQ(first, s.slot - s.records);
        r.at(s.slot);
        r.chr('y');
        ASSERT_TRUE(r.run(directory::deleteRecord));
        for (int k = s.slot - s.records; k <= s.slot; ++k) EXPECT_EQ(r.record(k).name[0], 0xE5) << k;
        EXPECT_EQ(r.record(s.slot - s.records - 1).name[0] == 0xE5, false);
        ASSERT_EQ(directory::writeChanges(r.e, "dir"), 1);
        std::string listing = mdirOf(r);
        EXPECT_EQ(listing.find(s.alias), std::string::npos) << listing;
        EXPECT_NE(listing.find("2 files"), std::string::npos) << listing;
        EXPECT_NE(listing.find("fsck: clean"), std::string::npos) << listing;

        r.chr('y');
        r.chr(s.alias[0]);
        r.key(opsrig::key::enter);
        ASSERT_TRUE(r.run(directory::undeleteRecord));
        ASSERT_EQ(directory::writeChanges(r.e, "dir"), 1);
        listing = mdirOf(r);
        EXPECT_NE(listing.find(std::string(s.alias) + " TXT"), std::string::npos) << listing;
        EXPECT_NE(listing.find("3 files"), std::string::npos) << listing;
        EXPECT_NE(listing.find("fsck: clean"), std::string::npos) << listing;
    }
}

}  // namespace
