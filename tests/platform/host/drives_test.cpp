#include "platform/host/drives.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "platform/dpb.h"
#include "platform/sampledisk.h"
#include "support/fixtures.h"
#include "support/testvolume.h"

namespace {

using Bytes = std::vector<unsigned char>;

using fatfmt::le16;

std::string tempPath(const std::string& name) {
    return testing::TempDir() + "torv-drives-" + std::to_string(::getpid()) + "-" + name;
}

// The whole file, read in one go (the images here are up to 64 MiB).
Bytes slurp(const std::string& path, size_t limit = SIZE_MAX) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    size_t n = std::min(static_cast<size_t>(in.tellg()), limit);
    Bytes b(n);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    return b;
}

void writeFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

struct Drives : testing::Test {
    std::vector<std::string> temps;
    void SetUp() override {
        hostdrives::unmountAll();
        hostdrives::setBadSectors("", nullptr);
    }
    void TearDown() override {
        hostdrives::unmountAll();
        hostdrives::setBadSectors("", nullptr);
        for (const auto& t : temps) ::unlink(t.c_str());
    }
    std::string temp(const std::string& name, const Bytes& data) {
        std::string p = tempPath(name);
        writeFile(p, data);
        temps.push_back(p);
        return p;
    }
    bool mount(const std::string& path, int drive = -1, int partition = 0, bool readOnly = false,
               std::string* error = nullptr, std::vector<int>* letters = nullptr) {
        hostdrives::MountRequest r;
        r.path = path;
        r.drive = drive;
        r.partition = partition;
        r.readOnly = readOnly;
        std::string e, notice;
        bool ok = hostdrives::mountImage(r, &e, &notice, letters);
        if (error) *error = e;
        return ok;
    }
};

Bytes sample() {
    auto v = sampledisk::build();
    return Bytes(v.begin(), v.end());
}

// ---- Drive parameter blocks: which boot sectors DOS would serve ----

void set16(Bytes& b, size_t at, uint16_t v) { fatfmt::put16(&b[at], v); }
void set32(Bytes& b, size_t at, uint32_t v) { fatfmt::put32(&b[at], v); }

// A FAT16 boot sector: 512-byte sectors, 1 reserved, 2 FATs, 512 root entries.
Bytes fat16Boot(uint8_t spc, uint32_t total, uint16_t fatSectors) {
    testvol::Geometry g;
    g.sectorsPerCluster = spc;
    g.rootEntries = 512;
    g.totalSectors = total;
    g.sectorsPerFat = fatSectors;
    g.media = 0xF8;
    std::vector<uint8_t> b = testvol::bootSector(g);
    return Bytes(b.begin(), b.end());
}

TEST(DriveParameterBlock, RefusesVolumesDosCannotServe) {
    const Bytes whole = sample();
    const Bytes floppy(whole.begin(), whole.begin() + 512);
    struct Case {
        const char* what;
        Bytes boot;
        bool valid;
    };
    auto with = [&](auto change) {
        Bytes b = floppy;
        change(b);
        return b;
    };
    // 65,524 clusters of 1 sector: 1 + 2*256 + 32 data sectors before them.
    const uint32_t maxTotal = 1 + 2 * 256 + 32 + 65524;
    const Case cases[] = {
        {"the sample floppy", floppy, true},
        {"1024-byte sectors", with([](Bytes& b) { set16(b, 11, 1024); }), true},
        {"4096-byte sectors", with([](Bytes& b) { set16(b, 11, 4096); }), true},
        {"256-byte sectors", with([](Bytes& b) { set16(b, 11, 256); }), false},
        {"0-byte sectors", with([](Bytes& b) { set16(b, 11, 0); }), false},
        {"513-byte sectors", with([](Bytes& b) { set16(b, 11, 513); }), false},
        {"0 sectors per cluster", with([](Bytes& b) { b[13] = 0; }), false},
        {"3 sectors per cluster", with([](Bytes& b) { b[13] = 3; }), false},
        {"64 sectors of 512 (32 KiB clusters)", with([](Bytes& b) { b[13] = 64; }), true},
        {"128 sectors of 512 (64 KiB clusters)", with([](Bytes& b) { b[13] = 128; }), true},
        {"16 sectors of 4096 (64 KiB clusters)", with([](Bytes& b) { set16(b, 11, 4096); b[13] = 16; }), true},
        {"32 sectors of 4096 (128 KiB clusters)", with([](Bytes& b) { set16(b, 11, 4096); b[13] = 32; }), false},
        {"64 sectors of 2048 (128 KiB clusters)", with([](Bytes& b) { set16(b, 11, 2048); b[13] = 64; }), false},
        {"no FAT copy", with([](Bytes& b) { b[16] = 0; }), false},
        {"no reserved sector", with([](Bytes& b) { set16(b, 14, 0); }), false},
        {"FAT too small for its clusters", with([](Bytes& b) { set16(b, 22, 8); }), false},
        {"no data area", with([](Bytes& b) { set16(b, 19, 33); }), false},
        {"one data sector", with([](Bytes& b) { set16(b, 19, 34); }), true},
        {"no total sectors at all", with([](Bytes& b) { set16(b, 19, 0); }), false},
        {"32-bit total sectors", with([](Bytes& b) { set16(b, 19, 0); set32(b, 32, 2880); }), true},
        {"root directory past the end", with([](Bytes& b) { set16(b, 17, 0xFFF0); }), false},
        {"FAT32 (no 16-bit FAT size)",
         with([](Bytes& b) { set16(b, 22, 0); set16(b, 17, 0); set16(b, 19, 0); set32(b, 32, 4194304); b[36] = 0; set32(b, 36, 4088); }),
         false},
        {"65,524 clusters", fat16Boot(1, maxTotal, 256), true},
        {"65,525 clusters", fat16Boot(1, maxTotal + 1, 256), false},
        {"FAT16 FAT one entry short", fat16Boot(1, maxTotal, 255), false},
        {"all zeros", Bytes(512, 0), false},
        {"all 0xFF", Bytes(512, 0xFF), false},
    };
    for (const Case& c : cases) {
        uint8_t dpb[plat::kDpbSize];
        EXPECT_EQ(plat::dpbFromBootSector(c.boot.data(), c.boot.size(), 0, dpb), c.valid) << c.what;
    }
}

