#include "disk/fat.h"

#include <algorithm>
#include <vector>

#include "disk/sectorio.h"
#include "platform/aligned.h"

namespace disk {

int16_t walkDirection = 0;
uint16_t walkMinimum = 0, walkMaximum = 0;

namespace {

void resetWalk() {
    walkDirection = 0;
    walkMinimum = 0;
    walkMaximum = 0;
}

bool atTurnPoint(uint16_t n) { return n == walkMinimum || n == walkMaximum; }

// After a step taken from `at`: when the step reversed the direction of the
// one before it, `at` is the walk's latest minimum (now climbing) or maximum
// (now falling).
void recordTurn(int16_t before, uint16_t at) {
    if (before != 0 && walkDirection != 0 && before != walkDirection) {
        if (walkDirection > 0) {
            walkMinimum = at;
        } else {
            walkMaximum = at;
        }
    }
}

// A walk meets at most highest - 1 distinct clusters before it repeats one.
// A loop with one lowest and one highest turn is caught by the turn points
// within two rounds of it, so every walk they end ends within
// 2 * highest steps; a walk still going after that is round a loop the turn
// points never catch (2 -> 10 -> 3 -> 11 -> 2), and is ended as a loop.
uint32_t stepLimit(uint16_t highest) { return 2 * static_cast<uint32_t>(highest) + 2; }

// The predecessor that prevCluster finds for every cluster, built in one pass
// so that a backward walk costs one step per cluster: the highest cluster
// below c whose entry is c, else the lowest above c; 0 when there is none.
std::vector<uint16_t>& predecessors(uint16_t highest, const FatTable& fat) {
    static std::vector<uint16_t> pred;
    pred.assign(static_cast<size_t>(highest) + 1, 0);
    size_t top = std::min<size_t>(highest, fat.entry.size() ? fat.entry.size() - 1 : 0);
    for (size_t i = 2; i <= top; ++i) {
        uint16_t e = fat.entry[i];
        if (e < 2 || e > highest || e == i) continue;
        if (i < e) {
            pred[e] = static_cast<uint16_t>(i);  // ascending: the last one below wins
        } else if (pred[e] == 0) {
            pred[e] = static_cast<uint16_t>(i);  // the first one above, when none is below
        }
    }
    return pred;
}

// prevCluster through the prepared predecessors.
uint16_t prevStep(uint16_t cluster, uint16_t highest, const FatTable& fat, const std::vector<uint16_t>& pred) {
    if (!clusterUsable(cluster, highest, fat)) return fatKind.endMark;
    uint16_t r = pred[cluster] ? pred[cluster] : fatKind.endMark;
    walkDirection = static_cast<int16_t>(r > cluster ? 1 : -1);
    return r;
}

void encode12(const FatTable& fat, uint32_t b, uint8_t& out) {
    uint32_t k = b / 3;
    uint16_t e0 = fat.entry[2 * k] & 0x0FFF;
    uint16_t e1 = fat.entry[2 * k + 1] & 0x0FFF;
    switch (b % 3) {
        case 0: out = static_cast<uint8_t>(e0); break;
        case 1: out = static_cast<uint8_t>(e0 >> 8 | (e1 & 0x0F) << 4); break;
        default: out = static_cast<uint8_t>(e1 >> 4); break;
    }
}

}  // namespace

void allocateFat(const DriveParams& dp, FatTable& fat) {
    fat.entry.assign(static_cast<size_t>(dp.highestCluster) + 2, 0);
    fat.complete = false;
}

int readFat(int drive, const DriveParams& dp, FatTable& fat) {
    if (fat.entry.size() != static_cast<size_t>(dp.highestCluster) + 2) allocateFat(dp, fat);
    fat.complete = false;
    const uint16_t bps = dp.bytesPerSector;
    if (bps == 0) return -1;
    plat::AlignedBuffer sector;
    if (!sector.allocate(bps)) return -1;
    const uint32_t highest = dp.highestCluster;
    uint32_t n = 0;        // the next entry to set
    int pos = 0;           // position inside the current two- or three-byte group
    uint8_t b0 = 0, b1 = 0;
    bool done = false;
    for (uint32_t j = 0; j < dp.sectorsPerFat && !done; ++j) {
        if (absoluteDiskIo(diskRead, drive, dp.reservedSectors + j, 1, sector.data()) != 0) return -1;
        for (uint32_t i = 0; i < bps && !done; ++i) {
            uint8_t b = sector[i];
            if (fatKind.fat16) {
                if (pos == 0) {
                    b0 = b;
                    pos = 1;
                } else {
                    fat.entry[n] = static_cast<uint16_t>(b0 | b << 8);
                    done = n == highest;
                    ++n;
                    pos = 0;
                }
            } else if (pos == 0) {
                b0 = b;
                pos = 1;
            } else if (pos == 1) {
                b1 = b;
                pos = 2;
            } else {
                fat.entry[n] = static_cast<uint16_t>(b0 | (b1 & 0x0F) << 8);
                fat.entry[n + 1] = static_cast<uint16_t>(b1 >> 4 | b << 4);
                done = n + 1 >= highest;
                n += 2;
                pos = 0;
            }
        }
    }
    // A 12-bit FAT sized to the last nibble ends inside the group of an even
    // highest cluster: its two bytes hold that whole entry (and half of the
    // spare word), so the entry is set from them.
    if (!done && !fatKind.fat16 && pos == 2 && n == highest) {
        fat.entry[n] = static_cast<uint16_t>(b0 | (b1 & 0x0F) << 8);
        fat.entry[n + 1] = static_cast<uint16_t>(b1 >> 4);
        done = true;
    }
    // A FAT too short for every cluster leaves the table incomplete.
    fat.complete = done;
    return fatKind.fat16;
}

int writeFat(int drive, const DriveParams& dp, const FatTable& fat) {
    const uint32_t highest = dp.highestCluster;
    const uint16_t bps = dp.bytesPerSector;
    if (!fat.complete || bps == 0 || fat.entry.size() < highest + 2) return -1;
    // Bytes filled from the table: entries 0 .. highest (whole three-byte
    // groups on a 12-bit FAT, whose last group may carry the spare word).
    const uint32_t used = fatKind.fat16 ? 2 * (highest + 1) : 3 * (highest / 2 + 1);
    // The writes end with the sector that holds the last byte of entry
    // highest; a spare-word byte that spills into the next sector is left
    // alone there, like every sector behind it.
    const uint32_t lastByte = fatKind.fat16 ? 2 * highest + 1 : 3 * (highest / 2) + (highest % 2 ? 2 : 1);
    const uint32_t sectors = lastByte / bps + 1;
    if (sectors > dp.sectorsPerFat) return -1;
    std::vector<uint8_t> sector(bps);
    for (uint32_t j = 0; j < sectors; ++j) {
        for (uint32_t i = 0; i < bps; ++i) {
            uint32_t b = j * bps + i;
            uint8_t v = 0;
            if (b < used) {
                if (fatKind.fat16) {
                    v = static_cast<uint8_t>(fat.entry[b / 2] >> (b % 2 ? 8 : 0));
                } else {
                    encode12(fat, b, v);
                }
            }
            sector[i] = v;
        }
        uint32_t s = dp.reservedSectors + j;
        if (absoluteDiskIo(diskWrite, drive, s, 1, sector.data()) != 0) return -1;
        if (dp.fatCount >= 2) absoluteDiskIo(diskWrite, drive, s + dp.sectorsPerFat, 1, sector.data());
    }
    flushDiskBuffers();
    return 1;
}

uint16_t countFreeClusters(uint16_t highest, const FatTable& fat) {
    size_t top = std::min<size_t>(highest, fat.entry.size() ? fat.entry.size() - 1 : 0);
    uint16_t count = 0;
    for (size_t n = 0; n <= top && !fat.entry.empty(); ++n)
        if (fat.entry[n] == 0) ++count;
    return count;
}

uint16_t nextFreeCluster(uint16_t from, uint16_t highest, const FatTable& fat) {
    size_t top = std::min<size_t>(highest, fat.entry.size() ? fat.entry.size() - 1 : 0);
    for (size_t n = static_cast<size_t>(from) + 1; n <= top; ++n)
        if (fat.entry[n] == 0) return static_cast<uint16_t>(n);
    return fatKind.endMark;
}

uint16_t prevFreeCluster(uint16_t from, const FatTable& fat) {
    // The table's last word is the spare behind the highest cluster.
    if (fat.entry.size() < 3) return fatKind.endMark;
    size_t n = std::min<size_t>(from, fat.entry.size() - 1);
    while (n > 2) {
        --n;
        if (fat.entry[n] == 0) return static_cast<uint16_t>(n);
    }
    return fatKind.endMark;
}

bool clusterUsable(uint16_t cluster, uint16_t highest, const FatTable& fat) {
    if (cluster < 2 || cluster > highest || cluster >= fat.entry.size()) return false;
    uint16_t e = fat.entry[cluster];
    return e >= 2 && (e <= highest || e >= fatKind.endMark);
}

uint16_t nextCluster(uint16_t cluster, uint16_t highest, const FatTable& fat) {
    if (!clusterUsable(cluster, highest, fat)) return fatKind.endMark;
    uint16_t e = fat.entry[cluster];
    walkDirection = static_cast<int16_t>(e > cluster ? 1 : e < cluster ? -1 : 0);
    return e;
}

uint16_t prevCluster(uint16_t cluster, uint16_t highest, const FatTable& fat) {
    if (!clusterUsable(cluster, highest, fat)) return fatKind.endMark;
    uint16_t r = fatKind.endMark;
    for (uint32_t n = cluster - 1u; n >= 2; --n) {
        if (fat.entry[n] == cluster) {
            r = static_cast<uint16_t>(n);
            break;
        }
    }
    if (r == fatKind.endMark) {
        const uint32_t top = std::min<uint32_t>(highest, static_cast<uint32_t>(fat.entry.size() - 1));
        for (uint32_t n = cluster + 1u; n <= top; ++n) {
            if (fat.entry[n] == cluster) {
                r = static_cast<uint16_t>(n);
                break;
            }
        }
    }
    walkDirection = static_cast<int16_t>(r > cluster ? 1 : -1);
    return r;
}

uint16_t chainHead(uint16_t cluster, uint16_t highest, const FatTable& fat) {
    resetWalk();
    if (!clusterUsable(cluster, highest, fat)) return cluster;
    const std::vector<uint16_t>& pred = predecessors(highest, fat);
    uint16_t cur = cluster;
    for (uint32_t steps = 0; steps < stepLimit(highest); ++steps) {
        int16_t before = walkDirection;
        uint16_t p = prevStep(cur, highest, fat, pred);
        if (p == fatKind.endMark || atTurnPoint(p) || walkDirection == 0) return cur;
        recordTurn(before, cur);
        cur = p;
    }
    return cur;
}

uint16_t chainTail(uint16_t cluster, uint16_t highest, const FatTable& fat) {
    resetWalk();
    if (cluster < 2 || cluster > highest || cluster >= fat.entry.size()) return cluster;
    uint16_t e = fat.entry[cluster];
    if (e < 2 || e > highest) return cluster;
    uint16_t cur = cluster;
    for (uint32_t steps = 0; steps < stepLimit(highest); ++steps) {
        int16_t before = walkDirection;
        uint16_t n = nextCluster(cur, highest, fat);
        if (n == fatKind.endMark || atTurnPoint(n) || walkDirection == 0) return cur;
        recordTurn(before, cur);
        cur = n;
    }
    return cur;
}

int32_t chainLength(uint16_t cluster, uint16_t highest, const FatTable& fat) {
    resetWalk();
    if (!clusterUsable(cluster, highest, fat)) return 0;
    int32_t count = 1;
    uint16_t cur = cluster;
    for (;;) {
        int16_t before = walkDirection;
        uint16_t n = nextCluster(cur, highest, fat);
        if (atTurnPoint(n)) return -1;
        if (n == fatKind.endMark) return count;
        if (walkDirection == 0) return -1;
        recordTurn(before, cur);
        ++count;
        if (static_cast<uint32_t>(count) > stepLimit(highest)) return -1;
        cur = n;
    }
}

void chainList(uint16_t cluster, uint16_t highest, const FatTable& fat, uint16_t* list, size_t capacity) {
    resetWalk();
    if (capacity == 0) return;
    if (capacity == 1 || !clusterUsable(cluster, highest, fat)) {
        list[0] = fatKind.endMark;
        return;
    }
    list[0] = cluster;
    for (size_t k = 1;; ++k) {
        if (k + 1 >= capacity || k > stepLimit(highest)) {
            list[k] = fatKind.endMark;
            return;
        }
        int16_t before = walkDirection;
        uint16_t n = nextCluster(list[k - 1], highest, fat);
        if (atTurnPoint(n) || walkDirection == 0) n = fatKind.endMark;
        list[k] = n;
        if (n == fatKind.endMark) return;
        // Here the cluster reached after the turn is the one remembered.
        if (before != 0 && walkDirection != 0 && before != walkDirection) {
            if (walkDirection > 0) {
                walkMinimum = n;
            } else {
                walkMaximum = n;
            }
        }
    }
}

uint16_t freeChain(uint16_t cluster, uint16_t highest, FatTable& fat) {
    uint16_t x = cluster;
    uint16_t n;
    do {
        n = nextCluster(x, highest, fat);
        if (x < fat.entry.size()) fat.entry[x] = 0;
        x = n;
    } while (n != fatKind.endMark && n >= 2 && n <= highest);
    return n;
}

int allocateChain(uint16_t firstCluster, uint32_t size, const DriveParams& dp, FatTable& fat) {
    const uint16_t highest = dp.highestCluster;
    const uint32_t bytes = clusterBytes(dp);
    if (size == 0 || bytes == 0) return 0;
    if (firstCluster < 2 || firstCluster > highest || firstCluster >= fat.entry.size()) return 0;
    if (fat.entry[firstCluster] != 0) return 0;
    // Counted in 32 bits: a size beyond what the disk holds must fail, not
    // wrap round to a short chain.
    uint32_t needed = (size - 1) / bytes;
    uint16_t cur = firstCluster;
    while (needed > 0) {
        uint16_t x = nextFreeCluster(cur, highest, fat);
        if (x == fatKind.endMark) break;
        fat.entry[cur] = x;
        cur = x;
        --needed;
    }
    fat.entry[cur] = fatKind.endMark;
    if (needed > 0) {
        freeChain(firstCluster, highest, fat);
        return 0;
    }
    return 1;
}

}  // namespace disk
