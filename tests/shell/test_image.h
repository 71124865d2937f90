// A small FAT12 floppy image built in memory for the start-up and menu tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/testvolume.h"

namespace testimage {

// A 1.44 MB floppy: 512-byte sectors, 1 sector per cluster, 1 reserved
// sector, 2 FATs of 9 sectors, 224 root entries, 2880 sectors (2847 data
// clusters, highest cluster 2848). usedClusters clusters from 2 on form one
// chain.
inline std::vector<uint8_t> floppy144(int usedClusters = 3) {
    testvol::Geometry g;
    g.oem = "MSDOS5.0";
    g.label = "TESTDISK   FAT12   ";
    std::vector<uint8_t> img = testvol::makeVolume(g);
    for (int i = 0; i < usedClusters; ++i)
        testvol::setFat(img, g, static_cast<uint32_t>(2 + i), i + 1 == usedClusters ? 0xFFF : static_cast<uint16_t>(3 + i));
    return img;
}

// An image whose boot sector is garbage: DOS calls the drive invalid.
inline std::vector<uint8_t> garbage() {
    std::vector<uint8_t> img(64u * 512u, 0xF6);
    return img;
}

}  // namespace testimage
