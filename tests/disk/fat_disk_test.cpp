// The FAT on disk: the 12- and 16-bit codecs, writes that must be refused,
// and the fixture images checked against their manifest, mtools and fsck.fat.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "disk/fat.h"
#include "disk/manifest.h"
#include "disk/mount.h"
#include "support/testvolume.h"

namespace {

using testvol::Geometry;

// 12-bit group at FAT byte offset `at` (entries 2k, 2k+1 with k = at / 3).
std::vector<uint8_t> rawBytes(const plat::FakeDrive& d, size_t at, size_t n) {
    // The first 512 bytes are the one sector in front of the FAT, so this fits only volumes with
    // 512-byte sectors and one reserved sector.
    return std::vector<uint8_t>(d.data.begin() + 512 + static_cast<long>(at),
                                d.data.begin() + 512 + static_cast<long>(at + n));
}

TEST(FatCodec, TwelveBitGroupsAcrossSectorBoundaries) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    testvol::Mounted m = testvol::mount(f, testvol::makeVolume(Geometry{}));
    ASSERT_EQ(m.fatResult, 0);
    ASSERT_TRUE(m.fat.complete);
    // Group 170 (entries 340, 341) is split after its second byte (510, 511 |
    // 512), group 341 (entries 682, 683) after its first (1023 | 1024, 1025).
    const std::pair<uint16_t, uint16_t> set[] = {{340, 0xABC}, {341, 0x123}, {682, 0x456}, {683, 0xDEF},
                                                 {2, 3},       {3, 0xFFF},   {2847, 0xFF7}, {2848, 0x0FF}};
    // Two 12-bit entries share three bytes: the low byte of the even one, then its top nibble
    // below the low nibble of the odd one, then the high byte of the odd one. 0xABC and 0x123
    // become BC 3A 12; 0x456 and 0xDEF become 56 F4 DE. Both groups cross a sector boundary, where
    // a codec working sector by sector would lose a byte.
    for (auto [c, v] : set) m.fat.entry[c] = v;
    ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
    const auto& d = f.drives[m.drive];
    EXPECT_EQ(rawBytes(d, 510, 3), (std::vector<uint8_t>{0xBC, 0x3A, 0x12}));
    EXPECT_EQ(rawBytes(d, 1023, 3), (std::vector<uint8_t>{0x56, 0xF4, 0xDE}));
    // The second copy is the same.
    EXPECT_TRUE(std::equal(d.data.begin() + 512, d.data.begin() + 512 * 10, d.data.begin() + 512 * 10));
    disk::FatTable again;
    disk::allocateFat(m.dp, again);
    // The result tells the width, 0 for a 12-bit and 1 for a 16-bit FAT, and a negative value
    // tells of a failed read. Zero is a success here.
    ASSERT_EQ(disk::readFat(m.drive, m.dp, again), 0);
    for (uint32_t c = 0; c <= m.dp.highestCluster; ++c) ASSERT_EQ(again.entry[c], m.fat.entry[c]) << c;
    // The counter also covers the mount. One writeFat gives one reset for both copies together,
    // and the two reads add none.
    EXPECT_EQ(f.diskResets, 1);
}

