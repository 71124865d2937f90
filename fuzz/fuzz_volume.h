// A small FAT volume made from a fuzzer's input, for the FAT and directory
// harnesses: the geometry from a few header bytes, then the root directory,
// the first data clusters and the FAT copy, each from the input as far as
// it goes. Only the sectors up to the last given cluster exist: the rest of
// the data area reads as unreadable, as on a short image.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "check.h"
#include "disk/mount.h"
#include "format/fatfmt.h"
#include "platform/fake.h"
#include "support/testvolume.h"

namespace fuzzvol {

struct Volume {
    testvol::Geometry g;
    std::vector<uint8_t> image;
    uint32_t highest = 0;
    uint32_t clustersGiven = 0;
    size_t fatOffset() const { return static_cast<size_t>(g.reservedSectors) * g.bytesPerSector; }
    size_t fatBytes() const { return static_cast<size_t>(g.sectorsPerFat) * g.bytesPerSector; }
};

// Header: byte 0 bit 0 a 16-bit FAT, bits 1-2 the sectors per cluster (1,
// 2, 4, 8), bits 3-4 the root's sectors (1 to 4), bit 5 the full range of
// cluster counts; bytes 1-2 the highest cluster; byte 3 how many data clusters the input holds (0 to 31).
// false when the input is too short for the header.
inline bool make(const uint8_t* data, size_t size, Volume& v) {
    if (size < 4) return false;
    const bool fat16 = data[0] & 1;
    const uint32_t pick = static_cast<uint32_t>(data[1]) << 8 | data[2];
    // Mostly small volumes (bit 5 clear), so that a run stays short; a
    // 16-bit FAT of up to 8,192 clusters sees every width and mark.
    const bool big = data[0] & 0x20;
    v.highest = fat16 ? 4087 + pick % (big ? 4096 : 32) : 2 + pick % (big ? 4085 : 300);
    testvol::Geometry& g = v.g;
    g.bytesPerSector = 512;
    g.sectorsPerCluster = static_cast<uint8_t>(1u << ((data[0] >> 1) & 3));
    g.reservedSectors = 1;
    g.fatCount = 2;
    g.rootEntries = static_cast<uint16_t>(16 * (1 + ((data[0] >> 3) & 3)));
    g.media = 0xF8;
    const uint32_t fatBytes = fatfmt::fatBytesNeeded(fatfmt::widthOf16(fat16), v.highest);
    g.sectorsPerFat = static_cast<uint16_t>((fatBytes + 511) / 512);
    g.totalSectors = g.firstDataSector() + (v.highest - 1) * g.sectorsPerCluster;
    v.clustersGiven = std::min<uint32_t>(data[3] % 32, v.highest - 1);

    const uint8_t* in = data + 4;
    size_t left = size - 4;
    auto take = [&](uint8_t* out, size_t n) {
        size_t k = std::min(n, left);
        if (k) std::memcpy(out, in, k);
        in += k;
        left -= k;
    };
    const uint32_t sectors = g.firstDataSector() + v.clustersGiven * g.sectorsPerCluster;
    v.image.assign(static_cast<size_t>(sectors) * g.bytesPerSector, 0);
    const std::vector<uint8_t> boot = testvol::bootSector(g);
    std::copy(boot.begin(), boot.begin() + 512, v.image.begin());
    const size_t root = static_cast<size_t>(g.firstDirSector()) * g.bytesPerSector;
    take(v.image.data() + root, static_cast<size_t>(g.rootEntries) * 32);
    take(v.image.data() + static_cast<size_t>(g.firstDataSector()) * g.bytesPerSector,
         static_cast<size_t>(v.clustersGiven) * g.sectorsPerCluster * g.bytesPerSector);
    // The FAT: the media entries, then what the input gives from entry 2 on
    // (the rest free); the second copy the same.
    uint8_t* fat = v.image.data() + v.fatOffset();
    fatfmt::setFatEntry(fat, v.fatBytes(), fatfmt::widthOf16(fat16), 0, static_cast<uint16_t>((fat16 ? 0xFF00 : 0x0F00) | g.media));
    fatfmt::setFatEntry(fat, v.fatBytes(), fatfmt::widthOf16(fat16), 1, fat16 ? 0xFFFF : 0x0FFF);
    const size_t start = fat16 ? 4 : 3;
    take(fat + start, v.fatBytes() - start);
    std::memcpy(fat + v.fatBytes(), fat, v.fatBytes());
    return true;
}

// The volume as a drive of the fake platform, in a drive session as the
// start-up makes it (its FAT read: session.fatResult), on a fake screen of
// the given size.
struct Mounted {
    plat::FakeScope scope;
    testvol::Mounted session;
    explicit Mounted(const Volume& v, uint16_t columns = 80, uint8_t rows = 25)
        : scope(columns, rows), session(testvol::mount(scope.fake, v.image)) {
        FUZZ_CHECK(session.dp.highestCluster == v.highest);
    }
    std::vector<uint8_t>& disk() { return scope.fake.drives[session.drive].data; }
};

}  // namespace fuzzvol
