/*
 * Turns a FAT boot sector into the packed parameter block DOS keeps for a drive, and takes such a
 * block apart again. The block is built in the DOS 4 layout, narrowed to the older one on request,
 * and decoded from either. The byte offsets must agree in all three steps, since a field moved in
 * one is misread by the others.
 */
#include "platform/dpb.h"

#include <cstring>

#include "format/fatfmt.h"

namespace plat {

using fatfmt::put16;

bool dpbFromBootSector(const uint8_t* boot, size_t size, int driveNumber, uint8_t dpb[kDpbSize]) {
    fatfmt::Geometry g;
    // A refused volume returns before the block is touched, so the caller's bytes stay as they
    // were.
    if (!fatfmt::geometryFromBootSector(boot, size, g)) return false;
    const uint8_t spc = static_cast<uint8_t>(g.sectorsPerCluster);
    std::memset(dpb, 0, kDpbSize);
    dpb[0x00] = static_cast<uint8_t>(driveNumber);
    dpb[0x01] = static_cast<uint8_t>(driveNumber);
    put16(dpb + 0x02, g.bytesPerSector);
    dpb[0x04] = static_cast<uint8_t>(spc - 1);
    // The loop stops at the first power of two that reaches spc: 4 sectors per cluster give shift
    // 2, beside a highest sector index of 3.
    uint8_t shift = 0;
    while ((1u << shift) < spc) ++shift;
    dpb[0x05] = shift;
    put16(dpb + 0x06, g.reservedSectors);
    dpb[0x08] = g.fatCount;
    put16(dpb + 0x09, g.rootEntries);
    put16(dpb + 0x0B, static_cast<uint16_t>(g.firstDataSector));
    put16(dpb + 0x0D, static_cast<uint16_t>(g.highestCluster));
    put16(dpb + 0x0F, g.sectorsPerFat);
    put16(dpb + 0x11, static_cast<uint16_t>(g.firstDirSector));
    // 0x13 driver header: none on this machine.
    dpb[0x17] = g.mediaDescriptor;  // media descriptor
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
    // Closes the gap of the dropped high byte: 0x11 moves to 0x10 and so on.
    std::memcpy(dos3 + 0x10, dos4 + 0x11, kDpbSize - 0x11);
}

DpbFields decodeDpb(const uint8_t dpb[kDpbSize], int dosMajor) {
    const uint8_t* p = dpb;
    DpbFields out;
    out.driveNumber = p[0x00];
    out.unitNumber = p[0x01];
    out.bytesPerSector = fatfmt::le16(p + 0x02);
    out.highestSectorInCluster = p[0x04];
    out.clusterShift = p[0x05];
    out.reservedSectors = fatfmt::le16(p + 0x06);
    out.fatCount = p[0x08];
    out.rootEntries = fatfmt::le16(p + 0x09);
    out.firstDataSector = fatfmt::le16(p + 0x0B);
    out.highestCluster = fatfmt::le16(p + 0x0D);
    if (dosMajor > 3) {
        out.sectorsPerFat = fatfmt::le16(p + 0x0F);
        // Shifts the base so the DOS 3 offsets below fit both layouts: p + 0x16 is then byte 0x17
        // of a DOS 4 block.
        p += 1;
    } else {
        out.sectorsPerFat = p[0x0F];
    }
    out.firstDirSector = fatfmt::le16(p + 0x10);
    out.driverHeader = fatfmt::le32(p + 0x12);
    out.mediaDescriptor = p[0x16];
    out.accessFlag = p[0x17];
    out.nextParams = fatfmt::le32(p + 0x18);
    out.lastAccessCluster = fatfmt::le16(p + 0x1C);
    return out;
}

}  // namespace plat