TEST(FatCodec, SixteenBitAndLargeSectors) {
    for (uint16_t bps : {512, 2048}) {
        SCOPED_TRACE(bps);
        plat::FakeScope scope;
        auto& f = scope.fake;
        Geometry g;
        g.bytesPerSector = bps;
        g.sectorsPerCluster = 1;
        g.rootEntries = 512;
        g.totalSectors = 9000;
        // Rounds two bytes per sector of the volume up to whole FAT sectors: 18000 bytes take 36
        // sectors of 512 bytes or 9 of 2048. With one sector per cluster there are fewer clusters
        // than sectors, so the FAT is large enough for the two reserved entries as well.
        g.sectorsPerFat = static_cast<uint16_t>((9000 * 2 + bps - 1) / bps);
        g.media = 0xF8;
        ASSERT_TRUE(g.fat16());
        testvol::Mounted m = testvol::mount(f, testvol::makeVolume(g));
        ASSERT_EQ(m.fatResult, 1);
        // The products pass 65535 from about cluster 2115 on and are cut to their low 16 bits,
        // which fills both bytes of the entries with varied values. The codec must carry any value
        // through, whether or not it is a valid link.
        for (uint32_t c = 2; c <= m.dp.highestCluster; c += 97) m.fat.entry[c] = static_cast<uint16_t>(c * 31);
        ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
        disk::FatTable again;
        // The table has not been allocated here, so readFat has to size it for the drive by
        // itself.
        ASSERT_EQ(disk::readFat(m.drive, m.dp, again), 1);
        for (uint32_t c = 0; c <= m.dp.highestCluster; ++c) ASSERT_EQ(again.entry[c], m.fat.entry[c]) << c;
    }
}

TEST(FatCodec, TwelveBitEntriesStayInTheirNibbles) {
    plat::FakeScope scope;
    testvol::Mounted m = testvol::mount(scope.fake, testvol::makeVolume(Geometry{}));
    // Entries 10 and 11 share the middle byte of their group. Without a mask the high byte 0xF1
    // would be merged with the 0x60 of entry 11 and give 0xF1, and entry 11 would read back as
    // 0x45F instead of 0x456.
    m.fat.entry[10] = 0xF123;  // too wide for 12 bits: must not spill into entry 11
    m.fat.entry[11] = 0x0456;
    ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
    disk::FatTable again;
    ASSERT_EQ(disk::readFat(m.drive, m.dp, again), 0);
    EXPECT_EQ(again.entry[10], 0x0123);
    EXPECT_EQ(again.entry[11], 0x0456);
}

TEST(FatWrite, RefusedAndFailedWrites) {
    struct Case {
        const char* name;
        uint32_t badSector;     // 0 = none
        bool readOnlyAfterRead;
        int readResult, writeResult;
        bool complete;
    };
    // Sector 5 lies in the first FAT copy, which takes sectors 1 to 9. The read reports -1 and
    // leaves the table incomplete, and writeFat then refuses it with -1. In the second case the
    // read succeeds and the write itself fails.
    const Case cases[] = {
        // A table that could not be read completely is never written back.
        {"unreadable FAT sector", 5, false, -1, -1, false},
        {"first copy cannot be written", 0, true, 0, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::FakeScope scope;
        auto& f = scope.fake;
        std::vector<uint8_t> img = testvol::makeVolume(Geometry{});
        int d = f.addDrive(img);
        if (c.badSector) f.drives[d].badSectors.insert(c.badSector);
        disk::DriveParams dp;
        ASSERT_EQ(disk::getDriveParams(d, dp), 1);
        disk::FatTable fat;
        disk::allocateFat(dp, fat);
        EXPECT_EQ(disk::readFat(d, dp, fat), c.readResult);
        EXPECT_EQ(fat.complete, c.complete);
        // The drive becomes read-only after the read, so the table is complete and writeFat gets
        // as far as trying to write.
        if (c.readOnlyAfterRead) f.drives[d].readOnly = true;
        // Changes an entry so that a write that did get through would show as a difference in the
        // image.
        fat.entry[2] = 0xFFF;
        EXPECT_EQ(disk::writeFat(d, dp, fat), c.writeResult);
        EXPECT_EQ(f.drives[d].data, img) << "the disk must be unchanged";
        // The reset belongs to writes that reached the disk; a refused or wholly failed one causes
        // none. The partial write below does, because its first copy has changed the disk.
        EXPECT_EQ(f.diskResets, 0);
    }
    // Only the second copy failing: copy 1 is written all the same, but the
    // write is reported as failed, so that the caller keeps its changes.
    plat::FakeScope scope;
    auto& f = scope.fake;
    testvol::Mounted m = testvol::mount(f, testvol::makeVolume(Geometry{}));
    f.drives[m.drive].badSectors.insert(10);  // first sector of copy 2
    m.fat.entry[2] = 0xFFF;
    // The table in memory keeps the change after the failure, which is what lets the retry below
    // write both copies from it without reading again.
    EXPECT_EQ(disk::writeFat(m.drive, m.dp, m.fat), -1);
    EXPECT_EQ(f.diskResets, 1);
    disk::FatTable copy1;
    ASSERT_EQ(disk::readFat(m.drive, m.dp, copy1), 0);
    EXPECT_EQ(copy1.entry[2], 0xFFF);
    // Once the sector reads again, a retry writes both copies.
    f.drives[m.drive].badSectors.clear();
    EXPECT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
    const uint8_t* img = f.drives[m.drive].data.data();
    EXPECT_EQ(0, std::memcmp(img + 1 * 512, img + 10 * 512, 9 * 512)) << "copy 2 equals copy 1 after the retry";
}

TEST(FatWrite, TableShorterThanTheClustersIsNeverComplete) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    int d = f.addDrive(testvol::makeVolume(Geometry{}));
    // Claim more clusters than nine FAT sectors hold.
    testvol::put16(&f.drives[d].dpb[0x0D], 4000);
    disk::DriveParams dp;
    ASSERT_EQ(disk::getDriveParams(d, dp), 1);
    disk::FatTable fat;
    // Nine sectors hold 4608 bytes, or 3072 entries of 12 bits, while highest cluster 4000 needs
    // 4001. The read still returns 0, as no sector failed, so the result alone does not show that
    // entries are missing. Only the complete flag does, and writeFat goes by it.
    EXPECT_EQ(disk::readFat(d, dp, fat), 0);
    EXPECT_FALSE(fat.complete);
    std::vector<uint8_t> before = f.drives[d].data;
    EXPECT_EQ(disk::writeFat(d, dp, fat), -1);
    EXPECT_EQ(f.drives[d].data, before);
}

