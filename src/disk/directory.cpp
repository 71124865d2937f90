#include "disk/directory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "disk/sectorio.h"
#include "format/fatfmt.h"

namespace disk {

namespace {

constexpr size_t kEntryBytes = fatfmt::kRecordSize;

// The session's cluster buffer, which every transfer here goes through;
// nullptr when the work areas were not sized for this drive.
uint8_t* transferBuffer(DriveSession& session) {
    if (session.work.clusterBuffer.size() < clusterBytes(session.dp)) return nullptr;
    return session.work.clusterBuffer.data();
}

// Copies one block read from the disk into the image at entry `count`.
void copyBlock(DirectoryImage& image, const uint8_t* block, size_t bytes, int count) {
    const size_t records = std::min(bytes / kEntryBytes, kMaxDirEntries - static_cast<size_t>(count));
    for (size_t i = 0; i < records; ++i) decodeDirEntry(block + i * kEntryBytes, image.entry[count + i]);
}

// Moves past a block copied in and marks the end behind it; false when the
// image is full.
bool advance(DirectoryImage& image, size_t bytes, int& count) {
    count = static_cast<int>(std::min<size_t>(kMaxDirEntries, count + bytes / kEntryBytes));
    if (count < kMaxDirEntries) image.entry[count].name[0] = 0;
    return count < kMaxDirEntries;
}

// Up to n bytes of text, stopping at a zero byte, behind what out holds.
void appendBounded(char* out, const uint8_t* text, size_t n) {
    size_t at = std::strlen(out);
    for (size_t i = 0; i < n && text[i] != 0; ++i) out[at++] = static_cast<char>(text[i]);
    out[at] = 0;
}

}  // namespace

void decodeDirEntry(const uint8_t* b, DirEntry& e) {
    namespace r = fatfmt::rec;
    using fatfmt::le16;
    std::memcpy(e.name, b + r::name, 8);
    std::memcpy(e.extension, b + r::extension, 3);
    e.attributes = b[r::attributes];
    e.reserved = b[r::reserved];
    e.createFine = b[r::createFine];
    e.createTime = le16(b + r::createTime);
    e.createDate = le16(b + r::createDate);
    e.accessDate = le16(b + r::accessDate);
    e.clusterHigh = le16(b + r::clusterHigh);
    e.time = le16(b + r::time);
    e.date = le16(b + r::date);
    e.firstCluster = le16(b + r::firstCluster);
    e.size = fatfmt::le32(b + r::size);
}

void encodeDirEntry(const DirEntry& e, uint8_t* b) {
    namespace r = fatfmt::rec;
    using fatfmt::put16;
    std::memcpy(b + r::name, e.name, 8);
    std::memcpy(b + r::extension, e.extension, 3);
    b[r::attributes] = e.attributes;
    b[r::reserved] = e.reserved;
    b[r::createFine] = e.createFine;
    put16(b + r::createTime, e.createTime);
    put16(b + r::createDate, e.createDate);
    put16(b + r::accessDate, e.accessDate);
    put16(b + r::clusterHigh, e.clusterHigh);
    put16(b + r::time, e.time);
    put16(b + r::date, e.date);
    put16(b + r::firstCluster, e.firstCluster);
    fatfmt::put32(b + r::size, e.size);
}

void decodeLongNameEntry(const uint8_t* b, LongNameEntry& e) {
    namespace l = fatfmt::lfn;
    e.order = b[l::order];
    std::memcpy(e.name1, b + l::name1, sizeof e.name1);
    e.attributes = b[l::attributes];
    e.type = b[l::type];
    e.checksum = b[l::checksum];
    std::memcpy(e.name2, b + l::name2, sizeof e.name2);
    e.firstCluster = fatfmt::le16(b + l::firstCluster);
    std::memcpy(e.name3, b + l::name3, sizeof e.name3);
}

void encodeLongNameEntry(const LongNameEntry& e, uint8_t* b) {
    namespace l = fatfmt::lfn;
    b[l::order] = e.order;
    std::memcpy(b + l::name1, e.name1, sizeof e.name1);
    b[l::attributes] = e.attributes;
    b[l::type] = e.type;
    b[l::checksum] = e.checksum;
    std::memcpy(b + l::name2, e.name2, sizeof e.name2);
    fatfmt::put16(b + l::firstCluster, e.firstCluster);
    std::memcpy(b + l::name3, e.name3, sizeof e.name3);
}

LongNameEntry asLongName(const DirEntry& e) {
    uint8_t bytes[fatfmt::kRecordSize];
    encodeDirEntry(e, bytes);
    LongNameEntry l;
    decodeLongNameEntry(bytes, l);
    return l;
}

DirEntry fromLongName(const LongNameEntry& l) {
    uint8_t bytes[fatfmt::kRecordSize];
    encodeLongNameEntry(l, bytes);
    DirEntry e;
    decodeDirEntry(bytes, e);
    return e;
}

const char* noMemoryTag(const OwnerResult& r) {
    if (r.failure == DirFailure::noImageMemory) return " dir";
    if (r.failure == DirFailure::noQueueMemory) return "next";
    return nullptr;
}

const char* noMemoryTag(const RootEntryResult& r) { return r.failure == DirFailure::noImageMemory ? "" : nullptr; }

int readDirectory(DriveSession& session, uint16_t firstCluster, int& lastSlot, DirectoryImage& image) {
    const int drive = session.drive;
    const DriveParams& dp = session.dp;
    const FatTable& fat = session.fat;
    image.unreadable = false;
    // An image starts out ended: a root of no sectors reads as empty rather
    // than as whatever the image held before.
    image.entry[0].name[0] = 0;
    uint8_t* buffer = transferBuffer(session);
    if (buffer == nullptr) {
        image.unreadable = true;
        return -1;
    }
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
        while (x != fat.endMark) {
            if (absoluteDiskIo(diskRead, drive, clusterFirstSector(dp, x), sectorsPerCluster(dp), buffer) != 0)
                image.unreadable = true;
            copyBlock(image, buffer, clusterBytes(dp), count);
            if (!advance(image, clusterBytes(dp), count)) break;
            x = nextCluster(fat, x);
        }
    }
    int n = 0;
    while (n < kMaxDirEntries && image.entry[n].name[0] != 0) ++n;
    lastSlot = n - 1;
    image.lastSlot = lastSlot;
    return 1;
}

