// Where the sector editor's export writes: a name that begins with '\' is a
// file on the drive being edited; a host path that names a mounted image is
// refused before anything is opened.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "sector/sector_rig.h"

namespace {

using rig::Rig;
namespace key = rig::key;

std::vector<uint8_t> readDriveFile(const char* path) {
    plat::File* f = plat::fileOpen(path, "rb");
    if (!f) return {};
    std::vector<uint8_t> data(8192);
    data.resize(plat::fileRead(f, data.data(), data.size()));
    plat::fileClose(f);
    return data;
}

TEST(SectorExportDestination, ABackslashNamesTheDriveBeingEdited) {
    for (uint16_t command : {key::ctrlF(1), key::ctrlF(2)}) {
        SCOPED_TRACE(command);
        Rig r;
        r.sector = 20;
        const std::vector<uint8_t> want(r.sectorBytes(20), r.sectorBytes(20) + 512);
        r.key(command, key::ctrl);
        if (command == key::ctrlF(2)) {  // the range 20 .. 20
            r.text("14");
            r.chr(0x0D);
            r.text("14");
            r.chr(0x0D);
        }
        r.text("\\EXP.BIN");
        r.key(key::enter);
        r.run();
        EXPECT_EQ(readDriveFile("A:\\EXP.BIN"), want);
        EXPECT_TRUE(r.f.files.empty()) << "no host file: " << r.f.files.begin()->first;
    }
}

TEST(SectorExportDestination, AMountedImageIsRefusedBeforeItIsOpened) {
    for (uint16_t command : {key::ctrlF(1), key::ctrlF(2)}) {
        SCOPED_TRACE(command);
        Rig r;
        r.sector = 20;
        r.f.files["d.img"].data.assign(1024, 0x11);
        r.f.mountedHostPaths = {"d.img"};
        r.key(command, key::ctrl);
        if (command == key::ctrlF(2)) {
            r.text("14");
            r.chr(0x0D);
            r.text("15");
            r.chr(0x0D);
        }
        r.text("d.img");
        r.key(key::enter);
        r.run();
        const std::string failed = SJS("ｾｸﾀ の書き出しに失敗しました");
        EXPECT_EQ(r.at(24, 11, static_cast<int>(failed.size())), failed);
        EXPECT_EQ(r.f.files["d.img"].data, std::vector<uint8_t>(1024, 0x11)) << "nothing appended";
    }
    // Another host file is written as before.
    Rig r;
    r.sector = 20;
    r.f.mountedHostPaths = {"d.img"};
    r.key(key::ctrlF(1), key::ctrl);
    r.text("e.img");
    r.key(key::enter);
    r.run();
    EXPECT_EQ(r.f.files["e.img"].data.size(), 512u);
}

}  // namespace
