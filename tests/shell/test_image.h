// A small FAT12 floppy image built in memory for the start-up and menu tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace testimage {

// A 1.44 MB floppy: 512-byte sectors, 1 sector per cluster, 1 reserved
// sector, 2 FATs of 9 sectors, 224 root entries, 2880 sectors (2847 data
// clusters, highest cluster 2848). usedClusters clusters from 2 on form one
// chain.
inline std::vector<uint8_t> floppy144(int usedClusters = 3) {
    std::vector<uint8_t> img(2880u * 512u, 0);
    uint8_t* b = img.data();
    b[0] = 0xEB; b[1] = 0x3C; b[2] = 0x90;
    std::memcpy(b + 3, "MSDOS5.0", 8);
    b[11] = 0x00; b[12] = 0x02;   // bytes per sector
    b[13] = 1;                    // sectors per cluster
    b[14] = 1; b[15] = 0;         // reserved sectors
    b[16] = 2;                    // FATs
    b[17] = 224; b[18] = 0;       // root entries
    b[19] = 0x40; b[20] = 0x0B;   // 2880 sectors
    b[21] = 0xF0;                 // media
    b[22] = 9; b[23] = 0;         // sectors per FAT
    b[24] = 18; b[25] = 0;        // sectors per track
    b[26] = 2; b[27] = 0;         // heads
    b[38] = 0x29;
    std::memcpy(b + 43, "TESTDISK   FAT12   ", 19);
    b[510] = 0x55; b[511] = 0xAA;
    for (int copy = 0; copy < 2; ++copy) {
        uint8_t* fat = b + 512 * (1 + 9 * copy);
        auto put = [fat](int n, uint16_t v) {
            size_t o = static_cast<size_t>(n) * 3 / 2;
            if (n & 1) {
                fat[o] = static_cast<uint8_t>((fat[o] & 0x0F) | (v << 4));
                fat[o + 1] = static_cast<uint8_t>(v >> 4);
            } else {
                fat[o] = static_cast<uint8_t>(v);
                fat[o + 1] = static_cast<uint8_t>((fat[o + 1] & 0xF0) | ((v >> 8) & 0x0F));
            }
        };
        put(0, 0xFF0);
        put(1, 0xFFF);
        for (int i = 0; i < usedClusters; ++i) put(2 + i, i + 1 == usedClusters ? 0xFFF : static_cast<uint16_t>(3 + i));
    }
    return img;
}

// An image whose boot sector is garbage: DOS calls the drive invalid.
inline std::vector<uint8_t> garbage() {
    std::vector<uint8_t> img(64u * 512u, 0xF6);
    return img;
}

}  // namespace testimage
