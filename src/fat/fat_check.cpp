// The surface check: every sector of every cluster of a range is read; an
// unreadable cluster is marked bad and taken out of its chain. One cluster a
// loop turn, so that a key stops the walk after the cluster being read.
#include <algorithm>
#include <cstdint>

#include "disk/sectorio.h"
#include "fat/fat_ops.h"

namespace fat {

namespace {
uint16_t endMarkOf(const disk::FatTable&) { return disk::fatKind.endMark; }
uint16_t badMarkOf(const disk::FatTable&) { return disk::fatKind.badMark; }
}  // namespace

bool endsChain(uint16_t e, uint16_t highest) { return e != 0 && (e == 1 || e > highest) && e != disk::fatKind.badMark; }

uint16_t clusterInFront(const disk::FatTable& fat, uint16_t highest, uint16_t k) {
    const uint16_t* e = fat.entry.data();
    const uint32_t top = fat.entry.empty() ? 0 : static_cast<uint32_t>(std::min<size_t>(highest, fat.entry.size() - 1));
    for (uint32_t n = std::min<uint32_t>(k, top + 1); n-- > 2;)
        if (e[n] == k) return static_cast<uint16_t>(n);
    for (uint32_t n = static_cast<uint32_t>(k) + 1; n <= top; ++n)
        if (e[n] == k) return static_cast<uint16_t>(n);
    return endMarkOf(fat);
}

uint16_t chainStartOf(const disk::FatTable& fat, uint16_t highest, uint16_t k) {
    if (disk::clusterUsable(k, highest, fat)) return disk::chainHead(k, highest, fat);
    const uint16_t p = clusterInFront(fat, highest, k);
    return p == endMarkOf(fat) ? k : disk::chainHead(p, highest, fat);
}

CheckRepair markUnreadable(disk::FatTable& fat, uint16_t highest, uint16_t k) {
    CheckRepair r;
    uint16_t& entry = fat.entry[k];
    const uint16_t e = entry;
    if (e == 0) {
        entry = badMarkOf(fat);
        return r;
    }
    if (e == badMarkOf(fat)) {
        r.finding = CheckFinding::marked;
        return r;
    }
    r.finding = CheckFinding::used;
    const uint16_t p = clusterInFront(fat, highest, k);
    const bool none = p == endMarkOf(fat);
    // A cluster that links to itself ends its chain here as well.
    if (endsChain(e, highest) || e == k) {
        if (!none) fat.entry[p] = endMarkOf(fat);
    } else if (none) {
        r.firstOfFile = true;
    } else {
        fat.entry[p] = e;
    }
    entry = badMarkOf(fat);
    return r;
}

bool clusterReadable(int drive, const disk::DriveParams& dp, uint16_t k, uint8_t* buffer) {
    const uint32_t first = disk::clusterFirstSector(dp, k);
    const uint16_t count = disk::sectorsPerCluster(dp);
    for (uint16_t i = 0; i < count; ++i)
        if (disk::absoluteDiskIo(disk::diskRead, drive, first + i, 1, buffer) != 0) return false;
    return true;
}

}  // namespace fat
