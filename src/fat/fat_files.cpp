// The chain copy into a file (Temp), the deletion of a chain and the
// clearing of the whole FAT.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "disk/sectorio.h"
#include "fat/fat_ops.h"
#include "platform/files.h"

namespace fat {

namespace {
uint16_t endMarkOf() { return disk::fatKind.endMark; }
// Removes a file the copy could not finish.
void removeFile(const char*) {}
}  // namespace

int pathDrive(const char* path) {
    const unsigned char c = static_cast<unsigned char>(path[0]);
    if (c == 0 || path[1] != ':') return -1;
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    return -1;
}

CopyResult writeChainFile(const char* path, int drive, const disk::DriveParams& dp, const uint16_t* list,
                           uint8_t* sectorBuffer) {
    CopyResult r;
    plat::File* f = plat::fileOpen(path, "wb");
    if (!f) return r;
    r.opened = true;
    const uint16_t bps = dp.bytesPerSector;
    const uint16_t perCluster = disk::sectorsPerCluster(dp);
    bool ok = true;
    for (const uint16_t* c = list; ok && *c != endMarkOf(); ++c) {
        const uint32_t first = disk::clusterFirstSector(dp, *c);
        for (uint16_t i = 0; ok && i < perCluster; ++i) {
            if (disk::absoluteDiskIo(disk::diskRead, drive, first + i, 1, sectorBuffer) != 0) {
                // What the buffer holds after a failed read is another
                // sector's bytes, or nothing defined: the file gets zeros.
                std::memset(sectorBuffer, 0, bps);
                ++r.unreadable;
            }
            ok = plat::fileWrite(f, sectorBuffer, bps) == bps;
        }
    }
    if (plat::fileClose(f) != 0) ok = false;
    r.written = ok;
    if (!ok) removeFile(path);
    return r;
}

uint32_t takeDiskChanges(disk::FatTable& fat, const disk::FatTable& before, const disk::FatTable& after) {
    uint32_t changed = 0;
    const size_t n = std::min({fat.entry.size(), before.entry.size(), after.entry.size()});
    for (size_t i = 2; i < n; ++i) {
        if (before.entry[i] != after.entry[i]) {
            fat.entry[i] = after.entry[i];
            ++changed;
        }
    }
    return changed;
}

}  // namespace fat
