// The in-memory FAT and the chain operations the editors share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk/drive.h"

namespace disk {

struct FatTable {
    // highestCluster + 2 words: entry n of cluster n, and one spare word.
    std::vector<uint16_t> entry;
    // True only when every FAT sector the table needs was read; a table that
    // was not read completely is never written back.
    bool complete = false;
};

// Direction of the last step (+1, -1, 0) and the turn points of the walk in
// progress (0 = none).
extern int16_t walkDirection;
extern uint16_t walkMinimum, walkMaximum;

// Sizes the table for the drive (highestCluster + 2 words, zeroed).
void allocateFat(const DriveParams& dp, FatTable& fat);
// -1 when a FAT sector cannot be read, else fatKind.fat16.
int readFat(int drive, const DriveParams& dp, FatTable& fat);
// 1 on success, -1 when a sector of the first copy cannot be written (the
// write stops there), when a sector of the second copy cannot be written
// (every other sector is still written), or when the table was not read
// completely.
int writeFat(int drive, const DriveParams& dp, const FatTable& fat);

uint16_t countFreeClusters(uint16_t highest, const FatTable& fat);
uint16_t nextFreeCluster(uint16_t from, uint16_t highest, const FatTable& fat);
uint16_t prevFreeCluster(uint16_t from, const FatTable& fat);
bool clusterUsable(uint16_t cluster, uint16_t highest, const FatTable& fat);
uint16_t nextCluster(uint16_t cluster, uint16_t highest, const FatTable& fat);
uint16_t prevCluster(uint16_t cluster, uint16_t highest, const FatTable& fat);
uint16_t chainHead(uint16_t cluster, uint16_t highest, const FatTable& fat);
uint16_t chainTail(uint16_t cluster, uint16_t highest, const FatTable& fat);
int32_t chainLength(uint16_t cluster, uint16_t highest, const FatTable& fat);
// Stores at most capacity entries (the last one always endMark).
void chainList(uint16_t cluster, uint16_t highest, const FatTable& fat, uint16_t* list, size_t capacity);
uint16_t freeChain(uint16_t cluster, uint16_t highest, FatTable& fat);
int allocateChain(uint16_t firstCluster, uint32_t size, const DriveParams& dp, FatTable& fat);

}  // namespace disk
