// The in-memory FAT and the chain operations the editors share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk/drive.h"

namespace disk {

struct FatTable {
    // highestCluster + 2 words: entry n of cluster n, and one spare word.
    // The values stay 16 bits wide here: every FAT this table holds has
    // entries of 16 bits or fewer, and the table is the largest of the
    // session's buffers. Every value read from it is a Cluster.
    std::vector<uint16_t> entry;
    Cluster highest = 0;                    // the highest cluster number
    FatWidth width = FatWidth::fat12;       // the width of the entries on the disk
    Cluster endMark = 0x0FFF;  // the end of a chain as written, and "none" below
    Cluster badMark = 0x0FF7;
    bool fat16() const { return width == FatWidth::fat16; }
    // True only when every FAT sector the table needs was read; a table that
    // was not read completely is never written back.
    bool complete = false;
};

// The state of a walk along a chain, held by the caller: the direction of
// the last step (+1, -1, 0) and the turn points met so far (0 = none). A walk
// that starts (chainHead, chainTail, chainLength, chainList) resets it; a
// single step (nextCluster, prevCluster) only sets the direction.
struct ChainWalk {
    int16_t direction = 0;
    Cluster minimum = 0, maximum = 0;
    // Scratch for chainHead: every cluster's predecessor, built once a walk.
    std::vector<Cluster> predecessor;
};

// Sizes the table for the drive (highestCluster + 2 words, zeroed) and sets
// its highest cluster, width and marks.
void allocateFat(const DriveParams& dp, FatTable& fat);
// The same for a table of clusters 2 .. highest (no drive behind it).
void allocateFat(Cluster highest, FatTable& fat);
// What readFat found; the numbers are those callers compare with (a read
// table is >= 0).
enum FatRead : int {
    fatUnreadable = -1,  // a FAT sector could not be read
    fat12Read = 0,       // a 12-bit FAT was read
    fat16Read = 1,       // a 16-bit FAT was read
};
FatRead readFat(int drive, const DriveParams& dp, FatTable& fat);
// 1 on success, -1 when a sector of the first copy cannot be written (the
// write stops there), when a sector of the second copy cannot be written
// (every other sector is still written), or when the table was not read
// completely.
int writeFat(int drive, const DriveParams& dp, const FatTable& fat);

// The zero entries of 0 .. highest.
uint32_t countFreeClusters(const FatTable& fat);
// The first free cluster above from; endMark when there is none.
Cluster nextFreeCluster(const FatTable& fat, Cluster from);
// The first free cluster below from (2 or above); endMark when there is none.
Cluster prevFreeCluster(const FatTable& fat, Cluster from);
// True for a cluster 2 .. highest whose entry links on or ends the chain
// (not free, not a reserved or bad value).
bool clusterUsable(const FatTable& fat, Cluster cluster);
// The entry of a usable cluster (may be an end or bad value above highest);
// endMark when the cluster is not usable (the direction is then unchanged).
Cluster nextCluster(const FatTable& fat, Cluster cluster);
Cluster nextCluster(const FatTable& fat, Cluster cluster, ChainWalk& walk);
// The cluster whose entry is this one (the highest below, else the lowest
// above); endMark when there is none or the cluster is not usable.
Cluster prevCluster(const FatTable& fat, Cluster cluster);
Cluster prevCluster(const FatTable& fat, Cluster cluster, ChainWalk& walk);
// The first cluster of the chain; the cluster itself when it is not usable
// (never endMark; on a loop, a cluster of the loop).
Cluster chainHead(const FatTable& fat, Cluster cluster);
Cluster chainHead(const FatTable& fat, Cluster cluster, ChainWalk& walk);
// The last cluster of the chain; the cluster itself when it links nowhere
// (never endMark; on a loop, a cluster of the loop).
Cluster chainTail(const FatTable& fat, Cluster cluster);
Cluster chainTail(const FatTable& fat, Cluster cluster, ChainWalk& walk);
// The clusters from this one to the end; 0 when the cluster is not usable,
// -1 when the chain loops.
int32_t chainLength(const FatTable& fat, Cluster cluster);
int32_t chainLength(const FatTable& fat, Cluster cluster, ChainWalk& walk);
// Stores the chain and then endMark, at most capacity entries (the last one
// always endMark); only endMark when the cluster is not usable.
void chainList(const FatTable& fat, Cluster cluster, Cluster* list, size_t capacity);
void chainList(const FatTable& fat, Cluster cluster, Cluster* list, size_t capacity, ChainWalk& walk);
// Marks (reaches[c] = 1) every cluster c from which the links lead to
// cluster, cluster itself included: the clusters in front of it, along
// every chain that joins it and round a loop it lies in. False when memory
// is short.
bool clustersReaching(const FatTable& fat, Cluster cluster, std::vector<uint8_t>& reaches);
// Frees the chain from cluster; returns the value that ended it (endMark at
// the end of a chain or of a loop, else the link that left the range).
Cluster freeChain(FatTable& fat, Cluster cluster);
// A chain of size bytes from firstCluster upwards: 1, or 0 (the FAT as
// before) when the first cluster is not free, the size is 0 or room is short.
int allocateChain(FatTable& fat, Cluster firstCluster, uint32_t size, const DriveParams& dp);

}  // namespace disk