TEST(FatWrite, EndsWithTheSectorHoldingTheHighestEntry) {
    // 12-bit FATs of five sectors; the bytes behind the sector that holds the
    // last byte of entry highest are left as they are, even where the spare
    // word's last byte spills over into them.
    struct Case {
        uint16_t highest;
        uint32_t sectors;  // FAT sectors written per copy
    };
    // A 12-bit entry n starts at byte 3n / 2, rounded down, and reaches into the next byte. Entry
    // 341 thus takes bytes 511 and 512 and needs a second sector, while entry 340 ends with byte
    // 511 and does not.
    const Case cases[] = {
        {339, 1},   // entry 339 ends at byte 509
        {340, 1},   // entry 340 ends at byte 511; the spare's high byte is byte 512
        {341, 2},   // entry 341 ends at byte 512
        {1364, 4},  // entry 1364 ends at byte 2047, the spare runs into byte 2048
        {1365, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highest);
        plat::FakeScope scope;
        auto& f = scope.fake;
        Geometry g;
        g.rootEntries = 16;
        g.sectorsPerFat = 5;
        // One boot sector, two FATs of five sectors, one root directory sector for 16 entries, and
        // a sector for each cluster from 2 to highest. The mount must then arrive at exactly the
        // wanted highest cluster, which is asserted below.
        g.totalSectors = 1 + 2 * 5 + 1 + (c.highest - 1u);
        std::vector<uint8_t> img = testvol::makeVolume(g);
        for (uint32_t copy = 0; copy < 2; ++copy) {
            // Fills the FAT sectors that must not be written, in both copies, with a pattern that
            // no encoded entry of this table would produce there. For highest 1365 all five
            // sectors are in use and the range is empty.
            size_t from = (1 + copy * 5 + c.sectors) * 512u;
            std::fill(img.begin() + static_cast<long>(from), img.begin() + static_cast<long>((1 + copy * 5 + 5) * 512u),
                      0xA5);
        }
        testvol::setFat(img, g, c.highest, 0xFFF);
        testvol::Mounted m = testvol::mount(f, img);
        ASSERT_EQ(m.dp.highestCluster, c.highest);
        ASSERT_TRUE(m.fat.complete);
        EXPECT_EQ(m.fat.entry[c.highest], 0xFFF);
        ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
        EXPECT_TRUE(f.drives[m.drive].data == img);
        // One write per sector and copy: highest 341 gives 4. The count also catches a write of
        // the sectors behind the last entry that happened to put the same bytes back.
        EXPECT_EQ(f.drives[m.drive].writes, 2 * c.sectors);
    }
}

