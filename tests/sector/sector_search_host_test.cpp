// The sector search over the host's drive layer: an image file seen in place
// that is cut short while the search runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "platform/fake_drives.h"
#include "platform/host/drives.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "sector/editor_state.h"
#include "support/fixtures.h"

namespace {

using HostDrives = hostdrives::FakeMachineOverDrives;

std::string cutPath;
bool cut = false;

// The first poll of the search (after its first run) cuts the image to 16 MiB.
bool cutTheImage(plat::FakePlatform&) {
    if (!cut) {
        cut = true;
        EXPECT_EQ(::truncate(cutPath.c_str(), 16 << 20), 0);
    }
    return false;
}

void put(std::vector<uint8_t>& image, uint32_t sector, int offset, const char* text) {
    std::memcpy(image.data() + sector * 512u + static_cast<unsigned>(offset), text, std::strlen(text));
}

TEST(SectorSearchOnImages, AnImageCutShortDuringTheSearchIsReadInstead) {
    REQUIRE_IMAGE(img, "fat16-32m.img");
    std::vector<uint8_t> image = fixtures::readFile(img);
    ASSERT_EQ(image.size(), 32u << 20);
    put(image, 8000, 100, "NEEDLE");   // 4 MiB in: stays
    put(image, 60000, 7, "NEEDLE");    // 30 MiB in: cut away
    cutPath = ::testing::TempDir() + std::to_string(::getpid()) + "-cut-search.img";
    {
        std::ofstream out(cutPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    hostdrives::unmountAll();
    hostdrives::MountRequest r;
    r.path = cutPath;
    r.drive = 0;
    std::string error, notice;
    ASSERT_TRUE(hostdrives::mountImage(r, &error, &notice)) << error;

    HostDrives machine;
    plat::Backend* previous = plat::installed();
    plat::install(&machine);
    screen::startScreen();
    sector::resetGlobals();
    disk::DriveSession session;
    ASSERT_EQ(disk::getDriveParams(0, session.dp), 1);
    disk::allocateFat(session.dp, session.fat);
    ASSERT_GE(disk::readFat(0, session.dp, session.fat), 0);
    ASSERT_TRUE(disk::sizeWorkAreas(session));
    uint32_t current = 0;
    sector::SectorEditorState e;
    plat::AlignedBuffer scratch;
    sector::setUpEditor(e, session, current, scratch);
    std::memcpy(sector::globals.searchPattern, "NEEDLE", 6);
    sector::globals.searchPatternLength = 6;
    cut = false;
    machine.onEmpty = cutTheImage;
    auto search = [&] {
        try {
            sector::sectorSearch(e, 1, true);
        } catch (const plat::FakeKeysExhausted&) {
            // the report waits for a key
        }
    };

    sector::globals.lastSearchSector = 1;  // F5 from sector 0
    search();
    EXPECT_TRUE(cut);
    EXPECT_EQ(current, 8000u);
    EXPECT_EQ(e.top * 16 + e.cursorCol, 100);
    EXPECT_EQ(e.mode, sector::SectorEditorMode::edit);

    // On from there: the view fails where the file now ends, the rest is
    // read, and what was cut away is not found.
    search();
    EXPECT_EQ(current, 8000u);
    EXPECT_EQ(machine.textAt(24, 11, 16), SJS("見つかりません。"));
    EXPECT_GT(machine.scansAsked, 0);

    plat::install(previous);
    hostdrives::unmountAll();
    ::unlink(cutPath.c_str());
}

}  // namespace
