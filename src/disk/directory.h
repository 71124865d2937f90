// Directory records, whole directories in memory, chain zero-filling, the
// owner search and root-entry creation.
#pragma once

#include <cstdint>
#include <vector>

#include "disk/drive.h"
#include "disk/fat.h"

namespace disk {

struct DirEntry {
    uint8_t name[8];
    uint8_t extension[3];
    uint8_t attributes;
    uint8_t reserved;
    uint8_t createFine;
    uint16_t createTime;
    uint16_t createDate;
    uint16_t accessDate;
    uint16_t clusterHigh;
    uint16_t time;
    uint16_t date;
    uint16_t firstCluster;
    uint32_t size;
};
static_assert(sizeof(DirEntry) == 32);

// The long-name form of the same 32 bytes ((attributes & 0x0F) == 0x0F).
struct LongNameEntry {
    uint8_t order;
    uint8_t name1[10];  // units 1-5, little-endian
    uint8_t attributes;
    uint8_t type;
    uint8_t checksum;
    uint8_t name2[12];  // units 6-11
    uint16_t firstCluster;
    uint8_t name3[4];   // units 12-13
};
static_assert(sizeof(LongNameEntry) == 32);

constexpr int kMaxDirEntries = 1024;

struct DirectoryImage {
    DirEntry entry[kMaxDirEntries];
    int lastSlot = -1;
    // Set by readDirectory when a sector of the directory could not be read;
    // writeDirectory refuses such an image.
    bool unreadable = false;
};

int readDirectory(int drive, const DriveParams& dp, uint16_t firstCluster, int& lastSlot, const FatTable& fat,
                  DirectoryImage& image);
int writeDirectory(int drive, const DriveParams& dp, uint16_t firstCluster, int lastSlot, const FatTable& fat,
                   const DirectoryImage& image);
void zeroChain(int drive, const DriveParams& dp, uint16_t firstCluster, const FatTable& fat);
// 1 found (text filled, 20 bytes and a zero), 0 not found, -1 no memory.
int findOwner(int drive, const DriveParams& dp, uint16_t cluster, const FatTable& fat, char* text);
int addRootEntry(int drive, const DriveParams& dp, const char* name, uint8_t attributes, uint16_t date,
                 uint16_t time, uint16_t firstCluster, uint32_t size, const FatTable& fat);

}  // namespace disk