int writeDirectory(DriveSession& session, uint16_t firstCluster, int lastSlot, const DirectoryImage& image) {
    const int drive = session.drive;
    const DriveParams& dp = session.dp;
    const FatTable& fat = session.fat;
    // Parts of this image are not what the disk holds: writing it back would
    // put stale bytes over the directory.
    if (image.unreadable) return -1;
    if (firstCluster == 1 || firstCluster > dp.highestCluster) return -1;
    uint8_t* buffer = transferBuffer(session);
    if (buffer == nullptr) return -1;
    int written = 0;
    auto fill = [&](size_t bytes) {
        size_t have = written > lastSlot ? 0 : std::min(bytes / kEntryBytes, kMaxDirEntries - static_cast<size_t>(written));
        for (size_t i = 0; i < have; ++i) encodeDirEntry(image.entry[written + i], buffer + i * kEntryBytes);
        std::memset(buffer + have * kEntryBytes, 0, bytes - have * kEntryBytes);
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
        // A chain that comes back to a cluster it passed (a loop) read that
        // cluster again into the image: it is written once, with what the
        // first pass read, not again with the later slots (zeros past the
        // last slot would wipe it).
        uint16_t done[kMaxDirEntries];
        int doneCount = 0;
        uint16_t x = firstCluster;
        while (x != fat.endMark && written < kMaxDirEntries) {
            if (std::find(done, done + doneCount, x) != done + doneCount) break;
            done[doneCount++] = x;
            // A cluster of more slots than the image has left (64 KiB
            // holds 2048) is written only as far as the image reaches: the
            // sectors past it keep what the disk holds.
            const uint32_t room = static_cast<uint32_t>(kMaxDirEntries - written) * kEntryBytes;
            const uint16_t sectors = static_cast<uint16_t>(
                std::min<uint32_t>(sectorsPerCluster(dp), (room + dp.bytesPerSector - 1) / dp.bytesPerSector));
            fill(static_cast<size_t>(sectors) * dp.bytesPerSector);
            if (absoluteDiskIo(diskWrite, drive, clusterFirstSector(dp, x), sectors, buffer) != 0) return -1;
            x = nextCluster(fat, x);
            written += perCluster;
        }
    }
    flushDiskBuffers();
    return 1;
}

