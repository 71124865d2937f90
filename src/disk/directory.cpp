#include "disk/directory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "disk/sectorio.h"
#include "format/fatfmt.h"
#include "platform/dosfs.h"

namespace disk {

namespace {

constexpr size_t kEntryBytes = fatfmt::kRecordSize;

// The session's cluster buffer, which every transfer here goes through;
// nullptr when the work areas were not sized for this drive.
uint8_t* transferBuffer(DriveSession& session) {
    if (session.work.clusterBuffer.size() < clusterBytes(session.dp)) return nullptr;
    return session.work.clusterBuffer.data();
}

// Copies one block read from the disk into the image at entry `count`, or,
// when the block could not be read, leaves its records zero and marks them
// lost: what the buffer held is no record of this directory.
void copyBlock(DirectoryImage& image, const uint8_t* block, size_t bytes, int count, bool read) {
    const size_t records = std::min(bytes / kEntryBytes, image.entry.size() - static_cast<size_t>(count));
    if (!read) {
        if (image.lost.size() != image.entry.size()) image.lost.assign(image.entry.size(), 0);
        std::fill_n(image.lost.begin() + count, records, uint8_t{1});
        return;
    }
    for (size_t i = 0; i < records; ++i) decodeDirEntry(block + i * kEntryBytes, image.entry[count + i]);
}

// Moves past a block copied in; false when the image is full.
bool advance(const DirectoryImage& image, size_t bytes, int& count) {
    count = static_cast<int>(std::min<size_t>(image.entry.size(), count + bytes / kEntryBytes));
    return static_cast<size_t>(count) < image.entry.size();
}

// An image of `records` records (at least the starting size, a zero record
// behind them while the limit allows), every record zero.
void sizeImage(DirectoryImage& image, size_t records) {
    const size_t n = std::min<size_t>(kMaxDirEntries, std::max<size_t>(kDirImageStart, records + 1));
    image.entry.assign(n, DirEntry{});
    image.lost.clear();
}

// The clusters of a subdirectory's chain in order, each once (a chain that
// comes back to a cluster it passed ends there), as many as hold
// kMaxDirEntries records.
std::vector<Cluster> directoryChain(const FatTable& fat, Cluster first, size_t perCluster) {
    std::vector<Cluster> chain;
    std::vector<uint8_t> seen(static_cast<size_t>(fat.highest) + 2, 0);
    const size_t most = (kMaxDirEntries + perCluster - 1) / perCluster;
    for (Cluster x = first; x >= 2 && x <= fat.highest && chain.size() < most; x = nextCluster(fat, x)) {
        if (seen[x]) break;
        seen[x] = 1;
        chain.push_back(x);
    }
    return chain;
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

int readDirectory(DriveSession& session, Cluster firstCluster, int& lastSlot, DirectoryImage& image) {
    const int drive = session.drive;
    const DriveParams& dp = session.dp;
    const FatTable& fat = session.fat;
    image.unreadable = false;
    // An image starts out ended: a root of no sectors reads as empty rather
    // than as whatever the image held before.
    sizeImage(image, 0);
    uint8_t* buffer = transferBuffer(session);
    if (buffer == nullptr) {
        image.unreadable = true;
        lastSlot = image.lastSlot = -1;
        return -1;
    }
    int count = 0;
    if (firstCluster == 0) {
        const size_t sectors = dp.firstDataSector > dp.firstDirSector ? dp.firstDataSector - dp.firstDirSector : 0;
        sizeImage(image, sectors * dp.bytesPerSector / kEntryBytes);
        for (uint32_t s = dp.firstDirSector; s < dp.firstDataSector; ++s) {
            const bool read = absoluteDiskIo(diskRead, drive, s, 1, buffer) == 0;
            if (!read) image.unreadable = true;
            copyBlock(image, buffer, dp.bytesPerSector, count, read);
            if (read && buffer[0] == 0) break;
            if (!advance(image, dp.bytesPerSector, count)) break;
        }
    } else if (firstCluster == 1 || firstCluster > dp.highestCluster) {
        // No directory lives there (cluster 1 would be the end of the root).
        image.unreadable = true;
    } else {
        // A subdirectory is read to the end of its chain, every cluster once,
        // up to the records a directory can hold.
        const size_t perCluster = clusterBytes(dp) / kEntryBytes;
        const std::vector<Cluster> chain = directoryChain(fat, firstCluster, perCluster);
        sizeImage(image, chain.size() * perCluster);
        for (Cluster x : chain) {
            const bool read =
                absoluteDiskIo(diskRead, drive, clusterFirstSector(dp, x), sectorsPerCluster(dp), buffer) == 0;
            if (!read) image.unreadable = true;
            copyBlock(image, buffer, clusterBytes(dp), count, read);
            if (!advance(image, clusterBytes(dp), count)) break;
        }
    }
    // The directory ends at its first zero record; a lost record ends nothing.
    int n = 0;
    while (n < image.size() && (image.entry[n].name[0] != 0 || image.isLost(n))) ++n;
    lastSlot = n - 1;
    image.lastSlot = lastSlot;
    return 1;
}

int writeDirectory(DriveSession& session, Cluster firstCluster, int lastSlot, const DirectoryImage& image) {
    const int drive = session.drive;
    const DriveParams& dp = session.dp;
    const FatTable& fat = session.fat;
    // Parts of this image are not what the disk holds: writing it back would
    // put stale bytes over the directory.
    if (image.unreadable) return -1;
    if (firstCluster == 1 || firstCluster > dp.highestCluster) return -1;
    uint8_t* buffer = transferBuffer(session);
    if (buffer == nullptr) return -1;
    const int held = image.size();
    int written = 0;
    auto fill = [&](size_t bytes) {
        size_t have = written > lastSlot ? 0 : std::min(bytes / kEntryBytes, static_cast<size_t>(held - written));
        for (size_t i = 0; i < have; ++i) encodeDirEntry(image.entry[written + i], buffer + i * kEntryBytes);
        std::memset(buffer + have * kEntryBytes, 0, bytes - have * kEntryBytes);
    };
    if (firstCluster == 0) {
        const int perSector = dp.bytesPerSector / static_cast<int>(kEntryBytes);
        for (uint32_t s = dp.firstDirSector; s < dp.firstDataSector && written < held; ++s) {
            fill(dp.bytesPerSector);
            if (absoluteDiskIo(diskWrite, drive, s, 1, buffer) != 0) return -1;
            written += perSector;
        }
    } else {
        const size_t perCluster = clusterBytes(dp) / kEntryBytes;
        // A chain that comes back to a cluster it passed (a loop) was read
        // once per cluster: each is written once, with what was read there.
        for (Cluster x : directoryChain(fat, firstCluster, perCluster)) {
            if (written >= held) break;
            fill(clusterBytes(dp));
            if (absoluteDiskIo(diskWrite, drive, clusterFirstSector(dp, x), sectorsPerCluster(dp), buffer) != 0)
                return -1;
            written += static_cast<int>(perCluster);
        }
    }
    flushDiskBuffers();
    return 1;
}

int zeroChain(DriveSession& session, Cluster firstCluster) {
    const int drive = session.drive;
    const DriveParams& dp = session.dp;
    const FatTable& fat = session.fat;
    const Cluster highest = dp.highestCluster;
    // Cluster numbers below 2 would land in the root directory or the FAT.
    if (firstCluster < 2 || firstCluster > highest) return -1;
    uint8_t* buffer = transferBuffer(session);
    if (buffer == nullptr) return -1;
    std::memset(buffer, 0, clusterBytes(dp));
    Cluster x = firstCluster;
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

namespace {

// The search of findOwner for the first live record whose first cluster
// `owns` accepts.
template <typename Owns>
OwnerResult searchOwner(DriveSession& session, Owns owns, char* text) {
    const DriveParams& dp = session.dp;
    std::unique_ptr<DirectoryImage> image(new (std::nothrow) DirectoryImage);
    if (!image) return {-1, DirFailure::noImageMemory};
    constexpr int kQueue = 200;
    const Cluster highest = dp.highestCluster;
    std::unique_ptr<Cluster[]> queue(new (std::nothrow) Cluster[kQueue]);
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
                    queue[tail++] = static_cast<Cluster>(c);
                }
            }
        }
        int lastSlot = -1;
        readDirectory(session, queue[head], lastSlot, *image);
        for (int i = 0; i <= lastSlot; ++i) {
            const DirEntry& e = image->entry[i];
            const bool directory = (e.attributes & fatfmt::attr::directory) != 0;
            if (owns(e.firstCluster) && e.name[0] != fatfmt::kDeleted) {
                text[0] = 0;
                appendBounded(text, e.name, 8);
                std::strcat(text, directory ? " " : ".");
                appendBounded(text, e.extension, 3);
                std::strcat(text, directory ? " <dir>  " : " (file) ");
                return {1, DirFailure::none};
            }
            if (e.name[0] == '.' || e.name[0] == fatfmt::kDeleted || !directory) continue;
            Cluster c = e.firstCluster;
            if (c < 2 || c > highest || seen[c]) continue;
            if (tail == kQueue && head > 0) {
                std::memmove(&queue[0], &queue[head], static_cast<size_t>(tail - head) * sizeof(Cluster));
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

}  // namespace

OwnerResult findOwner(DriveSession& session, Cluster cluster, char* text) {
    return searchOwner(session, [cluster](Cluster first) { return first == cluster; }, text);
}

OwnerResult findOwnerReaching(DriveSession& session, Cluster cluster, char* text) {
    std::vector<uint8_t> reaches;
    if (!clustersReaching(session.fat, cluster, reaches)) return {-1, DirFailure::noQueueMemory};
    return searchOwner(
        session, [&reaches](Cluster first) { return first < reaches.size() && reaches[first] != 0; }, text);
}

RootEntryResult addRootEntry(DriveSession& session, const char* name, uint8_t attributes, uint16_t date, uint16_t time,
                             Cluster firstCluster, uint32_t size) {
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
    if (slot >= dp.rootEntries || slot >= image->size()) return {-1, DirFailure::full};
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

bool resolveDrivePath(const std::string& path, int& drive, std::vector<std::array<uint8_t, 11>>& names) {
    const char c = path.size() >= 2 && path[1] == ':' ? path[0] : 0;
    if (c >= 'A' && c <= 'Z')
        drive = c - 'A';
    else if (c >= 'a' && c <= 'z')
        drive = c - 'a';
    else
        return false;
    std::vector<std::string> parts;
    if (!plat::dosfs::splitPath(path.substr(2), parts)) return false;
    names.clear();
    for (const std::string& p : parts) {
        std::array<uint8_t, 11> n{};
        if (!fatfmt::makeShortName(p, n.data(), false)) return false;
        names.push_back(n);
    }
    return true;
}

bool findPathRecord(DriveSession& session, const std::vector<std::array<uint8_t, 11>>& names, DirEntry& record) {
    if (names.empty()) return false;
    std::unique_ptr<DirectoryImage> image(new (std::nothrow) DirectoryImage);
    if (!image) return false;
    Cluster dir = 0;
    for (size_t n = 0; n < names.size(); ++n) {
        int lastSlot = -1;
        if (readDirectory(session, dir, lastSlot, *image) < 0) return false;
        const DirEntry* found = nullptr;
        for (int i = 0; i <= lastSlot && !found; ++i) {
            const DirEntry& e = image->entry[i];
            if (e.name[0] == fatfmt::kDeleted || (e.attributes & 0x0F) == 0x0F || (e.attributes & fatfmt::attr::volume))
                continue;
            if (fatfmt::sameShortName(e.name, names[n].data())) found = &e;
        }
        if (!found) return false;
        if (n + 1 == names.size()) {
            record = *found;
            return true;
        }
        if (!(found->attributes & fatfmt::attr::directory)) return false;
        dir = found->firstCluster;
    }
    return false;
}

}  // namespace disk
