#include "platform/dpb.h"

#include <cstring>

#include "platform/bytes.h"

namespace plat {
bool dpbFromBootSector(const uint8_t* boot, size_t size, int driveNumber, uint8_t dpb[kDpbSize]) {
    if (size < 64) return false;
    uint16_t bps = le16(boot + 11);
    uint8_t spc = boot[13];
    uint16_t reserved = le16(boot + 14);
    uint8_t fats = boot[16];
    uint16_t rootEntries = le16(boot + 17);
    uint32_t total = le16(boot + 19);
    if (total == 0) total = le32(boot + 32);
    uint16_t fatSectors = le16(boot + 22);
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) return false;
    if (spc == 0 || (spc & (spc - 1)) != 0) return false;
    if (static_cast<uint32_t>(bps) * spc > 32768) return false;
    if (fats == 0 || fatSectors == 0 || reserved == 0) return false;
    uint32_t rootSectors = (static_cast<uint32_t>(rootEntries) * 32 + bps - 1) / bps;
    uint32_t firstDir = reserved + static_cast<uint32_t>(fats) * fatSectors;
    uint32_t firstData = firstDir + rootSectors;
    if (firstData >= total || firstData > 0xFFFF) return false;
    uint32_t clusters = (total - firstData) / spc;
    if (clusters == 0 || clusters > 65524) return false;
    uint32_t highest = clusters + 1;
    // The FAT must hold entries 0 .. highest.
    uint64_t fatBytes = static_cast<uint64_t>(fatSectors) * bps;
    uint64_t needed = highest >= 4087 ? (highest + 1) * 2ull : ((highest + 1) * 3ull + 1) / 2;
    if (fatBytes < needed) return false;
    std::memset(dpb, 0, kDpbSize);
    dpb[0x00] = static_cast<uint8_t>(driveNumber);
    dpb[0x01] = static_cast<uint8_t>(driveNumber);
    put16(dpb + 0x02, bps);
    dpb[0x04] = static_cast<uint8_t>(spc - 1);
    uint8_t shift = 0;
    while ((1u << shift) < spc) ++shift;
    dpb[0x05] = shift;
    put16(dpb + 0x06, reserved);
    dpb[0x08] = fats;
    put16(dpb + 0x09, rootEntries);
    put16(dpb + 0x0B, static_cast<uint16_t>(firstData));
    put16(dpb + 0x0D, static_cast<uint16_t>(highest));
    put16(dpb + 0x0F, fatSectors);
    put16(dpb + 0x11, static_cast<uint16_t>(firstDir));
    // 0x13 driver header: none on this machine.
    dpb[0x17] = boot[21];  // media descriptor
    dpb[0x18] = 0;         // accessed
    // 0x19 next block: none.
    put16(dpb + 0x1D, 0xFFFF);  // no free-cluster search position yet
    put16(dpb + 0x1F, 0xFFFF);  // free count unknown
    return true;
}

void dpbToDos3Layout(const uint8_t dos4[kDpbSize], uint8_t dos3[kDpbSize]) {
    std::memset(dos3, 0, kDpbSize);
    std::memcpy(dos3, dos4, 0x0F);
    dos3[0x0F] = dos4[0x0F];  // sectors per FAT, low byte only
    std::memcpy(dos3 + 0x10, dos4 + 0x11, kDpbSize - 0x11);
}

}  // namespace plat
