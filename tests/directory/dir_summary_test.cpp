// The header's Free in the directory editor: counted again from the FAT in
// memory whenever the records' counts are drawn, after Delete, Undel, Wipe
// and Copy alike.
#include <functional>

#include <gtest/gtest.h>

#include "directory/dir_ops_rig.h"

namespace {

using opsrig::Rig;
namespace key = opsrig::key;

// hostdest.img: 2847 clusters of 512 bytes, 6 of them used (X.BIN, slot 2,
// takes three): 1,454,592 bytes free.
TEST(DirectoryHeader, FreeFollowsTheFatAfterEachCommand) {
    REQUIRE_TEST_IMAGE(image, "hostdest.img");
    struct Step {
        const char* what;
        std::function<void(Rig&)> keys;
        void (*command)(directory::DirectoryEditorState&);
        const char* free;  // the header's Free field afterwards
    };
    const Step steps[] = {
        {"Delete X.BIN", [](Rig& r) { r.chr('y'); }, directory::deleteRecord, "1456K  "},
        {"Undel X.BIN", [](Rig& r) { r.chr('y'); r.chr('X'); r.key(key::enter); }, directory::undeleteRecord, "1454K  "},
        // Copy writes what Delete and Undel left unwritten first.
        {"Copy X.BIN into \\SUB", [](Rig& r) { r.chr('y'); r.text("A:\\SUB"); r.key(key::enter); r.chr(' '); },
         directory::copyRecord, "1453K  "},
        {"Wipe X.BIN", [](Rig& r) { r.chr('y'); r.chr('y'); }, directory::wipeRecord, "1454K  "},
    };
    Rig r(image);
    ASSERT_TRUE(r.opened);
    r.at(2);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.keys(r);
        r.run(s.command);
        EXPECT_EQ(r.f.textAt(screen::originX + 72, screen::originY + 2, 7), s.free);
        EXPECT_EQ(r.f.attrAt(screen::originX + 72, screen::originY + 2), screen::colNormal);
        EXPECT_EQ(r.f.textAt(screen::originX + 58, screen::originY + 2, 7), "1457K  ");
        EXPECT_EQ(r.f.shown[static_cast<size_t>(screen::originY + 2) * 80 + screen::originX + 72],
                  r.f.screen[static_cast<size_t>(screen::originY + 2) * 80 + screen::originX + 72])
            << "shown";
    }
}

}  // namespace
