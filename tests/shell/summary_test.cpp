// The drive summary's Free back in the main menu: counted again from the
// in-memory FAT after a screen changed it, written or not.
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "shell/main_menu.h"
#include "shell_support.h"
#include "support/bios_keys.h"
#include "test_image.h"

namespace {

using shelltest::runTorv;
namespace key = ::bioskey;

TEST(MenuSummary, FreeIsCountedAgainAfterAScreenChangedTheFat) {
    struct Case {
        const char* what;
        char writeAnswer;  // the FAT editor's question on leaving
    } cases[] = {{"changes left in memory", 'n'}, {"changes written", 'y'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.addDrive(testimage::floppy144(100));  // the chain 2 .. 101
        // The FAT editor: edit mode, cluster 2, Delete (Shift+F4) with yes,
        // then F10.
        f.pushChar('2');
        f.pushKey(key::f(1));
        f.pushKey(key::f(4));
        f.pushText("2");
        f.pushKey(key::enter);
        f.pushKey(key::shiftF(4), key::shift);
        f.pushChar('y');
        f.pushKey(key::f(10));
        f.pushChar(static_cast<uint8_t>(c.writeAnswer));
        ASSERT_TRUE(runTorv().waiting);
        ASSERT_EQ(f.textAt(2, 5, 6), "\x83\x66\x83\x42\x83\x58") << "back in the menu";  // "ディス"
        EXPECT_EQ(f.textAt(65, 2, 14), "Free : 1457K  ") << "2847 free clusters of 512 bytes";
        EXPECT_EQ(f.attrAt(72, 2), screen::colNormal);
        EXPECT_EQ(f.textAt(50, 2, 15), "Total : 1457K  ");
        EXPECT_EQ(shell::menu.freeBytes, 2847u * 512u);
        EXPECT_EQ(f.shown[2 * 80 + 72], f.screen[2 * 80 + 72]) << "shown";
    }
}

}  // namespace
