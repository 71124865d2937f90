// Small FAT volumes built in memory for the disk tests and the benchmarks:
// a boot sector with its BPB, empty FAT copies and an empty root, plus
// helpers to place FAT entries and directory records in the raw image.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace testvol {

struct Geometry {
    uint16_t bytesPerSector = 512;
    uint8_t sectorsPerCluster = 1;
    uint16_t reservedSectors = 1;
    uint8_t fatCount = 2;
    uint16_t rootEntries = 224;
    uint32_t totalSectors = 2880;
    uint16_t sectorsPerFat = 9;
    uint8_t media = 0xF0;

    uint32_t firstDirSector() const { return reservedSectors + static_cast<uint32_t>(fatCount) * sectorsPerFat; }
    uint32_t firstDataSector() const {
        return firstDirSector() + (static_cast<uint32_t>(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector;
    }
    uint32_t clusters() const { return (totalSectors - firstDataSector()) / sectorsPerCluster; }
    bool fat16() const { return clusters() + 1 >= 4087; }
    uint32_t clusterOffset(uint16_t cluster) const {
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

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Sets FAT entry n in every copy of the raw image.
inline void setFat(std::vector<uint8_t>& img, const Geometry& g, uint32_t n, uint16_t value) {
    for (uint32_t k = 0; k < g.fatCount; ++k) {
        uint8_t* fat = img.data() + (g.reservedSectors + k * g.sectorsPerFat) * static_cast<size_t>(g.bytesPerSector);
        if (g.fat16()) {
            put16(fat + 2 * n, value);
        } else {
            uint8_t* p = fat + n * 3 / 2;
            if (n % 2 == 0) {
                p[0] = static_cast<uint8_t>(value);
                p[1] = static_cast<uint8_t>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
            } else {
                p[0] = static_cast<uint8_t>((p[0] & 0x0F) | (value & 0x0F) << 4);
                p[1] = static_cast<uint8_t>(value >> 4);
            }
        }
    }
}

inline std::vector<uint8_t> makeVolume(const Geometry& g) {
    std::vector<uint8_t> img(static_cast<size_t>(g.totalSectors) * g.bytesPerSector, 0);
    uint8_t* b = img.data();
    b[0] = 0xEB;
    b[1] = 0x3C;
    b[2] = 0x90;
    std::memcpy(b + 3, "TESTVOL ", 8);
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
    put16(b + 24, 18);
    put16(b + 26, 2);
    b[510] = 0x55;
    b[511] = 0xAA;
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
    r[11] = attributes;
    put16(r + 26, firstCluster);
    put32(r + 28, size);
}

// Byte offset of a root slot.
inline size_t rootSlot(const Geometry& g, int slot) {
    return g.firstDirSector() * static_cast<size_t>(g.bytesPerSector) + 32u * slot;
}
// Byte offset of a slot inside a cluster.
inline size_t clusterSlot(const Geometry& g, uint16_t cluster, int slot) { return g.clusterOffset(cluster) + 32u * slot; }

}  // namespace testvol