// ---- The fixture images -------------------------------------------------

std::vector<uint8_t> recordsHeader(const std::string& seed) {
    char text[40];
    // The line is exactly 32 characters long for a seed of up to eight hex digits, including the
    // CR and LF, so the return below copies it without the terminating zero.
    std::snprintf(text, sizeof text, "S=%08lX R=000000 O=00000000\r\n", std::strtoul(seed.c_str(), nullptr, 16));
    return std::vector<uint8_t>(text, text + 32);
}

TEST(FatFixtures, DriveParamsAndChainsMatchTheManifest) {
    REQUIRE_MANIFEST(images);
    for (const manifest::Image& im : images) {
        SCOPED_TRACE(im.file);
        plat::FakeScope scope;
        auto& f = scope.fake;
        std::vector<uint8_t> vol = manifest::volumeBytes(im);
        ASSERT_FALSE(vol.empty());
        testvol::Mounted m = testvol::mount(f, vol);
        const disk::DriveParams& dp = m.dp;
        EXPECT_EQ(dp.bytesPerSector, im.bytesPerSector);
        EXPECT_EQ(disk::sectorsPerCluster(dp), im.sectorsPerCluster);
        EXPECT_EQ(disk::clusterBytes(dp), im.bytesPerSector * im.sectorsPerCluster);
        EXPECT_EQ(dp.reservedSectors, im.reservedSectors);
        EXPECT_EQ(dp.fatCount, im.fatCount);
        EXPECT_EQ(dp.sectorsPerFat, im.sectorsPerFat);
        EXPECT_EQ(dp.rootEntries, im.rootEntries);
        EXPECT_EQ(dp.firstDirSector, im.firstRootSector);
        EXPECT_EQ(dp.firstDataSector, im.firstDataSector);
        EXPECT_EQ(dp.highestCluster, im.highestCluster);
        EXPECT_EQ(dp.mediaDescriptor, im.media);
        EXPECT_EQ(disk::fatKind(dp).fat16(), im.fat16 != 0);
        // The last sector is the end of the last whole cluster. Sectors left over behind it must
        // be fewer than one cluster: with 4 sectors per cluster up to 3 may remain. Together the
        // two checks pin the value down from both sides.
        EXPECT_LE(disk::lastSector(dp), im.totalSectors - 1);
        EXPECT_GT(disk::lastSector(dp) + im.sectorsPerCluster, im.totalSectors - 1);
        EXPECT_EQ(disk::sectorCluster(dp, disk::lastSector(dp)), im.highestCluster);

        ASSERT_EQ(m.fatResult, static_cast<int>(im.fat16));
        EXPECT_TRUE(m.fat.complete);
        EXPECT_EQ(m.fat.entry[0], im.entry0);
        EXPECT_EQ(m.fat.entry[1], im.entry1);
        EXPECT_EQ(disk::countFreeClusters(m.fat), im.freeClusters);
        // totalBytes and freeBytes as the drive summary shows them.
        EXPECT_EQ(disk::clusterBytes(dp) * (dp.highestCluster - 1u),
                  static_cast<uint32_t>((im.totalSectors - im.firstDataSector) / im.sectorsPerCluster *
                                        im.sectorsPerCluster * im.bytesPerSector));

        for (const manifest::Item& it : im.items) {
            // An item without runs owns no clusters, so there is no chain to walk and no last
            // cluster to compare.
            if (it.runs.empty()) continue;
            SCOPED_TRACE(it.path);
            std::vector<uint16_t> chain = it.chain();
            std::vector<fatfmt::Cluster> got(dp.highestCluster + 2u);
            disk::chainList(m.fat, it.firstCluster, got.data(), got.size());
            // For the looping file only the leading part of the list is compared with the
            // manifest. Its chain has no end, so the checks of end mark, tail and head that follow
            // do not apply, and a length of -1 is expected instead.
            bool loops = im.file == "corrupt-loop.img" && it.path == "/BIGFILE.BIN";
            EXPECT_TRUE(std::equal(chain.begin(), chain.end(), got.begin()));
            if (loops) {
                EXPECT_EQ(disk::chainLength(m.fat, it.firstCluster), -1);
                continue;
            }
            EXPECT_EQ(got[chain.size()], m.fat.endMark);
            EXPECT_EQ(disk::chainLength(m.fat, it.firstCluster), static_cast<int32_t>(chain.size()));
            EXPECT_EQ(disk::chainTail(m.fat, it.firstCluster), chain.back());
            // Walking back from the last cluster finds the first one only while no cluster has two
            // predecessors. In the cross-linked image the way back may lead into the other file.
            if (im.file != "corrupt-crosslink.img") {
                EXPECT_EQ(disk::chainHead(m.fat, chain.back()), it.firstCluster);
            }
            // The data of the first cluster is where the derived numbers say.
            if (it.seed != "-") {
                // The sector number is relative to the volume, so multiplied by the sector size it
                // is an offset into the image bytes. This ties the derived layout to real file
                // contents and not just to the numbers of the manifest.
                uint32_t at = disk::clusterFirstSector(dp, it.firstCluster) * dp.bytesPerSector;
                // A file shorter than the 32-byte header has only its first bytes compared.
                size_t n = std::min<size_t>(32, it.size);
                std::vector<uint8_t> want = recordsHeader(it.seed);
                EXPECT_TRUE(std::equal(want.begin(), want.begin() + static_cast<long>(n), vol.begin() + at));
            }
        }
    }
}