TEST(DriveParameterBlock, FloppyFieldsAndTheFatWidthBoundary) {
    Bytes floppy = sample();
    uint8_t dpb[plat::kDpbSize];
    ASSERT_TRUE(plat::dpbFromBootSector(floppy.data(), 512, 2, dpb));
    EXPECT_EQ(dpb[0x00], 2);
    EXPECT_EQ(le16(dpb + 0x02), 512);
    EXPECT_EQ(dpb[0x04], 0);  // sectors per cluster - 1
    EXPECT_EQ(dpb[0x05], 0);
    EXPECT_EQ(le16(dpb + 0x06), 1);
    EXPECT_EQ(dpb[0x08], 2);
    EXPECT_EQ(le16(dpb + 0x09), 224);
    EXPECT_EQ(le16(dpb + 0x0B), 33);    // first data sector
    EXPECT_EQ(le16(dpb + 0x0D), 2848);  // highest cluster
    EXPECT_EQ(le16(dpb + 0x0F), 9);
    EXPECT_EQ(le16(dpb + 0x11), 19);    // first directory sector
    EXPECT_EQ(dpb[0x17], 0xF0);

    // 4086 as highest cluster is a 12-bit FAT (12 sectors hold it); 4087
    // needs 16-bit entries, which 12 sectors cannot hold but 16 can.
    auto highest = [](uint32_t clusters, uint16_t fatSectors, uint16_t* out) {
        Bytes b = fat16Boot(1, 1 + 2 * fatSectors + 32 + clusters, fatSectors);
        uint8_t d[plat::kDpbSize];
        if (!plat::dpbFromBootSector(b.data(), b.size(), 0, d)) return false;
        *out = le16(d + 0x0D);
        return true;
    };
    uint16_t h = 0;
    EXPECT_TRUE(highest(4085, 12, &h));
    EXPECT_EQ(h, 4086);
    EXPECT_FALSE(highest(4086, 12, &h));
    EXPECT_TRUE(highest(4086, 16, &h));
    EXPECT_EQ(h, 4087);
}

TEST(DriveParameterBlock, Dos3LayoutNarrowsSectorsPerFat) {
    Bytes floppy = sample();
    uint8_t dos4[plat::kDpbSize], dos3[plat::kDpbSize];
    ASSERT_TRUE(plat::dpbFromBootSector(floppy.data(), 512, 0, dos4));
    plat::dpbToDos3Layout(dos4, dos3);
    EXPECT_EQ(dos3[0x0F], 9);
    EXPECT_EQ(le16(dos3 + 0x10), 19);  // first directory sector one byte earlier
    EXPECT_EQ(dos3[0x16], 0xF0);       // media
}

// ---- Mounting ----

