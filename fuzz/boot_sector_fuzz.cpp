// Boot sectors and partition tables into drive parameters: the image's
// first sector chooses the volumes (the whole image, or the FAT partitions
// of its MBR table and the logical drives of its chain of extended boot
// records, read from the input), each volume is mounted as a drive of the host layer and
// of the fake platform, and the program reads its parameters.
//
// Input: the start of an image. A volume that starts past the input's end
// takes the input from byte 512 on as its first sectors (so that a small
// input can hold both a partition table and a partition's boot sector).
// Bit 0 of byte 3 (inside the boot sector's OEM name) picks DOS 3 instead
// of DOS 5.
//
// What must hold for a drive the program accepts: the numbers it derives
// describe a volume that fits together (areas in order, cluster sizes a
// power of two up to 64 KiB, a FAT that holds every cluster's entry, the
// last sector and the last cluster agreeing, the FAT width from the cluster
// count and, at 4085 clusters, the boot sector's type), and the host layer
// builds the same parameter block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disk/drive.h"
#include "platform/dpb.h"
#include "platform/fake.h"
#include "platform/host/drives.h"
#include "check.h"

namespace {

uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// bootRead: the volume holds its whole first sector (a boot sector that
// cannot be read names no width).
void checkParams(const disk::DriveParams& dp, const uint8_t* boot, bool dos3, bool bootRead) {
    const uint32_t bps = dp.bytesPerSector, spc = disk::sectorsPerCluster(dp);
    FUZZ_CHECK(bps == 512 || bps == 1024 || bps == 2048 || bps == 4096);
    FUZZ_CHECK(spc >= 1 && spc <= 128 && (spc & (spc - 1)) == 0 && (1u << dp.clusterShift) == spc);
    FUZZ_CHECK(disk::clusterBytes(dp) <= fatfmt::kMaxClusterBytes);
    FUZZ_CHECK(dp.reservedSectors >= 1 && dp.fatCount >= 1);
    // The areas in order: reserved sectors, the FAT copies, the root
    // directory, the data area.
    const uint32_t fatSectors = le16(boot + 22);
    FUZZ_CHECK(dp.sectorsPerFat == (dos3 ? (fatSectors & 0xFF) : fatSectors));
    FUZZ_CHECK(dp.firstDirSector == dp.reservedSectors + static_cast<uint32_t>(dp.fatCount) * fatSectors);
    FUZZ_CHECK(dp.firstDataSector == dp.firstDirSector + (static_cast<uint32_t>(dp.rootEntries) * 32 + bps - 1) / bps);
    // Clusters: at least one, and as many as the volume's sectors hold.
    FUZZ_CHECK(dp.highestCluster >= 2 && dp.highestCluster <= 65525);
    uint32_t total = le16(boot + 19);
    if (total == 0) total = le32(boot + 32);
    const uint64_t last = static_cast<uint64_t>(dp.highestCluster - 2) * spc + dp.firstDataSector + spc - 1;
    FUZZ_CHECK(last == disk::lastSector(dp) && last < total);
    FUZZ_CHECK(total - 1 - last < spc);  // the sectors after the last cluster make no cluster
    FUZZ_CHECK(disk::sectorCluster(dp, disk::lastSector(dp)) == dp.highestCluster);
    FUZZ_CHECK(disk::clusterFirstSector(dp, dp.highestCluster) + dp.highestSectorInCluster == disk::lastSector(dp));
    FUZZ_CHECK(disk::clusterFirstSector(dp, 2) == dp.firstDataSector);
    // The FAT holds an entry for every cluster up to the highest.
    const disk::FatKind kind = disk::fatKind(dp);
    // DOS's rule, except at 4085 clusters, where a boot sector that names
    // "FAT16   " behind the extended signature is read as 16-bit.
    const bool named16 = bootRead && boot[38] == 0x29 && std::memcmp(boot + 54, "FAT16   ", 8) == 0;
    const bool fat16 = dp.highestCluster >= 4087 || (dp.highestCluster == 4086 && named16);
    FUZZ_CHECK(kind.fat16() == fat16);
    FUZZ_CHECK(kind.endMark == (fat16 ? 0xFFFF : 0x0FFF) && kind.badMark == (fat16 ? 0xFFF7 : 0x0FF7));
    const uint64_t entries = dp.highestCluster + 1u;
    const uint64_t needed = fat16 ? entries * 2 : (entries * 3 + 1) / 2;
    FUZZ_CHECK(static_cast<uint64_t>(fatSectors) * bps >= needed);
    FUZZ_CHECK(dp.mediaDescriptor == boot[21]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<hostdrives::Volume> volumes;
    const int partition = 0;
    uint8_t s0[512] = {};
    const bool haveS0 = size >= 512;
    if (haveS0) std::memcpy(s0, data, 512);
    // The partition table, its chain of extended boot records read from the input.
    struct Input {
        const uint8_t* data;
        size_t size;
    } input{data, size};
    auto readSector = [](void* context, uint64_t lba, uint8_t out[512]) {
        const Input& in = *static_cast<const Input*>(context);
        if (lba >= in.size / 512) return false;
        std::memcpy(out, in.data + lba * 512, 512);
        return true;
    };
    const hostparts::Table table = hostparts::readTable(haveS0 ? s0 : nullptr, size, readSector, &input);
    const size_t most = 4 + 2 * static_cast<size_t>(hostparts::kMaxChainLinks);
    FUZZ_CHECK(table.partitions.size() <= most);
    for (size_t i = 0; i < table.partitions.size(); ++i) {
        const hostparts::Partition& p = table.partitions[i];
        FUZZ_CHECK(p.extent > 0);
        FUZZ_CHECK(p.number >= 1 && (p.number <= 4 || p.number == table.partitions[i - 1].number + 1 ||
                                     (p.number == 5 && table.partitions[i - 1].number <= 4)));
    }
    FUZZ_CHECK(hostdrives::findVolumes(haveS0 ? s0 : nullptr, table, size, partition, volumes));
    FUZZ_CHECK(!volumes.empty() && volumes.size() <= most);
    // Every partition asked for by number: found only when the table has it.
    for (int number = 1; number <= static_cast<int>(most); ++number) {
        std::vector<hostdrives::Volume> one;
        bool listed = false;
        for (const hostparts::Partition& p : table.partitions)
            listed = listed || (p.number == number && !hostparts::isExtendedType(p.type));
        const bool found = hostdrives::findVolumes(haveS0 ? s0 : nullptr, table, size, number, one);
        FUZZ_CHECK(found == listed);
        if (found) FUZZ_CHECK(one.size() == 1 && one[0].extent > 0);
    }
    const bool dos3 = size > 3 && (data[3] & 1);

    hostdrives::unmountAll();
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    f.dosVersion = dos3 ? 3 : 5;
    // As many as there are drive letters.
    if (volumes.size() > static_cast<size_t>(hostdrives::kMaxDrives)) volumes.resize(hostdrives::kMaxDrives);
    for (size_t i = 0; i < volumes.size(); ++i) {
        const hostdrives::Volume& v = volumes[i];
        std::vector<uint8_t> bytes;
        if (v.offset < size) {
            const uint64_t end = std::min<uint64_t>(size, v.offset + v.extent);
            bytes.assign(data + v.offset, data + end);
        } else if (size > 512) {
            bytes.assign(data + 512, data + std::min<uint64_t>(size, 512 + v.extent));
        }
        const int drive = static_cast<int>(i);
        FUZZ_CHECK(hostdrives::mountMemory(drive, bytes, true, nullptr));
        FUZZ_CHECK(f.addDrive(bytes) == drive);

        uint8_t boot[512] = {};
        if (!bytes.empty()) std::memcpy(boot, bytes.data(), std::min<size_t>(bytes.size(), 512));
        uint8_t want[plat::kDpbSize], host[plat::kDpbSize];
        const bool valid = plat::dpbFromBootSector(boot, std::min<size_t>(bytes.size(), 512), drive, want);
        FUZZ_CHECK(hostdrives::getDpb(drive, host) == valid);
        if (valid) FUZZ_CHECK(std::memcmp(want, host, plat::kDpbSize) == 0);

        disk::DriveParams dp;
        dp.highestCluster = 0x1234;  // unchanged when the drive is refused
        const int got = disk::getDriveParams(drive, dp);
        FUZZ_CHECK(got == (valid ? 1 : 0));
        if (!got) {
            FUZZ_CHECK(dp.highestCluster == 0x1234);
            continue;
        }
        FUZZ_CHECK(dp.driveNumber == drive);
        checkParams(dp, boot, dos3, bytes.size() >= dp.bytesPerSector);
    }
    hostdrives::unmountAll();
    return 0;
}
