// Drive parameters in both DOS layouts, the derived numbers, and absolute
// sector I/O.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/sectorio.h"
#include "disk/session.h"
#include "support/testvolume.h"
#include "platform/fake.h"

namespace {

// A DOS 4+ block whose fields all differ, so a field read from the wrong
// offset shows.
std::vector<uint8_t> distinctBlock() {
    std::vector<uint8_t> b(plat::kDpbSize, 0);
    b[0x00] = 2;                          // drive
    b[0x01] = 3;                          // unit
    testvol::put16(&b[0x02], 512);        // bytes per sector
    // Stored as the count less one: 3 stands for 4 sectors, which agrees with the shift of 2 (1 <<
    // 2 = 4).
    b[0x04] = 3;                          // sectors per cluster - 1
    b[0x05] = 2;                          // shift
    testvol::put16(&b[0x06], 4);          // reserved
    b[0x08] = 2;                          // FATs
    testvol::put16(&b[0x09], 512);        // root entries
    testvol::put16(&b[0x0B], 0x0123);     // first data sector
    testvol::put16(&b[0x0D], 0x3FF1);     // highest cluster
    // Both bytes are in use, so the width of the read shows: as a word it is 0x0109 (265), as a
    // single byte 9. The fields behind it also move by one byte between the layouts.
    testvol::put16(&b[0x0F], 0x0109);     // sectors per FAT (low byte 9)
    testvol::put16(&b[0x11], 0x0456);     // first dir sector
    testvol::put32(&b[0x13], 0x11223344); // driver header
    b[0x17] = 0xF8;                       // media
    b[0x18] = 0xFF;                       // access flag
    testvol::put32(&b[0x19], 0x55667788); // next block
    testvol::put16(&b[0x1D], 0x0777);     // last access cluster
    testvol::put16(&b[0x1F], 0x9999);     // free count (never copied)
    return b;
}

TEST(DriveParams, BothBlockLayouts) {
    struct Case {
        int dos;
        uint16_t sectorsPerFat;
    };
    // DOS 3 keeps only the low byte of the sectors-per-FAT count.
    for (Case c : {Case{5, 0x0109}, Case{4, 0x0109}, Case{3, 9}, Case{2, 9}}) {
        SCOPED_TRACE(c.dos);
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.dosVersion = c.dos;
        // The image holds only zeros, so the numbers expected below can come only from the block
        // set by hand.
        int d = f.addDrive(std::vector<uint8_t>(4096, 0));
        f.drives[d].valid = true;
        f.drives[d].dpb = distinctBlock();
        disk::DriveParams dp;
        ASSERT_EQ(disk::getDriveParams(d, dp), 1);
        EXPECT_EQ(dp.driveNumber, 2);
        EXPECT_EQ(dp.unitNumber, 3);
        EXPECT_EQ(dp.bytesPerSector, 512);
        EXPECT_EQ(dp.highestSectorInCluster, 3);
        EXPECT_EQ(dp.clusterShift, 2);
        EXPECT_EQ(dp.reservedSectors, 4);
        EXPECT_EQ(dp.fatCount, 2);
        EXPECT_EQ(dp.rootEntries, 512);
        EXPECT_EQ(dp.firstDataSector, 0x0123);
        EXPECT_EQ(dp.highestCluster, 0x3FF1);
        // The only field whose expected value depends on the DOS version.
        EXPECT_EQ(dp.sectorsPerFat, c.sectorsPerFat);
        EXPECT_EQ(dp.firstDirSector, 0x0456);
        EXPECT_EQ(dp.driverHeader, 0x11223344u);
        EXPECT_EQ(dp.mediaDescriptor, 0xF8);
        EXPECT_EQ(dp.accessFlag, 0xFF);
        EXPECT_EQ(dp.nextParams, 0x55667788u);
        EXPECT_EQ(dp.lastAccessCluster, 0x0777);
    }
}

// The default volume has its root at sector 19 and its data from 33 to 2879. Cluster numbers start
// at 2, so the highest is 2879 - 33 + 2 = 2848. Nine sectors per FAT fit in one byte, so DOS 3 and
// 5 must agree.
TEST(DriveParams, FloppyAndDerivedNumbers) {
    for (int dos : {3, 5}) {
        plat::FakeScope scope;
        scope.fake.dosVersion = dos;
        int d = scope.fake.addDrive(testvol::makeVolume(testvol::Geometry{}));
        disk::DriveParams dp;
        ASSERT_EQ(disk::getDriveParams(d, dp), 1);
        EXPECT_EQ(dp.sectorsPerFat, 9);
        EXPECT_EQ(dp.firstDirSector, 19);
        EXPECT_EQ(dp.firstDataSector, 33);
        EXPECT_EQ(dp.highestCluster, 2848);
        EXPECT_EQ(disk::lastSector(dp), 2879u);
        // Clusters 2 to 2848 are 2847 in number, below the 4085 at which FAT16 begins.
        EXPECT_EQ(disk::fatKind(dp).fat16(), false);
        EXPECT_EQ(disk::sectorsPerCluster(dp), 1);
        EXPECT_EQ(disk::clusterBytes(dp), 512u);
        EXPECT_EQ(disk::clusterFirstSector(dp, 2), 33u);
        EXPECT_EQ(disk::sectorCluster(dp, 2879), 2848);
        disk::FatTable fat;
        disk::allocateFat(dp, fat);
        // Entries 0 to 2848 make 2849; the table has one more.
        EXPECT_EQ(fat.entry.size(), 2850u);
        disk::DriveSession session;
        session.dp = dp;
        ASSERT_TRUE(disk::sizeWorkAreas(session));
        // Both sector buffers are one byte longer than a sector, while the cluster buffer has
        // exactly the size of a cluster.
        EXPECT_EQ(session.work.sectorBuffer.size(), 513u);
        EXPECT_EQ(session.work.secondSectorBuffer.size(), 513u);
        EXPECT_EQ(session.work.clusterBuffer.size(), 512u);
    }
}

TEST(DriveParams, InvalidDriveLeavesTheRecordAlone) {
    plat::FakeScope scope;
    std::vector<uint8_t> garbage(512 * 100, 0x5A);
    int d = scope.fake.addDrive(garbage);
    disk::DriveParams dp;
    // Values that no volume here would give, so that any write to the record by a failed call
    // shows.
    dp.highestCluster = 1234;
    dp.bytesPerSector = 999;
    EXPECT_EQ(disk::getDriveParams(d, dp), 0);
    EXPECT_EQ(disk::getDriveParams(7, dp), 0);  // not mounted
    EXPECT_EQ(disk::getDriveParams(-1, dp), 0);
    EXPECT_EQ(dp.highestCluster, 1234);
    EXPECT_EQ(dp.bytesPerSector, 999);
}

TEST(AbsoluteDiskIo, ReadsWritesAndRefuses) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    std::vector<uint8_t> img(512 * 8);
    // Each byte holds the number of its sector, so one byte of the buffer tells which sector was
    // read.
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i / 512);
    int d = f.addDrive(img, 512);
    uint8_t buf[1024];
    EXPECT_EQ(disk::absoluteDiskIo(disk::diskRead, d, 3, 2, buf), 0);
    EXPECT_EQ(buf[0], 3);
    // The last byte of the second sector, which shows that both sectors arrived.
    EXPECT_EQ(buf[1023], 4);
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(disk::absoluteDiskIo(disk::diskWrite, d, 1, 1, buf), 0);
    EXPECT_EQ(f.drives[d].data[512], 0xEE);

    long reads = f.drives[d].reads, writes = f.drives[d].writes;
    EXPECT_EQ(disk::absoluteDiskIo(0x24, d, 0, 1, buf), -1);  // unknown command
    EXPECT_EQ(disk::absoluteDiskIo(0x27, d, 0, 1, buf), -1);
    // An unknown command is refused before it reaches the drive, so neither counter moves.
    EXPECT_EQ(f.drives[d].reads, reads);
    EXPECT_EQ(f.drives[d].writes, writes);

    // The image has sectors 0 to 7, so 8 is the first one outside.
    EXPECT_EQ(disk::absoluteDiskIo(disk::diskRead, d, 8, 1, buf), -1);  // past the end
    f.drives[d].badSectors.insert(5);
    // Sector 4 is readable, but one bad sector in the range fails the whole request.
    EXPECT_EQ(disk::absoluteDiskIo(disk::diskRead, d, 4, 2, buf), -1);
    f.drives[d].readOnly = true;
    EXPECT_EQ(disk::absoluteDiskIo(disk::diskWrite, d, 1, 1, buf), -1);
    EXPECT_EQ(disk::absoluteDiskIo(disk::diskRead, 5, 0, 1, buf), -1);  // no such drive
}

