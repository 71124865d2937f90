// The drive session: everything the menu owns for the current drive and
// lends to each screen it opens (the drive, its parameters, the in-memory
// FAT and the shared work areas), and the small position records that
// carry a screen's place from one call to the next.
#pragma once

#include <cstdint>

#include "disk/drive.h"
#include "disk/fat.h"
#include "platform/aligned.h"

namespace disk {

// The shared work areas of the current drive. sizeWorkAreas is the one place
// that sizes them; a screen borrows them for one call and says which in its
// header.
struct WorkAreas {
    plat::AlignedBuffer sectorBuffer;        // bytesPerSector + 1
    plat::AlignedBuffer secondSectorBuffer;  // bytesPerSector + 1
    plat::AlignedBuffer clusterBuffer;       // clusterBytes
};

struct DriveSession {
    int drive = 0;      // 0 = A:
    DriveParams dp;
    FatTable fat;       // shared by every editor; unwritten changes live on here
    WorkAreas work;
};

// Sizes the three work areas for session.dp (zero-filled); false when memory
// is short (the areas are then empty).
bool sizeWorkAreas(DriveSession& session);

// Where the directory editor stands: the path shown in the drive panel, the
// directory's first cluster (0 = root) and the cluster handed to the FAT
// editor (0 = none).
struct DirectoryPosition {
    char path[256] = "\\*.*";
    Cluster cluster = 0;
    Cluster link = 0;
};

}  // namespace disk

namespace disk {

// Compares the session's FAT with the first FAT copy on the disk: 1 when
// they differ (changes not yet written), 0 when they match, -1 when the
// disk's copy cannot be read completely.
int fatDiffersFromDisk(const DriveSession& session);

}  // namespace disk
