// The tests' one builder of FAT volumes in memory (the disk tests, the
// editors' rigs, the shell tests and the benchmarks): a boot sector with its
// BPB, FAT copies with the media entries and an empty root, plus helpers to
// place FAT entries and directory records in the raw image. The bytes are
// laid out by the format module, as the program reads them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format/fatfmt.h"

namespace testvol {

using fatfmt::put16;
using fatfmt::put32;

struct Geometry {
    uint16_t bytesPerSector = 512;
    uint8_t sectorsPerCluster = 1;
    uint16_t reservedSectors = 1;
    uint8_t fatCount = 2;
    uint16_t rootEntries = 224;
    uint32_t totalSectors = 2880;
    uint16_t sectorsPerFat = 9;
    uint8_t media = 0xF0;
    uint16_t sectorsPerTrack = 18;
    uint16_t heads = 2;
    const char* oem = "TESTVOL ";   // 8 bytes
    const char* label = nullptr;    // with the extended boot record: 11 bytes of label, then 8 of type

    uint32_t firstDirSector() const { return reservedSectors + static_cast<uint32_t>(fatCount) * sectorsPerFat; }
    uint32_t firstDataSector() const {
        return firstDirSector() + (static_cast<uint32_t>(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector;
    }
    uint32_t clusters() const { return (totalSectors - firstDataSector()) / sectorsPerCluster; }
    int namedWidth() const {
        if (!label) return 0;
        if (std::memcmp(label + 11, "FAT12   ", 8) == 0) return 12;
        return std::memcmp(label + 11, "FAT16   ", 8) == 0 ? 16 : 0;
    }
    bool fat16() const { return fatfmt::isFat16(clusters() + 1, namedWidth()); }
    fatfmt::FatWidth width() const { return fatfmt::widthOf16(fat16()); }
    uint32_t clusterOffset(fatfmt::Cluster cluster) const {
        return (static_cast<uint32_t>(cluster - 2) * sectorsPerCluster + firstDataSector()) * bytesPerSector;
    }
};

// The FAT16 volume with the most clusters the program serves (65,524).
inline Geometry largestFat16() {
    Geometry g;
    g.rootEntries = 512;
    g.sectorsPerFat = 256;
    g.media = 0xF8;
    g.totalSectors = 1 + 2 * 256 + 32 + 65524;
    return g;
}

// Sets FAT entry n in every copy of the raw image.
inline void setFat(std::vector<uint8_t>& img, const Geometry& g, fatfmt::Cluster n, fatfmt::Cluster value) {
    const size_t size = static_cast<size_t>(g.sectorsPerFat) * g.bytesPerSector;
    for (uint32_t k = 0; k < g.fatCount; ++k) {
        uint8_t* fat = img.data() + (g.reservedSectors + k * g.sectorsPerFat) * static_cast<size_t>(g.bytesPerSector);
        fatfmt::setFatEntry(fat, size, g.width(), n, value);
    }
}

// The boot sector alone (bytesPerSector bytes, at least 512).
inline std::vector<uint8_t> bootSector(const Geometry& g) {
    std::vector<uint8_t> sector(std::max<size_t>(512, g.bytesPerSector), 0);
    uint8_t* b = sector.data();
    b[0] = 0xEB;
    b[1] = 0x3C;
    b[2] = 0x90;
    std::memcpy(b + 3, g.oem, 8);
    put16(b + 11, g.bytesPerSector);
    b[13] = g.sectorsPerCluster;
    put16(b + 14, g.reservedSectors);
    b[16] = g.fatCount;
    put16(b + 17, g.rootEntries);
    if (g.totalSectors < 0x10000) {
        put16(b + 19, static_cast<uint16_t>(g.totalSectors));
    } else {
        put32(b + 32, g.totalSectors);
    }
    b[21] = g.media;
    put16(b + 22, g.sectorsPerFat);
    put16(b + 24, g.sectorsPerTrack);
    put16(b + 26, g.heads);
    if (g.label) {
        b[38] = 0x29;
        std::memcpy(b + 43, g.label, 19);
    }
    b[510] = 0x55;
    b[511] = 0xAA;
    return sector;
}

inline std::vector<uint8_t> makeVolume(const Geometry& g) {
    std::vector<uint8_t> img(static_cast<size_t>(g.totalSectors) * g.bytesPerSector, 0);
    const std::vector<uint8_t> boot = bootSector(g);
    std::copy_n(boot.begin(), std::min(boot.size(), img.size()), img.begin());
    setFat(img, g, 0, static_cast<uint16_t>((g.fat16() ? 0xFF00 : 0x0F00) | g.media));
    setFat(img, g, 1, g.fat16() ? 0xFFFF : 0x0FFF);
    return img;
}

// Writes a short-name record (name and extension as 11 bytes) into the
// 32-byte slot at byte offset `at` of the image.
inline void putRecord(std::vector<uint8_t>& img, size_t at, const std::string& name11, uint8_t attributes,
                      uint16_t firstCluster, uint32_t size = 0) {
    uint8_t* r = img.data() + at;
    std::memset(r, 0, 32);
    std::memset(r, ' ', 11);
    std::memcpy(r, name11.data(), std::min<size_t>(11, name11.size()));
    r[fatfmt::rec::attributes] = attributes;
    put16(r + fatfmt::rec::firstCluster, firstCluster);
    put32(r + fatfmt::rec::size, size);
}

// Byte offset of a root slot.
inline size_t rootSlot(const Geometry& g, int slot) {
    return g.firstDirSector() * static_cast<size_t>(g.bytesPerSector) + 32u * slot;
}
// Byte offset of a slot inside a cluster.
inline size_t clusterSlot(const Geometry& g, fatfmt::Cluster cluster, int slot) { return g.clusterOffset(cluster) + 32u * slot; }

}  // namespace testvol
