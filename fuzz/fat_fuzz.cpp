// FAT bytes of either width into the in-memory FAT: readFat, the free
// counts and searches, the chain walks from clusters the input names, chain
// freeing and allocation, the write back, and the owner search over the
// directory tree the input holds (see fuzz_volume.h for the input).
//
// What must hold besides the sanitizers and an end to every walk: the table
// holds the entries the bytes hold; the free count and the free searches
// agree with the table; a walk's clusters are clusters of the volume and
// its length, list, head and tail agree; freeing and allocating change only
// their own chain; a table written and read again is the same table; an
// owner found is named in at most 20 bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "check.h"
#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "fuzz_volume.h"
#include "platform/fake.h"

namespace {

using disk::FatTable;

void checkWalks(const FatTable& fat, fatfmt::Cluster c) {
    const fatfmt::Cluster end = fat.endMark;
    const int32_t len = disk::chainLength(fat, c);
    FUZZ_CHECK(len >= -1 && len <= static_cast<int32_t>(fat.highest));
    std::vector<fatfmt::Cluster> list(static_cast<size_t>(fat.highest) + 2);
    disk::chainList(fat, c, list.data(), list.size());
    size_t n = 0;
    while (n < list.size() && list[n] != end) {
        FUZZ_CHECK(list[n] >= 2 && list[n] <= fat.highest);
        ++n;
    }
    FUZZ_CHECK(n < list.size());  // the last one stored is always the end
    if (!disk::clusterUsable(fat, c)) {
        FUZZ_CHECK(len == 0 && n == 0);
        FUZZ_CHECK(disk::chainHead(fat, c) == c && disk::chainTail(fat, c) == c);
        FUZZ_CHECK(disk::nextCluster(fat, c) == end && disk::prevCluster(fat, c) == end);
        return;
    }
    FUZZ_CHECK(len != 0 && n >= 1 && list[0] == c);
    for (size_t i = 0; i + 1 < n; ++i) FUZZ_CHECK(disk::nextCluster(fat, list[i]) == list[i + 1]);
    const fatfmt::Cluster head = disk::chainHead(fat, c), tail = disk::chainTail(fat, c);
    FUZZ_CHECK(head >= 2 && head <= fat.highest && tail >= 2 && tail <= fat.highest);
    if (len > 0) {
        FUZZ_CHECK(static_cast<size_t>(len) == n);
        FUZZ_CHECK(tail == list[n - 1]);
        // The chain from its head comes to this cluster.
        fatfmt::Cluster x = head;
        for (uint32_t steps = 0; x != c; ++steps) {
            FUZZ_CHECK(steps <= fat.highest && x != end);
            x = disk::nextCluster(fat, x);
        }
    }
    const fatfmt::Cluster next = disk::nextCluster(fat, c), prev = disk::prevCluster(fat, c);
    FUZZ_CHECK(next == end || (next >= 2 && next <= fat.highest) || next > fat.highest);
    FUZZ_CHECK(prev == end || (prev >= 2 && prev <= fat.highest && fat.entry[prev] == c));
}

void checkFree(const FatTable& fat, fatfmt::Cluster from) {
    const fatfmt::Cluster end = fat.endMark;
    const fatfmt::Cluster up = disk::nextFreeCluster(fat, from);
    if (up != end) {
        FUZZ_CHECK(up > from && up <= fat.highest && fat.entry[up] == 0);
        for (uint32_t k = static_cast<uint32_t>(from) + 1; k < up; ++k) FUZZ_CHECK(fat.entry[k] != 0);
    } else {
        for (uint32_t k = static_cast<uint32_t>(from) + 1; k <= fat.highest; ++k) FUZZ_CHECK(fat.entry[k] != 0);
    }
    const fatfmt::Cluster down = disk::prevFreeCluster(fat, from);
    if (down != end) FUZZ_CHECK(down >= 2 && down < from && fat.entry[down] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvol::Volume v;
    if (!fuzzvol::make(data, size, v)) return 0;
    fuzzvol::Mounted m(v);
    disk::DriveSession& session = m.session;
    const int drive = session.drive, width = m.session.fatResult;
    const disk::DriveParams& dp = session.dp;
    const FatTable& fat = session.fat;
    const bool fat16 = v.highest >= 4087;
    FUZZ_CHECK(width == (fat16 ? 1 : 0) && fat.complete && fat.highest == v.highest && fat.fat16() == fat16);
    const uint8_t* bytes = v.image.data() + v.fatOffset();
    uint32_t zeros = 0;
    for (uint32_t n = 0; n <= v.highest; ++n) {
        FUZZ_CHECK(fat.entry[n] == fatfmt::getFatEntry(bytes, v.fatBytes(), fatfmt::widthOf16(fat16), n));
        if (fat.entry[n] == 0) ++zeros;
    }
    FUZZ_CHECK(disk::countFreeClusters(fat) == zeros);

    // Clusters to start from: a few the input names, the first clusters of
    // the root's records, and both ends of the range.
    std::vector<fatfmt::Cluster> starts = {0, 1, 2, static_cast<fatfmt::Cluster>(v.highest), static_cast<fatfmt::Cluster>(v.highest + 1)};
    const size_t root = static_cast<size_t>(v.g.firstDirSector()) * 512;
    for (int i = 0; i < 6 && 32u * i < static_cast<size_t>(v.g.rootEntries) * 32; ++i)
        starts.push_back(fatfmt::le16(v.image.data() + root + 32 * i + 26));
    // Each walk may cross the whole table: fewer of them on a large one.
    const size_t walks = v.highest > 1000 ? 9 : 14;
    for (size_t i = 4; i + 1 < size && starts.size() < walks; i += 97)
        starts.push_back(static_cast<fatfmt::Cluster>(2 + (fatfmt::le16(data + i) % v.highest)));
    for (size_t i = 0; i < starts.size(); ++i) {
        checkWalks(fat, starts[i]);
        if (i % 3 == 2) checkFree(fat, starts[i]);
    }

    // Freeing a chain changes its own clusters only, to free.
    const fatfmt::Cluster c = starts.back();
    {
        FatTable copy = fat;
        std::vector<fatfmt::Cluster> list(static_cast<size_t>(fat.highest) + 2);
        disk::chainList(fat, c, list.data(), list.size());
        std::vector<bool> inChain(static_cast<size_t>(fat.highest) + 2, false);
        for (size_t i = 0; list[i] != fat.endMark; ++i) inChain[list[i]] = true;
        disk::freeChain(copy, c);
        for (uint32_t n = 0; n <= fat.highest; ++n) {
            if (copy.entry[n] != fat.entry[n]) FUZZ_CHECK(copy.entry[n] == 0 && (inChain[n] || n == c));
        }
        FUZZ_CHECK(disk::countFreeClusters(copy) >= disk::countFreeClusters(fat));
    }
    // A new chain takes free clusters only and has the length the size needs.
    {
        FatTable copy = fat;
        const uint32_t bytesWanted = size > 8 ? fatfmt::le16(data + size - 2) * 37u : 1u;
        if (disk::allocateChain(copy, c, bytesWanted, dp) == 1) {
            const uint32_t clusters = (bytesWanted + disk::clusterBytes(dp) - 1) / disk::clusterBytes(dp);
            FUZZ_CHECK(disk::chainLength(copy, c) == static_cast<int32_t>(clusters));
            for (uint32_t n = 0; n <= fat.highest; ++n)
                if (copy.entry[n] != fat.entry[n]) FUZZ_CHECK(fat.entry[n] == 0);
        } else {
            FUZZ_CHECK(copy.entry == fat.entry);
        }
    }

    // Written back and read again: the same table, in both copies.
    FUZZ_CHECK(disk::writeFat(drive, dp, fat) == 1);
    FatTable again;
    disk::allocateFat(dp, again);
    FUZZ_CHECK(disk::readFat(drive, dp, again) == width);
    for (uint32_t n = 0; n <= v.highest; ++n) FUZZ_CHECK(again.entry[n] == fat.entry[n]);
    const uint8_t* written = m.disk().data() + v.fatOffset();
    const size_t used = fatfmt::fatBytesNeeded(fatfmt::widthOf16(fat16), v.highest);
    FUZZ_CHECK(std::memcmp(written, written + v.fatBytes(), used) == 0);

    // The owner search over the tree the records make.
    for (fatfmt::Cluster owner : {c}) {
        char text[64];
        std::memset(text, 0x55, sizeof text);
        const disk::OwnerResult r = disk::findOwner(session, owner, text);
        FUZZ_CHECK(r.code >= -1 && r.code <= 1);
        if (r.code == 1) FUZZ_CHECK(std::memchr(text, 0, 21) != nullptr);
    }
    return 0;
}