TEST(FatFixtures, CrossLinkedHeadFollowsTheHighestPredecessor) {
    REQUIRE_IMAGE(path, "corrupt-crosslink.img");
    plat::FakeScope scope;
    testvol::Mounted m = testvol::mount(scope.fake, testvol::loadFile(path));
    // FILEA 3-5 runs into FILEB's 12-14; 12's predecessors are 5 and 11.
    EXPECT_EQ(disk::chainHead(m.fat, 14), 9);
    EXPECT_EQ(disk::chainHead(m.fat, 5), 3);
    // Forwards there is no choice to make: 3, 4, 5, 12, 13, 14 gives six clusters. Backwards from
    // 12 the walk takes 11, the highest predecessor below it, and so ends at 9 and never at 3.
    EXPECT_EQ(disk::chainLength(m.fat, 3), 6);
}

TEST(FatFixtures, NoOpWriteLeavesEveryImageByteIdentical) {
    REQUIRE_MANIFEST(images);
    for (const manifest::Image& im : images) {
        SCOPED_TRACE(im.file);
        plat::FakeScope scope;
        auto& f = scope.fake;
        std::vector<uint8_t> vol = manifest::volumeBytes(im);
        testvol::Mounted m = testvol::mount(f, vol);
        // Decoding and encoding must give back the same bytes even for the damaged images, with
        // their loops and cross links, since writeFat stores the entries as they are and does not
        // judge the chains.
        ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
        EXPECT_TRUE(f.drives[m.drive].data == vol);
        // Without this check a writeFat that wrote nothing at all would pass the comparison above.
        EXPECT_GT(f.drives[m.drive].writes, 0);
    }
}

