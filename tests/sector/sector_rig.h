// A small FAT12 volume on the fake machine with the sector editor's state
// around it, and the key words the tests type.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bios_keys.h"

#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "format/fatfmt.h"
#include "support/testvolume.h"
#include "platform/fake.h"
#include "support/idle_keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "sector/editor_state.h"
#include "sector/sector_editor.h"

namespace rig {

namespace key = ::bioskey;

// Geometry of the small volume: 512-byte sectors, 2 sectors per cluster,
// 1 reserved sector, 2 FATs of 1 sector, 16 root entries (1 sector):
// FAT at 1-2, root at 3, data from 4; clusters 2-21, last sector 43.
// Chains: 5 -> 9 -> 7 (it goes down at the end), FILE.BIN owns it;
// 12 -> 13, DIR is a directory; every other cluster is free.
// Data sector s holds byte (s + i) & 0xFF at offset i.
struct Rig {
    plat::FakeScope scope;
    plat::FakePlatform& f;
    disk::DriveSession session;
    disk::DriveParams& dp = session.dp;
    disk::FatTable& fat = session.fat;
    int& drive = session.drive;
    uint32_t sector = 0;
    bool finished = false;  // the editor returned (rather than running out of keys)

    explicit Rig(int rows = 25, int columns = 80);

    std::vector<uint8_t>& image() { return f.drives[static_cast<size_t>(drive)].data; }
    uint8_t* sectorBytes(uint32_t s) { return image().data() + static_cast<size_t>(s) * 512; }

    void key(uint16_t word, uint8_t shift = 0) { f.pushKey(word, shift); }
    void chr(uint8_t c, uint8_t shift = 0) { f.pushChar(c, shift); }
    void text(const std::string& cp932) { f.pushText(cp932); }
    // Runs the editor on the queued keys; it stops where the keys run out.
    void run();

    std::string at(int x, int y, int n) const { return f.textAt(x, y, n); }
    uint8_t attr(int x, int y) const { return f.attrAt(x, y); }
    int beeps() const;  // BEL bytes written so far
    // The header's sector number (columns 13-20 of row 4), as a number.
    long headerSector() const;
};

inline Rig::Rig(int rows, int columns) : scope(static_cast<uint16_t>(columns), static_cast<uint8_t>(rows)), f(scope.fake) {
    screen::startScreen();
    sector::resetGlobals();

    dp.bytesPerSector = 512;
    dp.highestSectorInCluster = 1;
    dp.clusterShift = 1;
    dp.reservedSectors = 1;
    dp.fatCount = 2;
    dp.rootEntries = 16;
    dp.firstDataSector = 4;
    dp.highestCluster = 21;
    dp.sectorsPerFat = 1;
    dp.firstDirSector = 3;
    dp.mediaDescriptor = 0xF8;

    disk::allocateFat(dp, fat);
    fat.entry[0] = 0xFF8;
    fat.entry[1] = 0xFFF;
    fat.entry[5] = 9;
    fat.entry[9] = 7;
    fat.entry[7] = 0xFFF;
    fat.entry[12] = 13;
    fat.entry[13] = 0xFFF;
    fat.complete = true;

    testvol::Geometry g;
    g.sectorsPerCluster = 2;
    g.rootEntries = 16;
    g.totalSectors = 44;
    g.sectorsPerFat = 1;
    g.media = 0xF8;
    g.sectorsPerTrack = 9;
    g.oem = "TORVTEST";
    g.label = "TORVTEST   FAT12   ";
    std::vector<uint8_t> img = testvol::makeVolume(g);
    for (size_t n = 0; n < fat.entry.size(); ++n) testvol::setFat(img, g, static_cast<uint32_t>(n), fat.entry[n]);
    testvol::putRecord(img, testvol::rootSlot(g, 0), "FILE    BIN", 0x20, 5, 3000);
    testvol::putRecord(img, testvol::rootSlot(g, 1), "DIR        ", 0x10, 12, 0);
    for (uint32_t s = 4; s < 44; ++s)
        for (int i = 0; i < 512; ++i) img[s * 512 + static_cast<size_t>(i)] = static_cast<uint8_t>(s + i);
    drive = f.addDrive(std::move(img), 512);

    EXPECT_TRUE(disk::sizeWorkAreas(session));
}

inline void Rig::run() {
    // The editor waits for keys by polling (a search in progress polls once
    // a sector).
    idlekeys::reset();
    if (!f.onEmpty) f.onEmpty = idlekeys::endWhenIdle;
    finished = false;
    try {
        sector::runSectorEditor(session, sector);
        finished = true;
    } catch (const plat::FakeKeysExhausted&) {
    }
}

inline int Rig::beeps() const { return static_cast<int>(std::count(f.out.begin(), f.out.end(), '\a')); }

inline long Rig::headerSector() const {
    std::string t = at(13, 4, 8);
    long v = 0;
    bool any = false;
    for (char c : t)
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0'), any = true;
    return any ? v : -1;
}

}  // namespace rig