TEST_F(Drives, BrokenBootSectorMountsAsAnInvalidDrive) {
    std::string p = temp("garbage.img", Bytes(1474560, 0xF6));
    std::vector<int> letters;
    ASSERT_TRUE(mount(p, -1, 0, false, nullptr, &letters));
    ASSERT_EQ(letters, std::vector<int>{0});
    uint8_t dpb[plat::kDpbSize];
    EXPECT_FALSE(hostdrives::getDpb(0, dpb));
    EXPECT_TRUE(hostdrives::isMounted(0));
    uint8_t sector[512];
    EXPECT_EQ(hostdrives::readSectors(0, 0, 1, sector), 0);  // still readable raw
    EXPECT_EQ(sector[0], 0xF6);
}

TEST_F(Drives, MissingImageNamesItAndTheReason) {
    std::string error;
    EXPECT_FALSE(mount("/nonexistent/dir/x.img", -1, 0, false, &error));
    EXPECT_NE(error.find("/nonexistent/dir/x.img"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(hostdrives::isMounted(0));
}

TEST_F(Drives, MbrImageMountsItsFatPartition) {
    REQUIRE_IMAGE(img, "hdd-mbr.img");
    std::vector<int> letters;
    ASSERT_TRUE(mount(img, -1, 0, true, nullptr, &letters));
    ASSERT_EQ(letters, std::vector<int>{0});
    uint8_t dpb[plat::kDpbSize];
    ASSERT_TRUE(hostdrives::getDpb(0, dpb));
    EXPECT_EQ(le16(dpb + 0x06), 4);       // reserved sectors
    EXPECT_EQ(le16(dpb + 0x0F), 128);     // sectors per FAT
    EXPECT_EQ(le16(dpb + 0x11), 260);     // first directory sector
    EXPECT_EQ(le16(dpb + 0x0B), 292);     // first data sector
    EXPECT_EQ(le16(dpb + 0x0D), 32184);   // highest cluster
    // Sector 0 of the drive is the partition's boot sector at LBA 2048.
    Bytes file = slurp(img);
    uint8_t s[512];
    ASSERT_EQ(hostdrives::readSectors(0, 0, 1, s), 0);
    EXPECT_EQ(0, std::memcmp(s, file.data() + 2048 * 512, 512));
    ASSERT_EQ(hostdrives::readSectors(0, 129023, 1, s), 0);  // the partition's last sector
    EXPECT_EQ(hostdrives::readSectors(0, 129024, 1, s), -1);

    // The same partition by its slot, and a slot that is empty.
    ASSERT_TRUE(mount(img, 3, 1, true));
    ASSERT_TRUE(hostdrives::getDpb(3, dpb));
    EXPECT_EQ(le16(dpb + 0x0D), 32184);
    std::string error;
    EXPECT_FALSE(mount(img, 4, 2, true, &error));
    EXPECT_NE(error.find("partition 2"), std::string::npos) << error;
}

TEST_F(Drives, OneLetterPerFatPartitionInTableOrder) {
    // Slot 1 Linux (skipped), slot 2 FAT16 hidden 0x16, slot 3 empty, slot 4 FAT12.
    Bytes floppy = sample();
    const uint32_t lbaA = 64, lbaB = 64 + 2880;
    Bytes disk(static_cast<size_t>(lbaB + 2880) * 512, 0);
    auto entry = [&](int slot, uint8_t type, uint32_t lba, uint32_t count) {
        size_t e = 446 + 16 * slot;
        disk[e + 4] = type;
        set32(disk, e + 8, lba);
        set32(disk, e + 12, count);
    };
    entry(0, 0x83, 1, 63);
    entry(1, 0x16, lbaA, 2880);
    entry(3, 0x01, lbaB, 2880);
    disk[510] = 0x55;
    disk[511] = 0xAA;
    std::copy(floppy.begin(), floppy.end(), disk.begin() + lbaA * 512);
    std::copy(floppy.begin(), floppy.end(), disk.begin() + lbaB * 512);
    disk[lbaB * 512 + 43] = 'B';  // tell the two volumes apart by their label
    std::string p = temp("two-parts.img", disk);

    std::vector<int> letters;
    ASSERT_TRUE(mount(p, -1, 0, false, nullptr, &letters));
    ASSERT_EQ(letters, (std::vector<int>{0, 1}));
    uint8_t s[512];
    ASSERT_EQ(hostdrives::readSectors(0, 0, 1, s), 0);
    EXPECT_EQ(s[43], 'T');
    ASSERT_EQ(hostdrives::readSectors(1, 0, 1, s), 0);
    EXPECT_EQ(s[43], 'B');
    // Both drives share one opening: a write through one is read by a
    // fresh read of the file and through the drive again.
    s[100] = 0x5A;
    ASSERT_EQ(hostdrives::writeSectors(1, 0, 1, s), 0);
    uint8_t back[512];
    ASSERT_EQ(hostdrives::readSectors(1, 0, 1, back), 0);
    EXPECT_EQ(back[100], 0x5A);
    EXPECT_EQ(slurp(p)[lbaB * 512 + 100], 0x5A);

    // A letter given for the image names one drive: its first FAT partition.
    letters.clear();
    ASSERT_TRUE(mount(p, 7, 0, false, nullptr, &letters));
    EXPECT_EQ(letters, std::vector<int>{7});
    ASSERT_EQ(hostdrives::readSectors(7, 0, 1, s), 0);
    EXPECT_EQ(s[43], 'T');
    EXPECT_FALSE(hostdrives::isMounted(8));

    // The next image goes on after them; the same image again shares its lock.
    std::string q = temp("third.img", floppy);
    letters.clear();
    ASSERT_TRUE(mount(q, -1, 0, false, nullptr, &letters));
    EXPECT_EQ(letters, std::vector<int>{2});
    letters.clear();
    ASSERT_TRUE(mount(q, -1, 0, false, nullptr, &letters));
    EXPECT_EQ(letters, std::vector<int>{3});
}

TEST_F(Drives, ExplicitLettersAndReservations) {
    std::string p = temp("x.img", sample());
    hostdrives::reserveDrive(0);
    std::vector<int> letters;
    ASSERT_TRUE(mount(p, -1, 0, true, nullptr, &letters));
    EXPECT_EQ(letters, std::vector<int>{1});  // A: is kept for --drive
    ASSERT_TRUE(mount(p, 0, 0, true));
    std::string error;
    EXPECT_FALSE(mount(p, 0, 0, true, &error));
    EXPECT_NE(error.find("A:"), std::string::npos) << error;
    EXPECT_EQ(hostdrives::currentDrive(), 0);
}

// ---- Sector I/O ----

TEST_F(Drives, ReadsAndWritesWholeSectorsInsideTheVolume) {
    Bytes floppy = sample();
    std::string p = temp("rw.img", floppy);
    ASSERT_TRUE(mount(p));
    EXPECT_EQ(hostdrives::sectorSize(0), 512);
    EXPECT_EQ(hostdrives::sectorSize(5), 0);
    Bytes buf(3 * 512);
    ASSERT_EQ(hostdrives::readSectors(0, 19, 3, buf.data()), 0);
    EXPECT_EQ(0, std::memcmp(buf.data(), floppy.data() + 19 * 512, buf.size()));
    ASSERT_EQ(hostdrives::readSectors(0, 2879, 1, buf.data()), 0);
    EXPECT_EQ(hostdrives::readSectors(0, 2880, 1, buf.data()), -1);
    EXPECT_EQ(hostdrives::readSectors(0, 2878, 3, buf.data()), -1);
    EXPECT_EQ(hostdrives::readSectors(0, 0xFFFFFFFFu, 2, buf.data()), -1);
    EXPECT_EQ(hostdrives::readSectors(7, 0, 1, buf.data()), -1);  // not mounted

    std::fill(buf.begin(), buf.end(), 0xA5);
    ASSERT_EQ(hostdrives::writeSectors(0, 2000, 2, buf.data()), 0);
    EXPECT_EQ(hostdrives::writeSectors(0, 2879, 2, buf.data()), -1);
    hostdrives::diskReset();
    Bytes after = slurp(p);
    ASSERT_EQ(after.size(), floppy.size());
    EXPECT_EQ(after[2000 * 512], 0xA5);
    EXPECT_EQ(after[2002 * 512 - 1], 0xA5);
    EXPECT_EQ(after[2002 * 512], floppy[2002 * 512]);
}

TEST_F(Drives, LargeSectorsAreAddressedInTheirOwnSize) {
    REQUIRE_IMAGE(img, "fat16-big-sector.img");
    ASSERT_TRUE(mount(img, -1, 0, true));
    EXPECT_EQ(hostdrives::sectorSize(0), 2048);
    Bytes file = slurp(img);
    Bytes s(2048);
    ASSERT_EQ(hostdrives::readSectors(0, 5, 1, s.data()), 0);
    EXPECT_EQ(0, std::memcmp(s.data(), file.data() + 5 * 2048, 2048));
}

TEST_F(Drives, TruncatedImageOpensAndItsMissingSectorsFail) {
    Bytes floppy = sample();
    Bytes part(floppy.begin(), floppy.begin() + 100 * 512 + 300);  // ends inside sector 100
    std::string p = temp("partial.img", part);
    ASSERT_TRUE(mount(p));
    uint8_t dpb[plat::kDpbSize];
    ASSERT_TRUE(hostdrives::getDpb(0, dpb));
    EXPECT_EQ(le16(dpb + 0x0D), 2848);  // the volume keeps its size
    uint8_t s[1024];
    EXPECT_EQ(hostdrives::readSectors(0, 99, 1, s), 0);
    EXPECT_EQ(hostdrives::readSectors(0, 100, 1, s), -1);
    EXPECT_EQ(hostdrives::readSectors(0, 99, 2, s), -1);
    EXPECT_EQ(hostdrives::readSectors(0, 2000, 1, s), -1);
    EXPECT_EQ(hostdrives::writeSectors(0, 2000, 1, s), -1);  // never grows the image
    EXPECT_EQ(hostdrives::writeSectors(0, 100, 1, s), -1);
    EXPECT_EQ(slurp(p).size(), part.size());
}

TEST_F(Drives, BadSectorListFailsThoseSectors) {
    std::string p = temp("bad.img", sample());
    std::string error;
    ASSERT_TRUE(hostdrives::setBadSectors("A:5, a:10-12,B:7", &error)) << error;
    ASSERT_TRUE(mount(p));
    ASSERT_TRUE(mount(p));  // B:
    uint8_t s[512 * 3];
    struct {
        int drive;
        uint32_t sector;
        uint16_t count;
        int result;
    } reads[] = {{0, 4, 1, 0}, {0, 5, 1, -1}, {0, 6, 1, 0},  {0, 9, 1, 0},  {0, 10, 1, -1}, {0, 12, 1, -1},
                 {0, 13, 1, 0}, {0, 3, 3, -1}, {0, 7, 3, 0}, {1, 7, 1, -1}, {1, 5, 1, 0}};
    for (auto r : reads) {
        EXPECT_EQ(hostdrives::readSectors(r.drive, r.sector, r.count, s), r.result) << r.drive << ":" << r.sector;
        EXPECT_EQ(hostdrives::writeSectors(r.drive, r.sector, r.count, s), r.result) << r.drive << ":" << r.sector;
    }
    // Set later, the list still applies to drives already mounted; empty clears it.
    ASSERT_TRUE(hostdrives::setBadSectors("A:100", &error));
    EXPECT_EQ(hostdrives::readSectors(0, 5, 1, s), 0);
    EXPECT_EQ(hostdrives::readSectors(0, 100, 1, s), -1);
    ASSERT_TRUE(hostdrives::setBadSectors("", &error));
    EXPECT_EQ(hostdrives::readSectors(0, 100, 1, s), 0);
    // An unreadable boot sector leaves DOS nothing to build the drive from.
    uint8_t dpb[plat::kDpbSize];
    EXPECT_TRUE(hostdrives::getDpb(1, dpb));
    ASSERT_TRUE(hostdrives::setBadSectors("B:0", &error));
    EXPECT_FALSE(hostdrives::getDpb(1, dpb));
    EXPECT_TRUE(hostdrives::getDpb(0, dpb));
}

TEST(BadSectorList, RefusesMalformedLists) {
    for (const char* list : {"A5", "A:", "A:x", "A:10-5", "1:4", "A:-3", "A:3-", "A:99999999999", ":5", "A:1;A:2"}) {
        std::string error;
        EXPECT_FALSE(hostdrives::setBadSectors(list, &error)) << list;
        EXPECT_NE(error.find("TORV_BAD_SECTORS"), std::string::npos) << list;
    }
    std::string error;
    EXPECT_TRUE(hostdrives::setBadSectors("", &error));
}

TEST_F(Drives, ReadOnlyImageRefusesEveryWriteAndStaysUnchanged) {
    Bytes floppy = sample();
    std::string p = temp("ro.img", floppy);
    ASSERT_TRUE(mount(p, -1, 0, true));
    uint8_t s[512] = {1, 2, 3};
    uint8_t r[512];
    EXPECT_EQ(hostdrives::readSectors(0, 0, 1, r), 0);
    EXPECT_EQ(hostdrives::writeSectors(0, 0, 1, s), -1);
    EXPECT_EQ(hostdrives::writeSectors(0, 2000, 1, s), -1);
    hostdrives::diskReset();
    EXPECT_EQ(slurp(p), floppy);
}

// No write bits: read-only with the notice, as for any user (root included).
TEST_F(Drives, ImageWithoutWriteBitsOpensReadOnlyWithTheNotice) {
    Bytes floppy = sample();
    std::string p = temp("r444.img", floppy);
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    hostdrives::MountRequest r;
    r.path = p;
    std::string error, notice;
    ASSERT_TRUE(hostdrives::mountImage(r, &error, &notice)) << error;
    EXPECT_EQ(notice, p + " is not writable: opened read-only");
    uint8_t s[512] = {1, 2, 3};
    EXPECT_EQ(hostdrives::writeSectors(0, 0, 1, s), -1);
    EXPECT_EQ(hostdrives::writeSectors(0, 2000, 1, s), -1);
    hostdrives::diskReset();
    EXPECT_EQ(slurp(p), floppy);
}

// What is neither a file nor a block device holds no disk: refused, also
// read-only (where a FIFO would otherwise hold the open for good).
TEST_F(Drives, FifosAndCharacterDevicesAreNoDiskImages) {
    std::string fifo = tempPath("fifo");
    ::unlink(fifo.c_str());  // one left by an earlier run under a reused pid
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
    temps.push_back(fifo);
    for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
        for (bool readOnly : {true, false}) {
            std::string error;
            EXPECT_FALSE(mount(path, -1, 0, readOnly, &error)) << path;
            EXPECT_EQ(error, "cannot open " + path + ": not a disk image");
            EXPECT_FALSE(hostdrives::isMounted(0)) << path;
        }
    }
}

// ---- Locks ----

TEST_F(Drives, ImageLockedByAnotherProgramIsRefused) {
    std::string p = temp("locked.img", sample());
    int other = ::open(p.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    std::string error;
    EXPECT_FALSE(mount(p, -1, 0, false, &error));
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    EXPECT_NE(error.find(p), std::string::npos) << error;
    EXPECT_TRUE(mount(p, -1, 0, true));  // read-only takes no lock
    hostdrives::unmountAll();
    ::flock(other, LOCK_UN);

    // Our own lock keeps others out, until released for a command.
    ASSERT_TRUE(mount(p));
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    hostdrives::releaseAll();
    uint8_t s[512];
    EXPECT_EQ(hostdrives::readSectors(0, 0, 1, s), -1);  // nothing held open meanwhile
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(hostdrives::reacquireAll(&error));
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    ::flock(other, LOCK_UN);
    EXPECT_TRUE(hostdrives::reacquireAll(&error)) << error;
    EXPECT_EQ(hostdrives::readSectors(0, 0, 1, s), 0);
    EXPECT_EQ(hostdrives::writeSectors(0, 0, 1, s), 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

// ---- Read-ahead ----

TEST_F(Drives, ReadAheadServesReadsAndSeesEveryWrite) {
    REQUIRE_IMAGE(img, "fat16-32m.img");
    Bytes model = slurp(img);
    std::string p = temp("cache.img", model);
    ASSERT_TRUE(mount(p));
    const uint32_t sectors = static_cast<uint32_t>(model.size() / 512);

    // A sequential sweep costs one system read per block, not per sector.
    long before = hostdrives::hostReadCalls();
    Bytes s(512 * 4);
    for (uint32_t i = 0; i < 2048; ++i) ASSERT_EQ(hostdrives::readSectors(0, i, 1, s.data()), 0);
    EXPECT_LE(hostdrives::hostReadCalls() - before, 2048 / 256 + 1);

    // Random reads, writes and multi-sector transfers agree with a model.
    std::mt19937 rng(42);
    for (int step = 0; step < 3000; ++step) {
        uint16_t count = static_cast<uint16_t>(1 + rng() % 4);
        // Mostly within 2 MiB, more than the cache holds, so blocks are
        // reused, evicted and read again; now and then anywhere.
        uint32_t span = step % 10 == 0 ? sectors : 4096;
        uint32_t first = rng() % (span - count + 1);
        if (step % 3 == 2) first = (first / 512) * 512 + 511 - rng() % 2;  // across block edges
        if (first + count > sectors) first = sectors - count;
        size_t at = static_cast<size_t>(first) * 512, n = count * 512u;
        if (rng() % 4 == 0) {
            for (size_t k = 0; k < n; ++k) s[k] = static_cast<uint8_t>(rng());
            ASSERT_EQ(hostdrives::writeSectors(0, first, count, s.data()), 0);
            std::memcpy(model.data() + at, s.data(), n);
        } else {
            ASSERT_EQ(hostdrives::readSectors(0, first, count, s.data()), 0);
            ASSERT_EQ(0, std::memcmp(s.data(), model.data() + at, n)) << "step " << step << " sector " << first;
        }
    }
    hostdrives::diskReset();
    EXPECT_EQ(slurp(p), model);
}

// A sector read just before is served from memory next time: a write to
// that block (the same sector, a neighbour, a range over the block's edge)
// must be what the next read of it gives.
TEST_F(Drives, ReadAfterWriteInTheBlockJustRead) {
    Bytes floppy = sample();
    std::string p = temp("hot.img", floppy);
    ASSERT_TRUE(mount(p));
    struct Case {
        const char* name;
        uint32_t read;   // read first (its block is then the one in use)
        uint32_t write;  // first sector written
        uint16_t count;
    } cases[] = {
        {"the same sector", 40, 40, 1},
        {"the next sector", 40, 41, 1},
        {"a range over the block's end", 510, 511, 2},
        {"the first sector of the next block", 511, 512, 1},
    };
    uint8_t got[512 * 2], put[512 * 2];
    uint8_t mark = 1;
    for (const Case& c : cases) {
        ASSERT_EQ(hostdrives::readSectors(0, c.read, 1, got), 0) << c.name;
        std::memset(put, mark, sizeof put);
        ASSERT_EQ(hostdrives::writeSectors(0, c.write, c.count, put), 0) << c.name;
        for (uint16_t k = 0; k < c.count; ++k) {
            ASSERT_EQ(hostdrives::readSectors(0, c.write + k, 1, got), 0) << c.name;
            EXPECT_EQ(0, std::memcmp(got, put, 512)) << c.name << " sector " << c.write + k;
        }
        ++mark;
    }
}

TEST_F(Drives, UnreadableSpotCostsOnlyItsOwnSectors) {
    Bytes floppy = sample();
    std::string p = temp("spot.img", floppy);
    ASSERT_TRUE(mount(p));
    // Byte 300,000 (in sector 585) cannot be read: every host read that covers it fails.
    hostdrives::setHostReadFault([](uint64_t pos, size_t n) { return pos <= 300000 && 300000 < pos + n; });
    uint8_t s[512 * 2];
    for (uint32_t sector : {512u, 584u, 586u, 1023u}) {
        ASSERT_EQ(hostdrives::readSectors(0, sector, 1, s), 0) << sector;
        EXPECT_EQ(0, std::memcmp(s, floppy.data() + sector * 512, 512)) << sector;
    }
    EXPECT_EQ(hostdrives::readSectors(0, 585, 1, s), -1);
    EXPECT_EQ(hostdrives::readSectors(0, 584, 2, s), -1);
    // Sector by sector only inside the failed block.
    long before = hostdrives::hostReadCalls();
    for (uint32_t sector = 1024; sector < 1536; ++sector) ASSERT_EQ(hostdrives::readSectors(0, sector, 1, s), 0);
    EXPECT_LE(hostdrives::hostReadCalls() - before, 1);
    hostdrives::setHostReadFault(nullptr);
}

// A read of a whole block or more (the search's runs) is one system read
// straight into the caller's buffer, at any sector; one with an unreadable
// spot in it fails, and the sectors around the spot still read.
TEST_F(Drives, LongReadsGoStraightIntoTheBuffer) {
    Bytes floppy = sample();
    std::string p = temp("long.img", floppy);
    ASSERT_TRUE(mount(p));
    Bytes run(512 * 512);
    for (uint32_t first : {0u, 1u, 511u, 1000u}) {
        long before = hostdrives::hostReadCalls();
        ASSERT_EQ(hostdrives::readSectors(0, first, 512, run.data()), 0) << first;
        EXPECT_EQ(hostdrives::hostReadCalls() - before, 1) << first;
        EXPECT_EQ(0, std::memcmp(run.data(), floppy.data() + first * 512, run.size())) << first;
    }
    // Past the volume's end: refused whole.
    EXPECT_EQ(hostdrives::readSectors(0, static_cast<uint32_t>(floppy.size() / 512) - 100, 512, run.data()), -1);
    hostdrives::setHostReadFault([](uint64_t pos, size_t n) { return pos <= 300000 && 300000 < pos + n; });
    EXPECT_EQ(hostdrives::readSectors(0, 300, 512, run.data()), -1);
    for (uint32_t sector : {300u, 584u, 586u, 811u}) {
        ASSERT_EQ(hostdrives::readSectors(0, sector, 1, run.data()), 0) << sector;
        EXPECT_EQ(0, std::memcmp(run.data(), floppy.data() + sector * 512, 512)) << sector;
    }
    hostdrives::setHostReadFault(nullptr);
}

// ---- Views in place ----

// What a scan saw: a copy of its sectors.
Bytes seen;
int keepSectors(void*, const uint8_t* sectors, uint32_t count) {
    seen.assign(sectors, sectors + count * 512);
    return static_cast<int>(count);
}

int scanOf(int drive, uint32_t first, uint16_t count) {
    seen.clear();
    int result = -1;
    return hostdrives::scanSectors(drive, first, count, keepSectors, nullptr, &result) ? result : -1;
}

// An image file is scanned in place with what reads give, its own writes
// included; what reads must serve (bad ranges, the end of the volume, a
// volume in memory, mapping turned off) is refused.
TEST_F(Drives, ImageFilesAreScannedInPlace) {
    Bytes floppy = sample();
    std::string p = temp("view.img", floppy);
    ASSERT_TRUE(mount(p, 0));
    ASSERT_EQ(scanOf(0, 33, 512), 512);
    EXPECT_EQ(0, std::memcmp(seen.data(), floppy.data() + 33 * 512, seen.size()));

    uint8_t mark[512];
    std::memset(mark, 0xA5, sizeof mark);
    ASSERT_EQ(hostdrives::writeSectors(0, 40, 1, mark), 0);
    ASSERT_EQ(scanOf(0, 33, 512), 512);
    EXPECT_EQ(0, std::memcmp(seen.data() + 7 * 512, mark, 512));

    ASSERT_TRUE(hostdrives::setBadSectors("A:600", nullptr));
    EXPECT_EQ(scanOf(0, 100, 512), -1);
    EXPECT_EQ(scanOf(0, 601, 512), 601 + 512 <= 2880 ? 512 : -1);
    ASSERT_TRUE(hostdrives::setBadSectors("", nullptr));
    EXPECT_EQ(scanOf(0, 2880 - 10, 11), -1);  // past the volume's end
    EXPECT_EQ(scanOf(0, 2880 - 10, 10), 10);

    hostdrives::setMapping(false);
    EXPECT_EQ(scanOf(0, 33, 512), -1);
    hostdrives::setMapping(true);
    EXPECT_EQ(scanOf(0, 33, 512), 512);

    std::string error;
    ASSERT_TRUE(hostdrives::mountMemory(1, sampledisk::build(), false, &error)) << error;
    EXPECT_EQ(scanOf(1, 33, 512), -1);
}

// The file shrinks while a scan runs over its view: the pages past the new
// end fail (SIGBUS), the program goes on, the scan's answer is dropped and
// the image is read from then on: the sectors that are left read, the ones
// cut off fail.
int cutWhileScanning(void* path, const uint8_t* sectors, uint32_t count) {
    EXPECT_EQ(::truncate(static_cast<const char*>(path), 1000 * 512), 0);
    unsigned sum = 0;
    for (uint32_t i = 0; i < count * 512; i += 64) sum += sectors[i];
    return static_cast<int>(sum & 0xFF);
}

TEST_F(Drives, AFileCutUnderItsViewIsReadInstead) {
    Bytes floppy = sample();
    std::string p = temp("cut.img", floppy);
    ASSERT_TRUE(mount(p, 0));
    ASSERT_EQ(scanOf(0, 0, 1), 1);
    int result = -7;
    EXPECT_FALSE(hostdrives::scanSectors(0, 900, 512, cutWhileScanning, const_cast<char*>(p.c_str()), &result));
    EXPECT_EQ(result, -7);
    EXPECT_EQ(scanOf(0, 0, 1), -1);  // no view any more
    uint8_t s[512];
    ASSERT_EQ(hostdrives::readSectors(0, 999, 1, s), 0);
    EXPECT_EQ(0, std::memcmp(s, floppy.data() + 999 * 512, 512));
    EXPECT_EQ(hostdrives::readSectors(0, 1000, 1, s), -1);
    Bytes run(512 * 512);
    EXPECT_EQ(hostdrives::readSectors(0, 900, 512, run.data()), -1);
}

TEST_F(Drives, MemoryDriveHoldsTheSample) {
    std::string error;
    ASSERT_TRUE(hostdrives::mountMemory(0, sampledisk::build(), false, &error)) << error;
    uint8_t dpb[plat::kDpbSize];
    ASSERT_TRUE(hostdrives::getDpb(0, dpb));
    uint8_t s[512] = {0x42};
    ASSERT_EQ(hostdrives::writeSectors(0, 2000, 1, s), 0);
    uint8_t r[512];
    ASSERT_EQ(hostdrives::readSectors(0, 2000, 1, r), 0);
    EXPECT_EQ(r[0], 0x42);
    hostdrives::unmountAll();
    ASSERT_TRUE(hostdrives::mountMemory(0, sampledisk::build(), true, &error));
    EXPECT_EQ(hostdrives::writeSectors(0, 2000, 1, s), -1);
}

}  // namespace