using fixtures::TempFile;

TEST(FatFixtures, RealChangesAgreeWithFsckAndMdir) {
    REQUIRE_IMAGE(lost, "lost-chain.img");
    REQUIRE_IMAGE(big, "fat16-32m.img");
    // The tools are looked for first. In CI their absence is a failure, so that the test cannot
    // drop out unnoticed; elsewhere it is only skipped.
    if (fixtures::run("command -v fsck.fat >/dev/null && command -v mdir >/dev/null") != 0) {
        if (fixtures::inCi()) FAIL() << "fsck.fat or mdir missing in CI";
        GTEST_SKIP() << "fsck.fat or mdir missing";
    }
    {
        // Freeing the chain no record owns makes the volume clean.
        plat::FakeScope scope;
        auto& f = scope.fake;
        testvol::Mounted m = testvol::mount(f, testvol::loadFile(lost));
        EXPECT_EQ(disk::freeChain(m.fat, 6), m.fat.endMark);
        ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
        TempFile t("lost-freed.img");
        ASSERT_TRUE(testvol::saveFile(t.path, f.drives[m.drive].data));
        std::string out;
        // With -n fsck.fat changes nothing and only reports; exit status 0 means it found no
        // errors.
        EXPECT_EQ(fixtures::run("fsck.fat -n '" + t.path + "' 2>&1", &out), 0) << out;
        out.clear();
        EXPECT_EQ(fixtures::run("MTOOLS_SKIP_CHECK=1 mdir -i '" + t.path + "' ::/ 2>&1", &out), 0);
        uint32_t freeBytes = disk::countFreeClusters(m.fat) * disk::clusterBytes(m.dp);
        // The freed chain has five clusters of 512 bytes: 1453056 + 2560 = 1455616, the number
        // that mdir prints in groups of three digits.
        EXPECT_EQ(freeBytes, 1453056u + 5 * 512u);
        EXPECT_NE(out.find("1 455 616 bytes free"), std::string::npos) << out;
    }
    {
        // A chain built on the 16-bit FAT that no record owns: fsck.fat finds
        // exactly its clusters.
        plat::FakeScope scope;
        auto& f = scope.fake;
        testvol::Mounted m = testvol::mount(f, testvol::loadFile(big));
        uint16_t first = disk::nextFreeCluster(m.fat, 2000);
        // 7 * 2048 + 1 bytes are one byte more than seven clusters hold, so eight are allocated.
        // fsck.fat must report the same eight clusters, 16384 bytes, and exit with 1 because no
        // directory entry owns them.
        ASSERT_EQ(disk::allocateChain(m.fat, first, 7 * 2048 + 1, m.dp), 1);
        ASSERT_EQ(disk::chainLength(m.fat, first), 8);
        ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
        TempFile t("fat16-lost.img");
        ASSERT_TRUE(testvol::saveFile(t.path, f.drives[m.drive].data));
        std::string out;
        EXPECT_EQ(fixtures::run("fsck.fat -n '" + t.path + "' 2>&1", &out), 1);
        EXPECT_NE(out.find("Reclaimed 8 unused clusters (16384 bytes)"), std::string::npos) << out;
    }
}

