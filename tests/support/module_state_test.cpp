// The fixture's reset between two tests: each module's state and test seam,
// changed as a test changes it, is back as the program starts after
// fixtures::resetModuleState().
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/directory.h"
#include "fat/fat_internal.h"
#include "fat/fat_ops.h"
#include "platform/fake.h"
#include "platform/host/drives.h"
#include "platform/host/journal.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "sector/editor_state.h"
#include "shell/main_menu.h"
#include "shell/menu_conf.h"
#include "support/fixtures.h"

namespace {

// An image mounted read-only as drive A:, after the reset.
bool mountA(const std::string& path) {
    hostdrives::MountRequest r;
    r.path = path;
    r.drive = 0;
    r.readOnly = true;
    std::string error, notice;
    const bool ok = hostdrives::mountImage(r, &error, &notice);
    // A failed mount is reported here with its path and reason, and the result is also returned so
    // that a caller can stop with ASSERT_TRUE before it reads from the drive.
    EXPECT_TRUE(ok) << path << ": " << error;
    return ok;
}

// Drive 0 is A:, so an image must be mounted there first. The buffer has room for one 512-byte
// sector, which is why the count stays 1; a result of 0 is success.
bool readsSector(uint32_t sector) {
    uint8_t buffer[512];
    return hostdrives::readSectors(0, sector, 1, buffer) == 0;
}

bool everyReadFails(uint64_t, size_t) { return true; }

// Kept at namespace scope because the menu is handed its address, which has to stay valid after
// the lambda that sets it has returned.
const shell::MenuConf kMenuFile{{"ITEM"}, {"echo"}};

// One row of the table. change runs with the image mounted as A:, expectStart after a reset has
// unmounted it, so a check that reads sectors mounts the image again through its argument.
struct Case {
    const char* state;
    std::function<void()> change;  // as a test leaves it
    std::function<void(const std::string& image)> expectStart;
};

// The fake machine for the screen's cases, installed while one runs.
plat::FakePlatform* machine = nullptr;

const Case kCases[] = {
    {"pending scan code",
     [] {
         // The key has low byte 0 and scan code 0x3B. Were the second half still pending after the
         // reset, the check's read would return 0x3B instead of 'a'.
         machine->pushKey(0x3B00);  // F1: 0 now, its scan code on the next read
         ASSERT_EQ(screen::readCharNoEcho(), 0);
     },
     [](const std::string&) {
         machine->pushChar('a');
         EXPECT_EQ(screen::readCharNoEcho(), 'a');
     }},
    {"held refresh", [] { screen::holdRefreshes(true); },
     [](const std::string&) {
         const long before = machine->refreshCalls;
         screen::putText(0, 0, "X", screen::colNormal);
         screen::refreshRows(0, 0);
         EXPECT_GT(machine->refreshCalls, before);
     }},
    {"bad-sector list",
     [] {
         std::string error;
         // The check reads sectors 0 and 40, the two ends of this range.
         ASSERT_TRUE(hostdrives::setBadSectors("A:0-40", &error)) << error;
     },
     [](const std::string& image) {
         ASSERT_TRUE(mountA(image));
         EXPECT_TRUE(readsSector(0));
         EXPECT_TRUE(readsSector(40));
     }},
    {"host read fault", [] { hostdrives::setHostReadFault(everyReadFails); },
     [](const std::string& image) {
         ASSERT_TRUE(mountA(image));
         EXPECT_TRUE(readsSector(1));
     }},
    {"mounted drive", [] {},
     [](const std::string&) {
         EXPECT_FALSE(hostdrives::isMounted(0));
         EXPECT_EQ(hostdrives::nextFreeDrive(0), 0);
     }},
    {"reserved letter", [] { hostdrives::reserveDrive(0); },
     [](const std::string&) { EXPECT_EQ(hostdrives::nextFreeDrive(0), 0); }},
    {"journal settings",
     [] {
         hostjournal::Settings s;
         s.enabled = true;
         s.directory = "/nonexistent";
         s.fullAfter = 10;
         hostjournal::configure(s);
     },
     [](const std::string&) {
         EXPECT_FALSE(hostjournal::settings().enabled);
         EXPECT_TRUE(hostjournal::settings().directory.empty());
         EXPECT_EQ(hostjournal::settings().fullAfter, -1);
     }},
    {"FAT editor seams",
     [] {
         // The auto parameter lets one captureless lambda fit both seams, even if their second
         // parameters differ in type.
         const auto noOwner = [](disk::DriveSession&, auto, char*) { return disk::OwnerResult{}; };
         fat::ownerSearch = noOwner;
         fat::reachingOwnerSearch = noOwner;
         fat::allocationsLeft = 0;
     },
     [](const std::string&) {
         EXPECT_EQ(fat::ownerSearch, &disk::findOwner);
         EXPECT_EQ(fat::reachingOwnerSearch, &disk::findOwnerReaching);
         EXPECT_EQ(fat::rootEntryMaker, &disk::addRootEntry);
         EXPECT_EQ(fat::allocationsLeft, -1);
     }},
    {"sector editor globals",
     [] {
         // Both values differ from the starting ones (1 and 0), so the check can't pass unless the
         // reset really writes them.
         sector::globals.textMode = 0;
         sector::globals.lastSearchSector = 77;
     },
     [](const std::string&) {
         EXPECT_EQ(sector::globals.textMode, 1);
         EXPECT_EQ(sector::globals.lastSearchSector, 0u);
     }},
    {"main menu",
     [] {
         shell::menu.selected = 3;
         shell::menu.sectorPosition = 99;
         shell::useMenuConf(&kMenuFile);
     },
     [](const std::string&) {
         EXPECT_EQ(shell::menu.selected, 0);
         EXPECT_EQ(shell::menu.sectorPosition, 0u);
         EXPECT_EQ(shell::activeMenuConf(), nullptr);
     }},
};

// Each case runs between two resets: the first drops what the previous case's check left behind,
// the second is the one under test. The table's lambdas reach the fake through machine, since the
// table is built before the fake exists.
TEST(ModuleStateReset, EveryStateAndSeamIsBackAsTheProgramStarts) {
    REQUIRE_TEST_IMAGE(image, "check-12-clean.img");
    plat::FakePlatform fake;
    plat::Backend* const previous = plat::installed();
    machine = &fake;
    plat::install(&fake);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.state);
        fixtures::resetModuleState();
        ASSERT_TRUE(mountA(image));
        // A failed ASSERT in a lambda leaves only that lambda; the loop still goes on to the reset
        // and the check.
        c.change();
        fixtures::resetModuleState();
        c.expectStart(image);
    }
    // Does for the last case what the loop's first reset does for the others.
    fixtures::resetModuleState();
    // The fake is a local of this test, so the earlier backend goes back in before it is
    // destroyed; otherwise the installed pointer would dangle.
    plat::install(previous);
    machine = nullptr;
}

}  // namespace