// Sector 70,000 does not fit in 16 bits. Under DOS 3 the number is cut, not refused: the call
// still returns 0 but delivers sector 4464. A caller therefore cannot tell from the result that it
// got another sector.
TEST(AbsoluteDiskIo, OldDosPassesSixteenBitSectorNumbers) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    // One sector more than 70,000, so that the sector with that number exists.
    std::vector<uint8_t> img(512u * 70001u, 0);
    img[512u * 70000u] = 0x70;
    img[512u * 4464u] = 0x44;
    int d = f.addDrive(std::move(img), 512);
    uint8_t buf[512];
    f.dosVersion = 5;
    ASSERT_EQ(disk::absoluteDiskIo(disk::diskRead, d, 70000, 1, buf), 0);
    EXPECT_EQ(buf[0], 0x70);
    f.dosVersion = 3;
    ASSERT_EQ(disk::absoluteDiskIo(disk::diskRead, d, 70000, 1, buf), 0);
    EXPECT_EQ(buf[0], 0x44);  // 70,000 - 65,536
}

}  // namespace

// Three results are told apart: 0 when the table in memory matches the disk, 1 when it differs, -1
// when a copy cannot be read. The table must be sized with allocateFat from the drive parameters
// before readFat fills it.
TEST(DriveSession, FatDiffersFromDiskSeesUnwrittenChangesAndUnreadableCopies) {
    plat::FakeScope scope;
    disk::DriveSession s;
    s.drive = scope.fake.addDrive(testvol::makeVolume(testvol::Geometry{}));
    ASSERT_EQ(disk::getDriveParams(s.drive, s.dp), 1);
    disk::allocateFat(s.dp, s.fat);
    ASSERT_GE(disk::readFat(s.drive, s.dp, s.fat), 0);
    EXPECT_EQ(disk::fatDiffersFromDisk(s), 0);
    s.fat.entry[5] = 0x0FFF;
    EXPECT_EQ(disk::fatDiffersFromDisk(s), 1);
    // Restores the free entry that the disk holds, so that the next result comes from the bad
    // sector and not from a difference.
    s.fat.entry[5] = 0;
    // The first FAT copy starts right behind the reserved sectors. One bad sector there is enough
    // for -1, although the second copy can still be read.
    scope.fake.drives[static_cast<size_t>(s.drive)].badSectors.insert(s.dp.reservedSectors);
    EXPECT_EQ(disk::fatDiffersFromDisk(s), -1);
}
