// Directory records into the directory code: the root and the
// subdirectories its records name (their chains from the FAT the input
// holds, see fuzz_volume.h) read into directory images, written back
// unchanged, the long-name view of every record, a chain zero-filled and a
// root entry added.
//
// What must hold besides the sanitizers: a directory image holds the
// records the sectors hold, up to the first end record; a record survives
// its short-name and long-name forms byte for byte; writing an image back
// touches the sectors of that directory only and reads back the same; an
// image with an unreadable sector is never written; zero-filling and the
// new root entry change only their own sectors.
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "check.h"
#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "fuzz_volume.h"
#include "platform/fake.h"

namespace {

// The clusters of a subdirectory as the directory code follows them: to the
// chain's end, each cluster once, at most as many as 65,536 records fill.
std::vector<fatfmt::Cluster> directoryClusters(const disk::DriveParams& dp, const disk::FatTable& fat, fatfmt::Cluster first) {
    std::vector<fatfmt::Cluster> out;
    std::set<fatfmt::Cluster> seen;
    const uint32_t perCluster = disk::clusterBytes(dp) / 32;
    for (fatfmt::Cluster x = first; x >= 2 && x <= dp.highestCluster && out.size() * perCluster < disk::kMaxDirEntries;
         x = disk::nextCluster(fat, x)) {
        if (!seen.insert(x).second) break;
        out.push_back(x);
    }
    return out;
}

// The sectors a directory occupies: the root's, or its clusters'.
std::set<uint32_t> directorySectors(const disk::DriveParams& dp, const disk::FatTable& fat, fatfmt::Cluster first) {
    std::set<uint32_t> s;
    if (first == 0) {
        for (uint32_t k = dp.firstDirSector; k < dp.firstDataSector; ++k) s.insert(k);
        return s;
    }
    for (fatfmt::Cluster x : directoryClusters(dp, fat, first))
        for (uint32_t k = 0; k < disk::sectorsPerCluster(dp); ++k) s.insert(disk::clusterFirstSector(dp, x) + k);
    return s;
}

// Every sector outside `allowed` holds what it held before.
void checkOnly(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, const std::set<uint32_t>& allowed) {
    FUZZ_CHECK(before.size() == after.size());
    for (size_t s = 0; s * 512 < before.size(); ++s) {
        if (allowed.count(static_cast<uint32_t>(s))) continue;
        FUZZ_CHECK(std::memcmp(before.data() + s * 512, after.data() + s * 512, 512) == 0);
    }
}

void checkRecordForms(const uint8_t* raw) {
    disk::DirEntry e;
    disk::decodeDirEntry(raw, e);
    uint8_t back[32];
    disk::encodeDirEntry(e, back);
    FUZZ_CHECK(std::memcmp(raw, back, 32) == 0);
    disk::LongNameEntry l;
    disk::decodeLongNameEntry(raw, l);
    disk::encodeLongNameEntry(l, back);
    FUZZ_CHECK(std::memcmp(raw, back, 32) == 0);
    disk::encodeDirEntry(disk::fromLongName(disk::asLongName(e)), back);
    FUZZ_CHECK(std::memcmp(raw, back, 32) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvol::Volume v;
    if (!fuzzvol::make(data, size, v)) return 0;
    fuzzvol::Mounted m(v);
    FUZZ_CHECK(m.session.fatResult >= 0);
    disk::DriveSession& session = m.session;
    const disk::DriveParams& dp = session.dp;
    const disk::FatTable& fat = session.fat;
    std::vector<uint8_t>& disk = m.disk();

    auto image = std::make_unique<disk::DirectoryImage>();
    auto again = std::make_unique<disk::DirectoryImage>();
    // The root, then the subdirectories its first records name.
    std::vector<fatfmt::Cluster> dirs = {0};
    for (size_t at = 0; at < 32u * v.g.rootEntries && dirs.size() < 5; at += 32) {
        const uint8_t* r = v.image.data() + static_cast<size_t>(v.g.firstDirSector()) * 512 + at;
        if (r[11] & fatfmt::attr::directory) dirs.push_back(fatfmt::le16(r + 26));
    }
    for (fatfmt::Cluster first : dirs) {
        int lastSlot = -2;
        FUZZ_CHECK(disk::readDirectory(session, first, lastSlot, *image) == 1);
        FUZZ_CHECK(lastSlot >= -1 && lastSlot < disk::kMaxDirEntries && image->lastSlot == lastSlot);
        const std::set<uint32_t> sectors = directorySectors(dp, fat, first);
        // The records up to the end record, in the order of the sectors.
        if (!image->unreadable && first != 1 && first <= dp.highestCluster) {
            std::vector<uint32_t> order;
            if (first == 0) {
                for (uint32_t k = dp.firstDirSector; k < dp.firstDataSector; ++k) order.push_back(k);
            } else {
                for (fatfmt::Cluster x : directoryClusters(dp, fat, first))
                    for (uint32_t k = 0; k < disk::sectorsPerCluster(dp); ++k)
                        order.push_back(disk::clusterFirstSector(dp, x) + k);
            }
            for (int i = 0; i <= lastSlot; ++i) {
                const uint8_t* raw = disk.data() + static_cast<size_t>(order[i / 16]) * 512 + 32 * (i % 16);
                FUZZ_CHECK(raw[0] != 0);
                uint8_t mine[32];
                disk::encodeDirEntry(image->entry[i], mine);
                FUZZ_CHECK(std::memcmp(raw, mine, 32) == 0);
                checkRecordForms(raw);
            }
            if (lastSlot + 1 < disk::kMaxDirEntries && static_cast<size_t>(lastSlot + 1) / 16 < order.size())
                FUZZ_CHECK(disk[static_cast<size_t>(order[(lastSlot + 1) / 16]) * 512 + 32 * ((lastSlot + 1) % 16)] == 0);
        }
        // Written back as read: only its own sectors, and the same image.
        const std::vector<uint8_t> before = disk;
        const int wrote = disk::writeDirectory(session, first, lastSlot, *image);
        if (image->unreadable) FUZZ_CHECK(wrote == -1 && disk == before);
        checkOnly(before, disk, sectors);
        if (wrote == 1) {
            int lastAgain = -2;
            disk::readDirectory(session, first, lastAgain, *again);
            FUZZ_CHECK(lastAgain == lastSlot && !again->unreadable);
            for (int i = 0; i <= lastSlot; ++i) {
                uint8_t a[32], b[32];
                disk::encodeDirEntry(image->entry[i], a);
                disk::encodeDirEntry(again->entry[i], b);
                FUZZ_CHECK(std::memcmp(a, b, 32) == 0);
            }
        }
    }

    // Zero-filling a chain: its clusters only.
    const fatfmt::Cluster chain = dirs.back();
    {
        const std::vector<uint8_t> before = disk;
        std::set<uint32_t> sectors;
        if (chain >= 2 && chain <= dp.highestCluster) {
            fatfmt::Cluster x = chain;
            for (uint32_t done = 0; done < dp.highestCluster; ++done) {
                for (uint32_t k = 0; k < disk::sectorsPerCluster(dp); ++k) sectors.insert(disk::clusterFirstSector(dp, x) + k);
                x = disk::nextCluster(fat, x);
                if (x == fat.endMark || x < 2 || x > dp.highestCluster) break;
            }
        }
        const int zeroed = disk::zeroChain(session, chain);
        checkOnly(before, disk, sectors);
        if (zeroed == 1)
            for (uint32_t s : sectors)
                for (size_t b = 0; b < 512; ++b) FUZZ_CHECK(disk[static_cast<size_t>(s) * 512 + b] == 0);
    }

    // A new root entry: in the root's sectors only, and there once read.
    {
        const std::vector<uint8_t> before = disk;
        const disk::RootEntryResult r = disk::addRootEntry(session, "FUZZ.BIN", 0x20, 0x5A21, 0x6000, 2, 1234);
        FUZZ_CHECK(r.code == 1 || r.code == -1);
        checkOnly(before, disk, directorySectors(dp, fat, 0));
        if (r.code == 1) {
            int lastSlot = -2;
            disk::readDirectory(session, 0, lastSlot, *image);
            bool found = false;
            for (int i = 0; i <= lastSlot && !found; ++i)
                found = std::memcmp(image->entry[i].name, "FUZZ    BIN", 11) == 0 && image->entry[i].firstCluster == 2 &&
                        image->entry[i].size == 1234;
            FUZZ_CHECK(found);
        }
    }
    return 0;
}