TEST(FatFixtures, FatSizedToTheLastNibbleReadsAndWritesTheHighestEntry) {
    // 339 clusters in one FAT sector: entries 0 .. 340 fill its 512 bytes
    // exactly, so the group of entry 340 lacks the spare word's last byte.
    if (fixtures::run("command -v mkfs.fat && command -v mcopy && command -v mdel && command -v fsck.fat",
                      nullptr) != 0) {
        if (fixtures::inCi()) FAIL() << "dosfstools or mtools missing in CI";
        GTEST_SKIP() << "dosfstools or mtools missing";
    }
    TempFile img("fat12-one-sector.img"), data("fat12-one-sector.bin");
    const std::string q = "'" + img.path + "'";
    // The 343 sectors are one boot sector, two FATs of one sector, one root directory sector for
    // 16 entries and 339 clusters of one sector. With one head and 49 sectors per track they make
    // seven whole tracks.
    ASSERT_EQ(fixtures::run("rm -f " + q + " && truncate -s " + std::to_string(343 * 512) + " " + q +
                            " && mkfs.fat -F 12 -f 2 -r 16 -s 1 -S 512 -R 1 -g 1/49 " + q + " >/dev/null 2>&1"),
              0);
    ASSERT_EQ(fixtures::run("head -c " + std::to_string(339 * 512) + " /dev/zero > '" + data.path +
                            "' && MTOOLS_SKIP_CHECK=1 mcopy -i " + q + " '" + data.path + "' ::FULL.BIN"),
              0);
    {
        // The disk is full: the last cluster ends the file.
        plat::FakeScope scope;
        auto& f = scope.fake;
        std::vector<uint8_t> vol = testvol::loadFile(img.path);
        testvol::Mounted m = testvol::mount(f, vol);
        ASSERT_EQ(m.dp.sectorsPerFat, 1);
        ASSERT_EQ(m.dp.highestCluster, 340);
        ASSERT_EQ(m.fatResult, 0);
        EXPECT_TRUE(m.fat.complete);
        // Entry 340 is the end mark of the full file and sits in bytes 510 and 511. Decoding its
        // group as three whole bytes would need byte 512, which belongs to the second FAT copy.
        // The table must count as complete without it.
        EXPECT_EQ(m.fat.entry[340], 0xFFF);
        EXPECT_EQ(disk::countFreeClusters(m.fat), 0);
        EXPECT_EQ(disk::chainLength(m.fat, 2), 339);
        EXPECT_EQ(disk::chainTail(m.fat, 2), 340);
        ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
        EXPECT_TRUE(f.drives[m.drive].data == vol);
    }
    // Deleted by mtools, built again here: fsck.fat and mdir see the file.
    ASSERT_EQ(fixtures::run("MTOOLS_SKIP_CHECK=1 mdel -i " + q + " ::FULL.BIN"), 0);
    {
        plat::FakeScope scope;
        auto& f = scope.fake;
        testvol::Mounted m = testvol::mount(f, testvol::loadFile(img.path));
        ASSERT_TRUE(m.fat.complete);
        EXPECT_EQ(m.fat.entry[340], 0);
        EXPECT_EQ(disk::countFreeClusters(m.fat), 339);
        // After the deletion the clusters 2 to 340 are free, so the request for 339 clusters takes
        // them all in rising order and must put the end mark into entry 340, the one at the edge
        // of the sector.
        ASSERT_EQ(disk::allocateChain(m.fat, 2, 339 * 512, m.dp), 1);
        EXPECT_EQ(m.fat.entry[340], 0xFFF);
        ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
        // The first cluster and the size must agree with the chain just written: 339 * 512 =
        // 173568 bytes, the size mdir shows below. fsck.fat would report a chain without an owner
        // or a size that does not fit it.
        ASSERT_EQ(disk::addRootEntry(m, "FULL.BIN", 0x20, 0x2A21, 0x6000, 2, 339 * 512).code, 1);
        ASSERT_TRUE(testvol::saveFile(img.path, f.drives[m.drive].data));
    }
    std::string out;
    EXPECT_EQ(fixtures::run("fsck.fat -n " + q + " 2>&1", &out), 0) << out;
    out.clear();
    EXPECT_EQ(fixtures::run("MTOOLS_SKIP_CHECK=1 mdir -i " + q + " ::/ 2>&1", &out), 0);
    EXPECT_NE(out.find("FULL     BIN    173568"), std::string::npos) << out;
    EXPECT_NE(out.find(" 0 bytes free"), std::string::npos) << out;
}

}  // namespace
