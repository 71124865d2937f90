// A small FAT12 volume on the fake machine with the sector editor's state
// around it, and the key words the tests type.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "platform/fake.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "sector/editor_state.h"
#include "sector/sector_editor.h"

namespace rig {

// BIOS key words as the fake keyboard takes them.
namespace key {
constexpr uint16_t up = 0x4800, down = 0x5000, left = 0x4B00, right = 0x4D00;
constexpr uint16_t pgUp = 0x4900, pgDn = 0x5100, ins = 0x5200, del = 0x5300, home = 0x4700, end = 0x4F00;
constexpr uint16_t esc = 0x011B, enter = 0x1C0D, bs = 0x0E08;
constexpr uint16_t altUp = 0x9800, altDown = 0xA000, altLeft = 0x9B00, altRight = 0x9D00;
constexpr uint16_t f(int n) { return static_cast<uint16_t>((n <= 10 ? 0x3A + n : 0x85 + n - 11) << 8); }
constexpr uint16_t shiftF(int n) { return static_cast<uint16_t>((0x53 + n) << 8); }
constexpr uint16_t ctrlF(int n) { return static_cast<uint16_t>((0x5D + n) << 8); }
constexpr uint8_t shift = 1, ctrl = 4, alt = 8;
}  // namespace key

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

namespace detail {

inline long emptyPolls = 0;

// The editor waits for keys by polling; once the script is used up, a long
// run of empty polls ends the run (a search in progress polls once a sector).
inline bool endWhenIdle(plat::FakePlatform&) {
    if (++emptyPolls > 20000) throw plat::FakeKeysExhausted{};
    return false;
}

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void dirEntry(uint8_t* p, const char* name11, uint8_t attributes, uint16_t cluster, uint32_t size) {
    std::memcpy(p, name11, 11);
    p[11] = attributes;
    detail::put16(p + 26, cluster);
    detail::put16(p + 28, static_cast<uint16_t>(size));
    detail::put16(p + 30, static_cast<uint16_t>(size >> 16));
}

}  // namespace detail

// Encodes a 12-bit FAT into the image's FAT copies.
inline void writeFat12(std::vector<uint8_t>& image, const disk::FatTable& fat, int fatStart, int copies, int sectorsPerFat) {
    for (int c = 0; c < copies; ++c) {
        uint8_t* base = image.data() + static_cast<size_t>(fatStart + c * sectorsPerFat) * 512;
        std::memset(base, 0, static_cast<size_t>(sectorsPerFat) * 512);
        for (size_t n = 0; n + 1 < fat.entry.size(); n += 2) {
            uint16_t a = fat.entry[n] & 0xFFF, b = fat.entry[n + 1] & 0xFFF;
            size_t off = n / 2 * 3;
            if (off + 2 >= static_cast<size_t>(sectorsPerFat) * 512) break;
            base[off] = static_cast<uint8_t>(a);
            base[off + 1] = static_cast<uint8_t>((a >> 8) | (b << 4));
            base[off + 2] = static_cast<uint8_t>(b >> 4);
        }
    }
}

inline Rig::Rig(int rows, int columns) : scope(static_cast<uint16_t>(columns), static_cast<uint8_t>(rows)), f(scope.fake) {
    screen::startScreen();
    sector::resetGlobals();
    disk::fatKind = disk::FatKind{};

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

    fat.entry.assign(dp.highestCluster + 2, 0);
    fat.entry[0] = 0xFF8;
    fat.entry[1] = 0xFFF;
    fat.entry[5] = 9;
    fat.entry[9] = 7;
    fat.entry[7] = 0xFFF;
    fat.entry[12] = 13;
    fat.entry[13] = 0xFFF;
    fat.complete = true;

    std::vector<uint8_t> img(44 * 512, 0);
    uint8_t* boot = img.data();
    boot[0] = 0xEB, boot[1] = 0x3C, boot[2] = 0x90;
    std::memcpy(boot + 3, "TORVTEST", 8);
    detail::put16(boot + 11, 512);
    boot[13] = 2;
    detail::put16(boot + 14, 1);
    boot[16] = 2;
    detail::put16(boot + 17, 16);
    detail::put16(boot + 19, 44);
    boot[21] = 0xF8;
    detail::put16(boot + 22, 1);
    detail::put16(boot + 24, 9);
    detail::put16(boot + 26, 2);
    boot[38] = 0x29;
    std::memcpy(boot + 43, "TORVTEST   FAT12   ", 19);
    boot[510] = 0x55, boot[511] = 0xAA;
    writeFat12(img, fat, 1, 2, 1);
    detail::dirEntry(img.data() + 3 * 512, "FILE    BIN", 0x20, 5, 3000);
    detail::dirEntry(img.data() + 3 * 512 + 32, "DIR        ", 0x10, 12, 0);
    for (uint32_t s = 4; s < 44; ++s)
        for (int i = 0; i < 512; ++i) img[s * 512 + static_cast<size_t>(i)] = static_cast<uint8_t>(s + i);
    drive = f.addDrive(std::move(img), 512);

    EXPECT_TRUE(disk::sizeWorkAreas(session));
}

inline void Rig::run() {
    detail::emptyPolls = 0;
    if (!f.onEmpty) f.onEmpty = detail::endWhenIdle;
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
