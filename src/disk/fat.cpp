#include "disk/fat.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "disk/sectorio.h"
#include "format/fatfmt.h"
#include "platform/aligned.h"

namespace disk {

namespace {

void resetWalk(ChainWalk& w) {
    w.direction = 0;
    w.minimum = 0;
    w.maximum = 0;
}

bool atTurnPoint(const ChainWalk& w, Cluster n) { return n == w.minimum || n == w.maximum; }

// After a step taken from `at`: when the step reversed the direction of the
// one before it, `at` is the walk's latest minimum (now climbing) or maximum
// (now falling).
void recordTurn(ChainWalk& w, int16_t before, Cluster at) {
    if (before != 0 && w.direction != 0 && before != w.direction) {
        if (w.direction > 0) {
            w.minimum = at;
        } else {
            w.maximum = at;
        }
    }
}

// A walk meets at most highest - 1 distinct clusters before it repeats one.
// A loop with one lowest and one highest turn is caught by the turn points
// within two rounds of it, so every walk they end ends within
// 2 * highest steps; a walk still going after that is round a loop the turn
// points never catch (2 -> 10 -> 3 -> 11 -> 2), and is ended as a loop.
uint32_t stepLimit(Cluster highest) { return 2 * static_cast<uint32_t>(highest) + 2; }

// The highest cluster the table holds an entry for.
size_t topCluster(const FatTable& fat) {
    return std::min<size_t>(fat.highest, fat.entry.size() ? fat.entry.size() - 1 : 0);
}

// The predecessor that prevCluster finds for every cluster, built in one pass
// so that a backward walk costs one step per cluster: the highest cluster
// below c whose entry is c, else the lowest above c; 0 when there is none.
void buildPredecessors(const FatTable& fat, std::vector<Cluster>& pred) {
    const Cluster highest = fat.highest;
    pred.assign(static_cast<size_t>(highest) + 1, 0);
    size_t top = topCluster(fat);
    for (size_t i = 2; i <= top; ++i) {
        Cluster e = fat.entry[i];
        if (e < 2 || e > highest || e == i) continue;
        if (i < e) {
            pred[e] = static_cast<Cluster>(i);  // ascending: the last one below wins
        } else if (pred[e] == 0) {
            pred[e] = static_cast<Cluster>(i);  // the first one above, when none is below
        }
    }
}

// prevCluster through the prepared predecessors.
Cluster prevStep(const FatTable& fat, Cluster cluster, ChainWalk& w) {
    if (!clusterUsable(fat, cluster)) return fat.endMark;
    Cluster r = w.predecessor[cluster] ? w.predecessor[cluster] : fat.endMark;
    w.direction = static_cast<int16_t>(r > cluster ? 1 : -1);
    return r;
}

// Bytes of the FAT copy that hold entries 0 .. highest: whole groups on a
// 12-bit FAT (an even highest shares its group with the spare word).
uint32_t groupBytes(FatWidth width, uint32_t highest) { return width == FatWidth::fat16 ? 2 * (highest + 1) : 3 * (highest / 2 + 1); }

}  // namespace

namespace {
void allocateFat(Cluster highest, const FatKind& k, FatTable& fat) {
    fat.entry.assign(static_cast<size_t>(highest) + 2, 0);
    fat.highest = highest;
    fat.width = k.width;
    fat.endMark = k.endMark;
    fat.badMark = k.badMark;
    fat.complete = false;
}

}  // namespace

void allocateFat(Cluster highest, FatTable& fat) { allocateFat(highest, fatfmt::fatKind(highest), fat); }

void allocateFat(const DriveParams& dp, FatTable& fat) { allocateFat(dp.highestCluster, fatKind(dp), fat); }

FatRead readFat(int drive, const DriveParams& dp, FatTable& fat) {
    if (fat.entry.size() != static_cast<size_t>(dp.highestCluster) + 2 || fat.highest != dp.highestCluster ||
        fat.width != fatKind(dp).width)
        allocateFat(dp, fat);
    fat.complete = false;
    const uint16_t bps = dp.bytesPerSector;
    if (bps == 0) return fatUnreadable;
    const FatWidth width = fat.width;
    const bool fat16 = fat.fat16();
    const uint32_t highest = dp.highestCluster;
    // The whole groups, as far as the FAT copy reaches.
    const uint32_t sectors = std::min<uint32_t>((groupBytes(width, highest) + bps - 1) / bps, dp.sectorsPerFat);
    plat::AlignedBuffer bytes;
    if (!bytes.allocate(static_cast<size_t>(sectors) * bps)) return fatUnreadable;
    uint32_t read = 0;
    FatRead result = fat16 ? fat16Read : fat12Read;
    for (; read < sectors; ++read) {
        if (absoluteDiskIo(diskRead, drive, dp.reservedSectors + read, 1, bytes.data() + read * bps) != 0) {
            result = fatUnreadable;
            break;
        }
    }
    const uint32_t have = read * bps;
    if (fat16) {
        for (uint32_t n = 0; n <= highest && 2 * n + 2 <= have; ++n)
            fat.entry[n] = static_cast<uint16_t>(fatfmt::getFatEntry(bytes.data(), have, width, n));
    } else {
        // Three bytes for each two entries; the last group of an even highest
        // cluster also holds the spare word.
        for (uint32_t k = 0; 2 * k <= highest; ++k) {
            const uint32_t off = 3 * k;
            if (off + 3 <= have) {
                fat.entry[2 * k] = static_cast<uint16_t>(fatfmt::getFatEntry(bytes.data(), have, width, 2 * k));
                fat.entry[2 * k + 1] = static_cast<uint16_t>(fatfmt::getFatEntry(bytes.data(), have, width, 2 * k + 1));
            } else if (result >= 0 && off + 2 <= have && 2 * k == highest) {
                // A FAT sized to the last nibble ends inside that group: its
                // two bytes hold the whole entry and half of the spare word.
                fat.entry[2 * k] = static_cast<uint16_t>(fatfmt::getFatEntry(bytes.data(), off + 2, width, 2 * k));
                fat.entry[2 * k + 1] = static_cast<uint16_t>(fatfmt::getFatEntry(bytes.data(), off + 2, width, 2 * k + 1));
            } else {
                break;
            }
        }
    }
    if (result == fatUnreadable) return fatUnreadable;
    // A FAT too short for every cluster leaves the table incomplete.
    fat.complete = have >= fatfmt::fatBytesNeeded(width, highest);
    return result;
}

int writeFat(int drive, const DriveParams& dp, const FatTable& fat) {
    const uint32_t highest = dp.highestCluster;
    const uint16_t bps = dp.bytesPerSector;
    if (!fat.complete || bps == 0 || fat.entry.size() < highest + 2) return -1;
    const FatWidth width = fat.width;
    // The writes end with the sector that holds the last byte of entry
    // highest; a spare-word byte that spills into the next sector is left
    // alone there, like every sector behind it.
    const uint32_t sectors = (fatfmt::fatBytesNeeded(width, highest) - 1) / bps + 1;
    if (sectors > dp.sectorsPerFat) return -1;
    std::vector<uint8_t> bytes(static_cast<size_t>(sectors) * bps, 0);
    for (uint32_t n = 0; n <= highest; ++n) fatfmt::setFatEntry(bytes.data(), bytes.size(), width, n, fat.entry[n]);
    // The rest of the last 12-bit group carries the spare word.
    if (width == FatWidth::fat12 && highest % 2 == 0) fatfmt::setFatEntry(bytes.data(), bytes.size(), width, highest + 1, fat.entry[highest + 1]);
    bool copyFailed = false;  // a later copy refused a sector: written on, reported at the end
    for (uint32_t j = 0; j < sectors; ++j) {
        uint8_t* sector = bytes.data() + static_cast<size_t>(j) * bps;
        uint32_t s = dp.reservedSectors + j;
        if (absoluteDiskIo(diskWrite, drive, s, 1, sector) != 0) return -1;
        if (dp.fatCount >= 2 && absoluteDiskIo(diskWrite, drive, s + dp.sectorsPerFat, 1, sector) != 0)
            copyFailed = true;
    }
    flushDiskBuffers();
    return copyFailed ? -1 : 1;
}

uint32_t countFreeClusters(const FatTable& fat) {
    if (fat.entry.empty()) return 0;
    size_t top = topCluster(fat);
    uint32_t count = 0;
    for (size_t n = 0; n <= top; ++n)
        if (fat.entry[n] == 0) ++count;
    return count;
}

Cluster nextFreeCluster(const FatTable& fat, Cluster from) {
    size_t top = topCluster(fat);
    for (size_t n = static_cast<size_t>(from) + 1; n <= top; ++n)
        if (fat.entry[n] == 0) return static_cast<Cluster>(n);
    return fat.endMark;
}

Cluster prevFreeCluster(const FatTable& fat, Cluster from) {
    // The table's last word is the spare behind the highest cluster.
    if (fat.entry.size() < 3) return fat.endMark;
    size_t n = std::min<size_t>(from, fat.entry.size() - 1);
    while (n > 2) {
        --n;
        if (fat.entry[n] == 0) return static_cast<Cluster>(n);
    }
    return fat.endMark;
}

bool clusterUsable(const FatTable& fat, Cluster cluster) {
    if (cluster < 2 || cluster > fat.highest || cluster >= fat.entry.size()) return false;
    Cluster e = fat.entry[cluster];
    return e >= 2 && (e <= fat.highest || e >= fat.endMark);
}

Cluster nextCluster(const FatTable& fat, Cluster cluster, ChainWalk& walk) {
    if (!clusterUsable(fat, cluster)) return fat.endMark;
    Cluster e = fat.entry[cluster];
    walk.direction = static_cast<int16_t>(e > cluster ? 1 : e < cluster ? -1 : 0);
    return e;
}

Cluster nextCluster(const FatTable& fat, Cluster cluster) {
    ChainWalk w;
    return nextCluster(fat, cluster, w);
}

Cluster prevCluster(const FatTable& fat, Cluster cluster, ChainWalk& walk) {
    if (!clusterUsable(fat, cluster)) return fat.endMark;
    Cluster r = fat.endMark;
    for (uint32_t n = cluster - 1u; n >= 2; --n) {
        if (fat.entry[n] == cluster) {
            r = static_cast<Cluster>(n);
            break;
        }
    }
    if (r == fat.endMark) {
        const uint32_t top = static_cast<uint32_t>(topCluster(fat));
        for (uint32_t n = cluster + 1u; n <= top; ++n) {
            if (fat.entry[n] == cluster) {
                r = static_cast<Cluster>(n);
                break;
            }
        }
    }
    walk.direction = static_cast<int16_t>(r > cluster ? 1 : -1);
    return r;
}

Cluster prevCluster(const FatTable& fat, Cluster cluster) {
    ChainWalk w;
    return prevCluster(fat, cluster, w);
}

Cluster chainHead(const FatTable& fat, Cluster cluster, ChainWalk& walk) {
    resetWalk(walk);
    if (!clusterUsable(fat, cluster)) return cluster;
    buildPredecessors(fat, walk.predecessor);
    // The walk runs on a copy in locals (the table's words may alias its
    // fields), written back once it ends.
    ChainWalk w;
    w.predecessor.swap(walk.predecessor);
    Cluster cur = cluster;
    const Cluster end = fat.endMark;
    const uint32_t limit = stepLimit(fat.highest);
    for (uint32_t steps = 0; steps < limit; ++steps) {
        int16_t before = w.direction;
        Cluster p = prevStep(fat, cur, w);
        if (p == end || atTurnPoint(w, p) || w.direction == 0) break;
        recordTurn(w, before, cur);
        cur = p;
    }
    walk = std::move(w);
    return cur;
}

Cluster chainHead(const FatTable& fat, Cluster cluster) {
    ChainWalk w;
    return chainHead(fat, cluster, w);
}

namespace {
// One forward step as nextCluster takes it, on values held in locals.
struct Forward {
    const uint16_t* entry;
    size_t size;
    Cluster highest, end;
    explicit Forward(const FatTable& fat)
        : entry(fat.entry.data()), size(fat.entry.size()), highest(fat.highest), end(fat.endMark) {}
    Cluster step(Cluster cluster, int16_t& direction) const {
        if (cluster < 2 || cluster > highest || cluster >= size) return end;
        const Cluster e = entry[cluster];
        if (e < 2 || (e > highest && e < end)) return end;
        direction = static_cast<int16_t>(e > cluster ? 1 : e < cluster ? -1 : 0);
        return e;
    }
};

void storeWalk(ChainWalk& walk, int16_t direction, Cluster minimum, Cluster maximum) {
    walk.direction = direction;
    walk.minimum = minimum;
    walk.maximum = maximum;
}

// recordTurn on locals.
void turn(int16_t before, int16_t direction, Cluster at, Cluster& minimum, Cluster& maximum) {
    if (before != 0 && direction != 0 && before != direction) (direction > 0 ? minimum : maximum) = at;
}
}  // namespace

Cluster chainTail(const FatTable& fat, Cluster cluster, ChainWalk& walk) {
    resetWalk(walk);
    if (cluster < 2 || cluster > fat.highest || cluster >= fat.entry.size()) return cluster;
    Cluster e = fat.entry[cluster];
    if (e < 2 || e > fat.highest) return cluster;
    const Forward f(fat);
    int16_t direction = 0;
    Cluster mn = 0, mx = 0;
    Cluster cur = cluster;
    const uint32_t limit = stepLimit(f.highest);
    for (uint32_t steps = 0; steps < limit; ++steps) {
        int16_t before = direction;
        Cluster n = f.step(cur, direction);
        if (n == f.end || n == mn || n == mx || direction == 0) break;
        turn(before, direction, cur, mn, mx);
        cur = n;
    }
    storeWalk(walk, direction, mn, mx);
    return cur;
}

Cluster chainTail(const FatTable& fat, Cluster cluster) {
    ChainWalk w;
    return chainTail(fat, cluster, w);
}

int32_t chainLength(const FatTable& fat, Cluster cluster, ChainWalk& walk) {
    resetWalk(walk);
    if (!clusterUsable(fat, cluster)) return 0;
    const Forward f(fat);
    int16_t direction = 0;
    Cluster mn = 0, mx = 0;
    int32_t count = 1;
    int32_t result;
    Cluster cur = cluster;
    const uint32_t limit = stepLimit(f.highest);
    for (;;) {
        int16_t before = direction;
        Cluster n = f.step(cur, direction);
        if (n == mn || n == mx) {
            result = -1;
            break;
        }
        if (n == f.end) {
            result = count;
            break;
        }
        if (direction == 0) {
            result = -1;
            break;
        }
        turn(before, direction, cur, mn, mx);
        ++count;
        if (static_cast<uint32_t>(count) > limit) {
            result = -1;
            break;
        }
        cur = n;
    }
    storeWalk(walk, direction, mn, mx);
    return result;
}

int32_t chainLength(const FatTable& fat, Cluster cluster) {
    ChainWalk w;
    return chainLength(fat, cluster, w);
}

void chainList(const FatTable& fat, Cluster cluster, Cluster* list, size_t capacity, ChainWalk& walk) {
    resetWalk(walk);
    if (capacity == 0) return;
    if (capacity == 1 || !clusterUsable(fat, cluster)) {
        list[0] = fat.endMark;
        return;
    }
    const Forward f(fat);
    int16_t direction = 0;
    Cluster mn = 0, mx = 0;
    const uint32_t limit = stepLimit(f.highest);
    list[0] = cluster;
    for (size_t k = 1;; ++k) {
        if (k + 1 >= capacity || k > limit) {
            list[k] = f.end;
            break;
        }
        int16_t before = direction;
        Cluster n = f.step(list[k - 1], direction);
        if (n == mn || n == mx || direction == 0) n = f.end;
        list[k] = n;
        if (n == f.end) break;
        // Here the cluster reached after the turn is the one remembered.
        turn(before, direction, n, mn, mx);
    }
    storeWalk(walk, direction, mn, mx);
}

void chainList(const FatTable& fat, Cluster cluster, Cluster* list, size_t capacity) {
    ChainWalk w;
    chainList(fat, cluster, list, capacity, w);
}

bool clustersReaching(const FatTable& fat, Cluster cluster, std::vector<uint8_t>& reaches) {
    const size_t top = fat.entry.empty() ? 0 : std::min<size_t>(fat.highest, fat.entry.size() - 1);
    reaches.assign(top + 1, 0);
    if (cluster < 2 || cluster > top) return true;
    // The clusters linking to each cluster c are from[start[c] .. start[c + 1]),
    // made by a count and a fill; todo holds each cluster at most once.
    std::unique_ptr<uint32_t[]> start(new (std::nothrow) uint32_t[top + 2]());
    std::unique_ptr<uint32_t[]> fill(new (std::nothrow) uint32_t[top + 1]);
    std::unique_ptr<Cluster[]> from(new (std::nothrow) Cluster[top + 1]);
    std::unique_ptr<Cluster[]> todo(new (std::nothrow) Cluster[top + 1]);
    if (!start || !fill || !from || !todo) return false;
    const uint16_t* e = fat.entry.data();
    for (size_t n = 2; n <= top; ++n)
        if (e[n] >= 2 && e[n] <= top) ++start[e[n] + 1];
    for (size_t n = 1; n <= top + 1; ++n) start[n] += start[n - 1];
    for (size_t n = 0; n <= top; ++n) fill[n] = start[n];
    for (size_t n = 2; n <= top; ++n)
        if (e[n] >= 2 && e[n] <= top) from[fill[e[n]]++] = static_cast<Cluster>(n);
    size_t pending = 0;
    todo[pending++] = cluster;
    reaches[cluster] = 1;
    while (pending > 0) {
        const Cluster c = todo[--pending];
        for (uint32_t i = start[c]; i < start[c + 1]; ++i) {
            const Cluster p = from[i];
            if (!reaches[p]) {
                reaches[p] = 1;
                todo[pending++] = p;
            }
        }
    }
    return true;
}

Cluster freeChain(FatTable& fat, Cluster cluster) {
    Cluster x = cluster;
    Cluster n;
    do {
        n = nextCluster(fat, x);
        if (x < fat.entry.size()) fat.entry[x] = 0;
        x = n;
    } while (n != fat.endMark && n >= 2 && n <= fat.highest);
    return n;
}

int allocateChain(FatTable& fat, Cluster firstCluster, uint32_t size, const DriveParams& dp) {
    const Cluster highest = fat.highest;
    const uint32_t bytes = clusterBytes(dp);
    if (size == 0 || bytes == 0) return 0;
    if (firstCluster < 2 || firstCluster > highest || firstCluster >= fat.entry.size()) return 0;
    if (fat.entry[firstCluster] != 0) return 0;
    // Counted in 32 bits: a size beyond what the disk holds must fail, not
    // wrap round to a short chain.
    uint32_t needed = (size - 1) / bytes;
    Cluster cur = firstCluster;
    while (needed > 0) {
        Cluster x = nextFreeCluster(fat, cur);
        if (x == fat.endMark) break;
        fat.entry[cur] = x;
        cur = x;
        --needed;
    }
    fat.entry[cur] = fat.endMark;
    if (needed > 0) {
        freeChain(fat, firstCluster);
        return 0;
    }
    return 1;
}

}  // namespace disk
