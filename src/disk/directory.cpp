#include "disk/directory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "disk/sectorio.h"
#include "platform/aligned.h"
#include "screen/boxes.h"
#include "screen/convert.h"
#include "screen/sjis.h"

namespace disk {

namespace {

constexpr size_t kEntryBytes = sizeof(DirEntry);

uint8_t* imageBytes(DirectoryImage& image) { return reinterpret_cast<uint8_t*>(image.entry); }
const uint8_t* imageBytes(const DirectoryImage& image) { return reinterpret_cast<const uint8_t*>(image.entry); }

// The transfer buffer, large enough for one cluster of this drive.
uint8_t* transferBuffer(const DriveParams& dp) {
    static plat::AlignedBuffer buffer;
    if (!buffer.reserve(clusterBytes(dp))) return nullptr;
    return buffer.data();
}

// Copies one block read from the disk into the image at entry `count`.
void copyBlock(DirectoryImage& image, const uint8_t* block, size_t bytes, int count) {
    size_t room = (kMaxDirEntries - static_cast<size_t>(count)) * kEntryBytes;
    std::memcpy(imageBytes(image) + static_cast<size_t>(count) * kEntryBytes, block, std::min(bytes, room));
}

// Moves past a block copied in and marks the end behind it; false when the
// image is full.
bool advance(DirectoryImage& image, size_t bytes, int& count) {
    count = static_cast<int>(std::min<size_t>(kMaxDirEntries, count + bytes / kEntryBytes));
    if (count < kMaxDirEntries) imageBytes(image)[static_cast<size_t>(count) * kEntryBytes] = 0;
    return count < kMaxDirEntries;
}

void noMemory(const char* text) { screen::messageBox(23, 14, text, 0); }

}  // namespace

int readDirectory(int drive, const DriveParams& dp, uint16_t firstCluster, int& lastSlot, const FatTable& fat,
                  DirectoryImage& image) {
    image.unreadable = false;
    // An image starts out ended: a root of no sectors reads as empty rather
    // than as whatever the image held before.
    image.entry[0].name[0] = 0;
    uint8_t* buffer = transferBuffer(dp);
    int count = 0;
    if (firstCluster == 0) {
        for (uint32_t s = dp.firstDirSector; s < dp.firstDataSector; ++s) {
            if (absoluteDiskIo(diskRead, drive, s, 1, buffer) != 0) image.unreadable = true;
            copyBlock(image, buffer, dp.bytesPerSector, count);
            if (buffer[0] == 0) break;
            if (!advance(image, dp.bytesPerSector, count)) break;
        }
    } else if (firstCluster == 1 || firstCluster > dp.highestCluster) {
        // No directory lives there (cluster 1 would be the end of the root).
        image.entry[0].name[0] = 0;
        image.unreadable = true;
    } else {
        // A subdirectory is read to the end of its chain (or until the image
        // is full, which also ends a chain that loops).
        uint16_t x = firstCluster;
        while (x != fatKind.endMark) {
            if (absoluteDiskIo(diskRead, drive, clusterFirstSector(dp, x), sectorsPerCluster(dp), buffer) != 0)
                image.unreadable = true;
            copyBlock(image, buffer, clusterBytes(dp), count);
            if (!advance(image, clusterBytes(dp), count)) break;
            x = nextCluster(x, dp.highestCluster, fat);
        }
    }
    int n = 0;
    while (n < kMaxDirEntries && image.entry[n].name[0] != 0) ++n;
    lastSlot = n - 1;
    image.lastSlot = lastSlot;
    return 1;
}

int writeDirectory(int drive, const DriveParams& dp, uint16_t firstCluster, int lastSlot, const FatTable& fat,
                   const DirectoryImage& image) {
    // Parts of this image are not what the disk holds: writing it back would
    // put stale bytes over the directory.
    if (image.unreadable) return -1;
    if (firstCluster == 1 || firstCluster > dp.highestCluster) return -1;
    uint8_t* buffer = transferBuffer(dp);
    int written = 0;
    auto fill = [&](size_t bytes) {
        size_t have = written > lastSlot ? 0 : std::min(bytes, (kMaxDirEntries - static_cast<size_t>(written)) * kEntryBytes);
        std::memcpy(buffer, imageBytes(image) + static_cast<size_t>(written) * kEntryBytes, have);
        std::memset(buffer + have, 0, bytes - have);
    };
    if (firstCluster == 0) {
        const int perSector = dp.bytesPerSector / static_cast<int>(kEntryBytes);
        for (uint32_t s = dp.firstDirSector; s < dp.firstDataSector && written < kMaxDirEntries; ++s) {
            fill(dp.bytesPerSector);
            if (absoluteDiskIo(diskWrite, drive, s, 1, buffer) != 0) return -1;
            written += perSector;
        }
    } else {
        const int perCluster = static_cast<int>(clusterBytes(dp) / kEntryBytes);
        uint16_t x = firstCluster;
        while (x != fatKind.endMark && written < kMaxDirEntries) {
            fill(clusterBytes(dp));
            if (absoluteDiskIo(diskWrite, drive, clusterFirstSector(dp, x), sectorsPerCluster(dp), buffer) != 0)
                return -1;
            x = nextCluster(x, dp.highestCluster, fat);
            written += perCluster;
        }
    }
    flushDiskBuffers();
    return 1;
}

void zeroChain(int drive, const DriveParams& dp, uint16_t firstCluster, const FatTable& fat) {
    const uint16_t highest = dp.highestCluster;
    // Cluster numbers below 2 would land in the root directory or the FAT.
    if (firstCluster < 2 || firstCluster > highest) return;
    uint8_t* buffer = transferBuffer(dp);
    std::memset(buffer, 0, clusterBytes(dp));
    uint16_t x = firstCluster;
    // A chain of distinct clusters has at most highest - 1 of them; more
    // means the chain loops, and every cluster of it is zero by then.
    for (uint32_t done = 0; done < highest; ++done) {
        absoluteDiskIo(diskWrite, drive, clusterFirstSector(dp, x), sectorsPerCluster(dp), buffer);
        x = nextCluster(x, highest, fat);
        if (x == fatKind.endMark || x < 2 || x > highest) break;
    }
}

int findOwner(int drive, const DriveParams& dp, uint16_t cluster, const FatTable& fat, char* text) {
    std::unique_ptr<DirectoryImage> image(new (std::nothrow) DirectoryImage);
    if (!image) {
        noMemory(SJ("メモリー不足です。 dir"));
        return -1;
    }
    constexpr int kQueue = 200;
    const uint16_t highest = dp.highestCluster;
    std::unique_ptr<uint16_t[]> queue(new (std::nothrow) uint16_t[kQueue]);
    // Per directory cluster: 0 not met yet, 1 queued or searched, 2 met
    // while the queue was full (queued later). Every directory is searched
    // once, so entries that point back at the root, an ancestor or
    // themselves cannot make the search go round.
    std::unique_ptr<uint8_t[]> seen(new (std::nothrow) uint8_t[static_cast<size_t>(highest) + 1]());
    if (!queue || !seen) {
        noMemory(SJ("メモリー不足です。next"));
        return -1;
    }
    int head = 0, tail = 0;
    queue[tail++] = 0;
    size_t deferred = 0;
    for (;;) {
        if (head == tail) {
            if (deferred == 0) break;
            // Take up the directories that found the queue full.
            head = tail = 0;
            for (uint32_t c = 2; c <= highest && tail < kQueue; ++c) {
                if (seen[c] == 2) {
                    seen[c] = 1;
                    --deferred;
                    queue[tail++] = static_cast<uint16_t>(c);
                }
            }
        }
        int lastSlot = -1;
        readDirectory(drive, dp, queue[head], lastSlot, fat, *image);
        for (int i = 0; i <= lastSlot; ++i) {
            const DirEntry& e = image->entry[i];
            const bool directory = (e.attributes & 0x10) != 0;
            if (e.firstCluster == cluster && e.name[0] != 0xE5) {
                char part[9];
                std::memcpy(part, e.name, 8);
                part[8] = 0;
                screen::copyBounded(text, part, 8);
                screen::appendBounded(text, directory ? " " : ".", 1);
                std::memcpy(part, e.extension, 3);
                part[3] = 0;
                screen::appendBounded(text, part, 3);
                screen::appendBounded(text, directory ? " <dir>  " : " (file) ", 8);
                return 1;
            }
            if (e.name[0] == '.' || e.name[0] == 0xE5 || !directory) continue;
            uint16_t c = e.firstCluster;
            if (c < 2 || c > highest || seen[c]) continue;
            if (tail == kQueue && head > 0) {
                std::memmove(&queue[0], &queue[head], static_cast<size_t>(tail - head) * sizeof(uint16_t));
                tail -= head;
                head = 0;
            }
            if (tail < kQueue) {
                seen[c] = 1;
                queue[tail++] = c;
            } else {
                seen[c] = 2;
                ++deferred;
            }
        }
        ++head;
    }
    return 0;
}

int addRootEntry(int drive, const DriveParams& dp, const char* name, uint8_t attributes, uint16_t date,
                 uint16_t time, uint16_t firstCluster, uint32_t size, const FatTable& fat) {
    std::unique_ptr<DirectoryImage> image(new (std::nothrow) DirectoryImage);
    if (!image) {
        noMemory(SJ("メモリー不足です。"));
        return -1;
    }
    int lastSlot = -1;
    readDirectory(drive, dp, 0, lastSlot, fat, *image);
    if (image->unreadable) return -1;
    int slot = lastSlot + 1;
    for (int i = 0; i <= lastSlot; ++i) {
        if (image->entry[i].name[0] == 0xE5) {
            slot = i;
            break;
        }
    }
    if (slot >= dp.rootEntries || slot >= kMaxDirEntries) return -1;
    DirEntry& e = image->entry[slot];
    std::memset(&e, 0, sizeof e);
    std::memset(e.name, ' ', sizeof e.name);
    std::memset(e.extension, ' ', sizeof e.extension);
    size_t i = 0;
    while (i < 8 && name[i] != 0 && name[i] != '.') {
        e.name[i] = static_cast<uint8_t>(name[i]);
        ++i;
    }
    if (name[i] == '.') {
        const char* ext = name + i + 1;
        for (size_t k = 0; k < 3 && ext[k] != 0; ++k) e.extension[k] = static_cast<uint8_t>(ext[k]);
    }
    e.attributes = attributes;
    e.createTime = time;
    e.time = time;
    e.createDate = date;
    e.accessDate = date;
    e.date = date;
    e.clusterHigh = 0;
    e.firstCluster = firstCluster;
    e.size = size;
    if (slot > lastSlot) lastSlot = slot;
    image->lastSlot = lastSlot;
    if (writeDirectory(drive, dp, 0, lastSlot, fat, *image) != 1) return -1;
    flushDiskBuffers();
    return 1;
}

}  // namespace disk
