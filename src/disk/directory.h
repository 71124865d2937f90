// Directory records, whole directories in memory, chain zero-filling, the
// owner search and root-entry creation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"

namespace disk {

// A 32-byte directory record, short-name form. A plain record: read and
// written through decodeDirEntry and encodeDirEntry, which carry all 32 bytes,
// so a long-name record or any other survives a round trip unchanged.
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

void decodeDirEntry(const uint8_t* bytes, DirEntry& e);
void encodeDirEntry(const DirEntry& e, uint8_t* bytes);
void decodeLongNameEntry(const uint8_t* bytes, LongNameEntry& e);
void encodeLongNameEntry(const LongNameEntry& e, uint8_t* bytes);
// The long-name view of a record held in the image, and back.
LongNameEntry asLongName(const DirEntry& e);
DirEntry fromLongName(const LongNameEntry& l);

// The records an image holds before a read sizes it, and the most a
// directory can hold (a FAT16 subdirectory of 65,536 records, a root made
// with that many entries).
constexpr int kDirImageStart = 1024;
constexpr int kMaxDirEntries = 65536;

struct DirectoryImage {
    // The directory's records in disk order; readDirectory sizes it from the
    // directory's real length (never below kDirImageStart), with a zero
    // record behind the last one while there is room.
    std::vector<DirEntry> entry = std::vector<DirEntry>(kDirImageStart);
    int lastSlot = -1;
    // Set by readDirectory when a sector of the directory could not be read;
    // writeDirectory refuses such an image.
    bool unreadable = false;
    // Per record, when not empty: 1 for a record of a block that could not
    // be read. Such a record holds zeros, ends nothing and belongs to no
    // class; the listing shows it as unreadable.
    std::vector<uint8_t> lost;

    int size() const { return static_cast<int>(entry.size()); }
    bool isLost(int slot) const { return slot >= 0 && static_cast<size_t>(slot) < lost.size() && lost[slot] != 0; }
};

// The operations below work on the session's drive with its FAT, and
// transfer through its clusterBuffer.
int readDirectory(DriveSession& session, Cluster firstCluster, int& lastSlot, DirectoryImage& image);
int writeDirectory(DriveSession& session, Cluster firstCluster, int lastSlot, const DirectoryImage& image);
// 1 when every cluster of the chain was overwritten with zeros, -1 when a
// write failed (the walk stops there) or the first cluster is no cluster.
int zeroChain(DriveSession& session, Cluster firstCluster);
// What went wrong in a directory operation, for the caller to report.
enum class DirFailure {
    none,
    noImageMemory,  // the directory image could not be allocated
    noQueueMemory,  // the owner search's queue could not be allocated
    unreadable,     // a sector of the directory could not be read
    full,           // the root directory has no free record
    writeFailed,    // a directory sector could not be written
};

struct OwnerResult {
    int code = 0;  // 1 found (text filled, 20 bytes and a zero), 0 not found, -1 failed
    DirFailure failure = DirFailure::none;
};
OwnerResult findOwner(DriveSession& session, Cluster cluster, char* text);
// The record whose chain reaches the cluster (its first cluster is one of
// clustersReaching): it answers also for a cluster of a loop, whose chain
// has no first cluster to be found by walking back.
OwnerResult findOwnerReaching(DriveSession& session, Cluster cluster, char* text);

struct RootEntryResult {
    int code = 0;  // 1 added, -1 failed
    DirFailure failure = DirFailure::none;
};
// Which allocation failed, as the tag of the out-of-memory report
// (screen::reportNoMemory): " dir" or "next" for the owner search's image
// and queue, "" for the root entry's image; nullptr for any other result.
const char* noMemoryTag(const OwnerResult& r);
const char* noMemoryTag(const RootEntryResult& r);
RootEntryResult addRootEntry(DriveSession& session, const char* name, uint8_t attributes, uint16_t date,
                             uint16_t time, Cluster firstCluster, uint32_t size);

// A drive path ("A:\DOC\X.TXT", "a:x.txt") resolved as the DOS file
// services resolve it: its drive (0 = A:) and the short names of its
// components, "." and ".." followed. False for a host path (no drive
// letter) or a component that makes no name.
bool resolveDrivePath(const std::string& path, int& drive, std::vector<std::array<uint8_t, 11>>& names);
// The live file or directory record the resolved names reach from the root
// of the session's drive, every component but the last a directory; false
// when none does (or a directory on the way cannot be read).
bool findPathRecord(DriveSession& session, const std::vector<std::array<uint8_t, 11>>& names, DirEntry& record);

}  // namespace disk
