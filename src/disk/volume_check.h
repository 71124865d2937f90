// The consistency check of a volume: every chain, record and FAT entry that
// does not fit the rest, found in one read-only pass. The command line's
// --check and the FAT editor's Audit list both run it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/drive.h"
#include "disk/fat.h"

namespace disk {

enum class FindingKind : uint8_t {
    lostChain,        // clusters in use that no record reaches: cluster = first, count = length
    crossLink,        // cluster claimed by path and by otherPath
    chainLoop,        // path's chain comes back to cluster
    linkPastEnd,      // path's cluster links to value, past the highest cluster
    linkToFree,       // path's chain reaches cluster, which is free
    linkToBad,        // path's chain reaches cluster, which is marked bad
    sizeMismatch,     // path's size (value) against its chain of count clusters
    badFirstCluster,  // path's first cluster (value) cannot start its chain
    dirHasSize,       // path is a directory with a size (value)
    badName,          // path's name holds bytes no name may hold
    longNameChecksum, // the long-name set in front of path carries checksum value, not value2
    longNameOrder,    // a long-name set broken off or out of order in front of path (or at its end)
    badDotRecord,     // directory path's "." (value 1) or ".." (value 2) record missing or naming another cluster
    unreadableDir,    // a sector (value) of directory path could not be read
    fatCopyDiffers,   // entry cluster: value in copy 1, value2 in copy 2
    fatCopiesSummary, // count entries differ between copy 1 and copy 2
    fatCopyUnreadable // copy value (2 or more) of the FAT could not be read
};

struct Finding {
    FindingKind kind = FindingKind::lostChain;
    Cluster cluster = 0;   // the cluster the finding is about (0 = none)
    uint32_t count = 0;
    uint32_t value = 0;
    uint32_t value2 = 0;
    std::string path;       // Shift-JIS bytes, "\DOC\NOTES.TXT"; "\" for the root
    std::string otherPath;
};

struct CheckReport {
    std::vector<Finding> findings;
    uint32_t differingEntries = 0;  // entries in which FAT copies 1 and 2 differ
    bool copiesCompared = false;    // false: one copy only, or copy 2 unreadable
};

// Reads FAT copy `copy` (0 = the first) of the drive into fat as readFat
// reads the first, with its results (fatUnreadable also when there is no
// such copy).
FatRead readFatCopy(int drive, const DriveParams& dp, int copy, FatTable& fat);

// Counts the entries 0 .. highest in which the two tables differ.
uint32_t countFatDifferences(const FatTable& a, const FatTable& b);

// Compares FAT copies 1 and 2 of the drive: the entries that differ, -1
// when the drive has one copy or a copy cannot be read.
int32_t compareFatCopies(int drive, const DriveParams& dp);

// Checks the volume against the table fat (the first FAT copy as read, or
// the editor's table) and the copies on the disk; writes nothing. Returns
// the number of findings (0 = nothing wrong).
size_t checkVolume(int drive, const DriveParams& dp, const FatTable& fat, CheckReport& report);

// The clusters the live records of the volume claim (every file's and
// directory's chain as checkVolume walks it): owned[c] is 1 for each, sized
// highest + 1. Reads the directories; writes nothing.
void liveClusters(int drive, const DriveParams& dp, const FatTable& fat, std::vector<uint8_t>& owned);

// One finding as a line of text (ASCII, with the paths' Shift-JIS bytes).
std::string describeFinding(const Finding& f, FatWidth width);

}  // namespace disk