int zeroChain(DriveSession& session, uint16_t firstCluster) {
    const int drive = session.drive;
    const DriveParams& dp = session.dp;
    const FatTable& fat = session.fat;
    const uint16_t highest = dp.highestCluster;
    // Cluster numbers below 2 would land in the root directory or the FAT.
    if (firstCluster < 2 || firstCluster > highest) return -1;
    uint8_t* buffer = transferBuffer(session);
    if (buffer == nullptr) return -1;
    std::memset(buffer, 0, clusterBytes(dp));
    uint16_t x = firstCluster;
    // A chain of distinct clusters has at most highest - 1 of them; more
    // means the chain loops, and every cluster of it is zero by then.
    for (uint32_t done = 0; done < highest; ++done) {
        if (absoluteDiskIo(diskWrite, drive, clusterFirstSector(dp, x), sectorsPerCluster(dp), buffer) != 0)
            return -1;
        x = nextCluster(fat, x);
        if (x == fat.endMark || x < 2 || x > highest) break;
    }
    return 1;
}

OwnerResult findOwner(DriveSession& session, uint16_t cluster, char* text) {
    const DriveParams& dp = session.dp;
    std::unique_ptr<DirectoryImage> image(new (std::nothrow) DirectoryImage);
    if (!image) return {-1, DirFailure::noImageMemory};
    constexpr int kQueue = 200;
    const uint16_t highest = dp.highestCluster;
    std::unique_ptr<uint16_t[]> queue(new (std::nothrow) uint16_t[kQueue]);
    // Per directory cluster: 0 not met yet, 1 queued or searched, 2 met
    // while the queue was full (queued later). Every directory is searched
    // once, so entries that point back at the root, an ancestor or
    // themselves cannot make the search go round.
    std::unique_ptr<uint8_t[]> seen(new (std::nothrow) uint8_t[static_cast<size_t>(highest) + 1]());
    if (!queue || !seen) return {-1, DirFailure::noQueueMemory};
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
        readDirectory(session, queue[head], lastSlot, *image);
        for (int i = 0; i <= lastSlot; ++i) {
            const DirEntry& e = image->entry[i];
            const bool directory = (e.attributes & fatfmt::attr::directory) != 0;
            if (e.firstCluster == cluster && e.name[0] != fatfmt::kDeleted) {
                text[0] = 0;
                appendBounded(text, e.name, 8);
                std::strcat(text, directory ? " " : ".");
                appendBounded(text, e.extension, 3);
                std::strcat(text, directory ? " <dir>  " : " (file) ");
                return {1, DirFailure::none};
            }
            if (e.name[0] == '.' || e.name[0] == fatfmt::kDeleted || !directory) continue;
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
    return {0, DirFailure::none};
}

RootEntryResult addRootEntry(DriveSession& session, const char* name, uint8_t attributes, uint16_t date, uint16_t time,
                             uint16_t firstCluster, uint32_t size) {
    const DriveParams& dp = session.dp;
    std::unique_ptr<DirectoryImage> image(new (std::nothrow) DirectoryImage);
    if (!image) return {-1, DirFailure::noImageMemory};
    int lastSlot = -1;
    readDirectory(session, 0, lastSlot, *image);
    if (image->unreadable) return {-1, DirFailure::unreadable};
    int slot = lastSlot + 1;
    for (int i = 0; i <= lastSlot; ++i) {
        if (image->entry[i].name[0] == fatfmt::kDeleted) {
            slot = i;
            break;
        }
    }
    if (slot >= dp.rootEntries || slot >= kMaxDirEntries) return {-1, DirFailure::full};
    DirEntry& e = image->entry[slot];
    e = DirEntry{};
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
    if (writeDirectory(session, 0, lastSlot, *image) != 1) return {-1, DirFailure::writeFailed};
    flushDiskBuffers();
    return {1, DirFailure::none};
}

}  // namespace disk
