// The surface check over the host's drive layer on a fixture image: a spot
// of the image file that cannot be read fails the read-ahead block holding
// it, the layer falls back to single sectors, and the check finds exactly
// the cluster of that sector, through the read-ahead blocks and through
// direct reads alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "fat/fat_internal.h"
#include "platform/fake_drives.h"
#include "platform/host/drives.h"
#include "screen/screen.h"
#include "support/fixtures.h"
#include "support/host_mount.h"
#include "support/idle_keys.h"

namespace {

// floppy144.img: cluster c is sector 31 + c. Free cluster 600 lies in the
// second read-ahead block, which nothing has read before the check.
constexpr uint64_t kBadByte = (31 + 600) * 512 + 100;

// The fake machine over the host's drives, its reads from the medium too.
struct Machine : hostdrives::FakeMachineOverDrives {
    int readSectorsFromMedium(int drive, uint32_t first, uint16_t count, void* buffer) override {
        return hostdrives::readSectorsFromMedium(drive, first, count, buffer);
    }
};

bool spotFails(uint64_t position, size_t bytes) { return position <= kBadByte && kBadByte < position + bytes; }

TEST(FatCheckOnImages, AnUnreadableSpotFailsOnlyItsCluster) {
    REQUIRE_IMAGE(img, "floppy144.img");
    const std::vector<unsigned char> bytes = fixtures::readFile(img);
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-check.img";
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        std::string error;
        ASSERT_TRUE(hostmount::mountCopyAsA(path, bytes, &error)) << error;
        hostdrives::setDirectReadsOfFiles(direct);

        Machine machine;
        plat::Backend* previous = plat::installed();
        plat::install(&machine);
        screen::startScreen();
        disk::DriveSession session;
        ASSERT_EQ(disk::getDriveParams(0, session.dp), 1);
        disk::allocateFat(session.dp, session.fat);
        ASSERT_GE(disk::readFat(0, session.dp, session.fat), 0);
        ASSERT_TRUE(disk::sizeWorkAreas(session));
        const std::vector<uint16_t> before = session.fat.entry;

        machine.pushKey(0x4300);  // F9
        for (char c : std::string("2")) machine.pushChar(static_cast<uint8_t>(c));
        machine.pushKey(0x1C0D);
        for (char c : std::string("B20")) machine.pushChar(static_cast<uint8_t>(c));
        machine.pushKey(0x1C0D);
        idlekeys::reset();
        machine.onEmpty = idlekeys::endWhenIdle;
        hostdrives::setHostReadFault(spotFails);
        fat::FatEditorState st;
        try {
            ASSERT_TRUE(fat::setUpEditor(st, session, 2));
            while (!st.quit) fat::loopTurn(st);
        } catch (const plat::FakeKeysExhausted&) {
        }
        hostdrives::setHostReadFault(nullptr);
        hostdrives::setDirectReadsOfFiles(false);

        EXPECT_EQ(fat::cursorCluster(st), 0xB20);  // the whole range was checked
        std::vector<uint16_t> want = before;
        want[600] = 0xFF7;
        EXPECT_EQ(session.fat.entry, want);
        EXPECT_EQ(machine.textAt(55, 4, 4), "0258");
        EXPECT_EQ(machine.textAt(55, 5, 4), "    ");  // one finding only
        plat::install(previous);
    }
    hostdrives::unmountAll();
    ::unlink(path.c_str());
}

}  // namespace
