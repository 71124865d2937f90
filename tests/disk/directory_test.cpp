// Directories in memory and back, zero-filling, the owner search and new
// root records: on small volumes built here and on the fixture images.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "disk/directory.h"
#include "disk/manifest.h"
#include "disk/mount.h"
#include "support/testvolume.h"

namespace {

using testvol::Geometry;

// The record keeps name and extension as space-padded fields of 8 and 3 bytes with no terminator,
// so both lengths are given explicitly. The result has 11 characters and no dot: "README  TXT".
std::string name11(const disk::DirEntry& e) {
    return std::string(reinterpret_cast<const char*>(e.name), 8) + std::string(reinterpret_cast<const char*>(e.extension), 3);
}

// Copies n bytes from offset `at` of the drive's current contents. The range is not checked, so at
// + n must stay within the image.
std::vector<uint8_t> bytesAt(const plat::FakeDrive& d, size_t at, size_t n) {
    return std::vector<uint8_t>(d.data.begin() + static_cast<long>(at), d.data.begin() + static_cast<long>(at + n));
}

// A floppy whose root holds `used` records named F0000 ... and a
// subdirectory chain of `clusters` clusters starting at 10, every record in
// use (names D0000 ...), unless `emptyAfter` records are used.
struct Fixture {
    // Must stay declared before `img`: members are initialised in declaration order, and
    // makeVolume(g) needs the finished geometry.
    Geometry g;
    std::vector<uint8_t> img;
    explicit Fixture(Geometry geometry = Geometry{}) : g(geometry), img(testvol::makeVolume(g)) {}
    // Fills slots 0 to used - 1. The default root has 224 slots (14 sectors of 16 records), so
    // tests pass 224 for a full root.
    void rootRecords(int used) {
        for (int i = 0; i < used; ++i) {
            char n[24];
            std::snprintf(n, sizeof n, "F%04d   TXT", i);
            testvol::putRecord(img, testvol::rootSlot(g, i), n, 0x20, 0, 0);
        }
    }
};

// A sector holds 16 records of 32 bytes. The ten records leave slots 10 to 15 of the first sector
// zero, which does not end the reading. The second sector is read too, and its zero first byte
// stops the read there, hence two reads.
TEST(ReadDirectory, RootStopsAtTheFirstSectorStartingWithZero) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    Fixture fx;
    fx.rootRecords(10);  // slot 10 and everything behind start with 0
    testvol::Mounted m = testvol::mount(f, fx.img);
    long reads = f.drives[m.drive].reads;
    disk::DirectoryImage image;
    // A value that no expected result uses, so a call that never sets `last` fails the check.
    int last = 99;
    EXPECT_EQ(disk::readDirectory(m, 0, last, image), 1);
    EXPECT_EQ(last, 9);
    EXPECT_EQ(image.lastSlot, 9);
    EXPECT_FALSE(image.unreadable);
    EXPECT_EQ(f.drives[m.drive].reads - reads, 2);  // the second sector starts with 0
    EXPECT_EQ(name11(image.entry[9]), "F0009   TXT");
}

TEST(ReadDirectory, RootOfNoSectorsIsEmpty) {
    // A volume whose boot sector gives the root no entries: nothing is read,
    // and what the image held before is not taken for records.
    plat::FakeScope scope;
    auto& f = scope.fake;
    testvol::Geometry g;
    g.rootEntries = 0;
    testvol::Mounted m = testvol::mount(f, testvol::makeVolume(g));
    // Confirms the setup: with no root entries, the data area starts where the root would.
    ASSERT_EQ(m.dp.firstDirSector, m.dp.firstDataSector);
    auto image = std::make_unique<disk::DirectoryImage>();
    // Every stale record now starts with a letter and would pass for one in use. Only the returned
    // last slot of -1 tells the caller that there are none.
    std::memset(image->entry.data(), 'A', image->entry.size() * sizeof(disk::DirEntry));
    int last = 99;
    EXPECT_EQ(disk::readDirectory(m, 0, last, *image), 1);
    EXPECT_EQ(last, -1);
    // The owner search's own image is fresh memory (0xBE bytes under the
    // address sanitizer): none of it is a record either.
    char owner[32] = {};
    // 0xBEBE is the first cluster a record would show if its memory were filled with 0xBE bytes,
    // so a search through unread memory would find a false owner.
    EXPECT_EQ(disk::findOwner(m, 0xBEBE, owner).code, 0);
}

// Unlike the root, a subdirectory is read to the end of its chain even when an end-of-directory
// record comes early: five records in two clusters of one sector still cost two reads. The last
// slot comes from the records, the read count from the clusters, and a loop must not add to
// either.
TEST(ReadDirectory, SubdirectoriesReadToTheChainEndEachClusterOnce) {
    struct Case {
        const char* name;
        uint8_t sectorsPerCluster;
        int clusters;
        bool loop;       // the last cluster links back to the first
        int usedRecords; // records in use from the start
        int lastSlot;
        long reads;      // sectors read
    };
    const Case cases[] = {
        {"empty directory", 1, 1, false, 2, 1, 1},
        {"two clusters, end-of-directory in the first", 1, 2, false, 5, 4, 2},
        // More than the image's starting 1024 records: the whole chain.
        {"40 clusters of 2048 bytes: 2560 records", 4, 40, false, 40 * 64, 2559, 40 * 4},
        // A loop ends where the chain comes back: its clusters once each.
        {"looping chain", 1, 3, true, 3 * 16, 47, 3},
        // Written back, each cluster of the loop once (found by fuzzing: the
        // later passes wrote the zeros past the last slot over it).
        {"looping chain, end-of-directory in the first cluster", 1, 3, true, 5, 4, 3},
        {"cluster linked to itself", 2, 1, true, 3, 2, 2},
        // A 64 KiB cluster holds 2048 slots: every one is read and written
        // back (zeros once went over the slots past a 1024-record image).
        {"one cluster of 64 KiB, every slot in use", 128, 1, false, 2048, 2047, 128},
        {"two clusters of 64 KiB", 128, 2, false, 4096, 4095, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::FakeScope scope;
        auto& f = scope.fake;
        Geometry g;
        g.sectorsPerCluster = c.sectorsPerCluster;
        g.totalSectors = 2880;
        g.sectorsPerFat = 9;
        Fixture fx(g);
        uint16_t first = 10;
        for (int i = 0; i < c.clusters; ++i) {
            uint16_t cl = static_cast<uint16_t>(first + i);
            bool lastOne = i == c.clusters - 1;
            // Links each cluster to the next one. The last gets the FAT12 end mark 0x0FFF or, in a
            // loop, the first cluster: three clusters give 10 -> 11 -> 12 -> 10.
            testvol::setFat(fx.img, g, cl, lastOne ? (c.loop ? first : 0x0FFF) : static_cast<uint16_t>(cl + 1));
        }
        // Slots per cluster, at 16 records to a sector: 4 sectors give 64, and 128 sectors give
        // 2048.
        int per = g.sectorsPerCluster * 16;
        for (int r = 0; r < c.usedRecords; ++r) {
            char n[24];
            std::snprintf(n, sizeof n, "D%04d      ", r % 10000);
            // Record r goes to cluster first + r / per, slot r % per. With 64 slots per cluster,
            // record 130 lands in cluster 12, slot 2. No case has more records than its chain has
            // slots, so the modulo on the cluster never wraps.
            testvol::putRecord(fx.img, testvol::clusterSlot(g, static_cast<uint16_t>(first + (r / per) % c.clusters), r % per),
                               n, 0x20, 0, 0);
        }
        testvol::Mounted m = testvol::mount(f, fx.img);
        // Taken after mounting, so that only the reads of readDirectory enter the difference.
        long reads = f.drives[m.drive].reads;
        disk::DirectoryImage image;
        int last = 99;
        EXPECT_EQ(disk::readDirectory(m, first, last, image), 1);
        EXPECT_EQ(last, c.lastSlot);
        EXPECT_EQ(f.drives[m.drive].reads - reads, c.reads);
        // Written back unchanged, the volume stays byte-identical, also
        // when the chain loops.
        std::vector<uint8_t> before = f.drives[m.drive].data;
        // Passes the `last` that the read returned. The slots behind it are zero on the disk
        // already, so the zero-filling changes no byte.
        EXPECT_EQ(disk::writeDirectory(m, first, last, image), 1);
        EXPECT_TRUE(f.drives[m.drive].data == before);
    }
}

// A subdirectory chain that ends in a value other than the end mark (free,
// 1, another end value, the bad mark): the directory is its clusters up to
// there. Cluster numbers 0 and 1 would land in the root, the others beyond
// the disk.
TEST(ReadDirectory, ChainsEndingInAnotherValueStopThere) {
    // With one sector per cluster, cluster n lies at sector 33 + n - 2. Following 1 would read
    // sector 32 and following 0 sector 31, both in the root, while 0xFF7 (4087) gives sector 4118
    // on a disk of 2880.
    for (uint16_t end : {0x000, 0x001, 0xFF8, 0xFF7}) {
        SCOPED_TRACE(end);
        plat::FakeScope scope;
        auto& f = scope.fake;
        Fixture fx;
        // A full root makes a wrong step to cluster 0 or 1 visible: its records would raise `last`
        // above 2.
        fx.rootRecords(224);  // the root's last sectors hold records
        testvol::setFat(fx.img, fx.g, 10, end);
        for (int r = 0; r < 3; ++r) {
            char n[24];
            std::snprintf(n, sizeof n, "D%04d      ", r);
            testvol::putRecord(fx.img, testvol::clusterSlot(fx.g, 10, r), n, 0x20, 0, 0);
        }
        testvol::Mounted m = testvol::mount(f, fx.img);
        const long reads = f.drives[m.drive].reads;
        disk::DirectoryImage image;
        int last = 99;
        EXPECT_EQ(disk::readDirectory(m, 10, last, image), 1);
        EXPECT_EQ(last, 2);
        EXPECT_FALSE(image.unreadable);
        EXPECT_EQ(f.drives[m.drive].reads - reads, 1) << "cluster 10 alone";
        // Written back with a record renamed: cluster 10 changes, nothing else.
        const std::vector<uint8_t> before = f.drives[m.drive].data;
        // Slot 1 starts 32 bytes into the cluster, which is where the changed byte is looked for
        // below.
        image.entry[1].name[0] = 'X';
        EXPECT_EQ(disk::writeDirectory(m, 10, last, image), 1);
        const size_t at = testvol::clusterSlot(fx.g, 10, 0);
        const auto& d = f.drives[m.drive].data;
        EXPECT_TRUE(std::equal(d.begin(), d.begin() + static_cast<long>(at), before.begin())) << "the root was written";
        // Together with the comparison above, this leaves only the 512 bytes of cluster 10 free to
        // differ.
        EXPECT_TRUE(std::equal(d.begin() + static_cast<long>(at + 512), d.end(), before.begin() + static_cast<long>(at + 512)));
        EXPECT_EQ(d[at + 32], 'X');
    }
}

// The last slot passed to writeDirectory decides what survives, not the number of records read.
// Here 224 records are read but 20 is passed as the last slot. Slot 20 lies in the second root
// sector (20 / 16 = 1), so two sectors come from the image and the remaining 12 of the 14 are
// filled with zeros.
TEST(WriteDirectory, BlocksBehindTheLastSlotBecomeZero) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    Fixture fx;
    fx.rootRecords(224);
    testvol::Mounted m = testvol::mount(f, fx.img);
    disk::DirectoryImage image;
    int last = 0;
    disk::readDirectory(m, 0, last, image);
    ASSERT_EQ(last, 223);
    long resets = f.diskResets;
    ASSERT_EQ(disk::writeDirectory(m, 0, 20, image), 1);
    // A completed write resets the disk system once. The failing write in
    // StopsAtTheFirstFailedWrite leaves this counter alone.
    EXPECT_EQ(f.diskResets, resets + 1);
    const auto& d = f.drives[m.drive];
    // The default root starts at sector 19 and ends before sector 33.
    size_t root = 19 * 512;
    // Sectors 0 and 1 of the root come whole from the image (slot 21 .. 31
    // included), every later one is zeros.
    EXPECT_EQ(bytesAt(d, root, 1024), std::vector<uint8_t>(fx.img.begin() + static_cast<long>(root), fx.img.begin() + static_cast<long>(root + 1024)));
    EXPECT_EQ(bytesAt(d, root + 1024, 12 * 512), std::vector<uint8_t>(12 * 512, 0));
    EXPECT_EQ(bytesAt(d, 33 * 512, 512), std::vector<uint8_t>(512, 0)) << "nothing written past the root";
}

// A failed sector does not make readDirectory fail: it still returns 1 and reports the damage
// through `unreadable`. writeDirectory must then refuse, because writing the incomplete image
// would replace records that may still be on the disk.
TEST(WriteDirectory, UnreadableImagesAreNeverWrittenBack) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    Fixture fx;
    // Slots 16 to 31 lie in the bad root sector, with records before and after it.
    fx.rootRecords(40);
    testvol::setFat(fx.img, fx.g, 10, 0x0FFF);
    testvol::Mounted m = testvol::mount(f, fx.img);
    // The root starts at sector 19, so its second sector is 20. Cluster 10 starts at 33 + (10 - 2)
    // = 41.
    f.drives[m.drive].badSectors = {20, 33 + 8};  // second root sector, cluster 10
    for (uint16_t dir : {uint16_t{0}, uint16_t{10}}) {
        SCOPED_TRACE(dir);
        disk::DirectoryImage image;
        int last = 0;
        EXPECT_EQ(disk::readDirectory(m, dir, last, image), 1);
        EXPECT_TRUE(image.unreadable);
        EXPECT_EQ(disk::writeDirectory(m, dir, last, image), -1);
    }
    // A new record needs the root read and written back, so the bad root sector makes this fail as
    // well.
    EXPECT_EQ(disk::addRootEntry(m, "NEW.TXT", 0x20, 0, 0, 0, 0).code, -1);
    EXPECT_TRUE(f.drives[m.drive].data == fx.img);
    // Cluster 1 is no directory: its sector would be the root's last one.
    disk::DirectoryImage image;
    int last = 0;
    disk::readDirectory(m, 1, last, image);
    EXPECT_EQ(last, -1);
    // A fresh image is passed instead of the one just read, so the refusal does not depend on a
    // flag that read may have set.
    EXPECT_EQ(disk::writeDirectory(m, 1, -1, disk::DirectoryImage{}), -1);
    EXPECT_TRUE(f.drives[m.drive].data == fx.img);
}

TEST(WriteDirectory, StopsAtTheFirstFailedWrite) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    Fixture fx;
    fx.rootRecords(30);
    testvol::Mounted m = testvol::mount(f, fx.img);
    disk::DirectoryImage image;
    int last = 0;
    disk::readDirectory(m, 0, last, image);
    // Set only after the read, so the image is complete and the failure comes from writing.
    f.drives[m.drive].readOnly = true;
    long resets = f.diskResets;
    EXPECT_EQ(disk::writeDirectory(m, 0, last, image), -1);
    // The reset belongs to a completed write, so the count stays the same after a failure.
    EXPECT_EQ(f.diskResets, resets);
}

// zeroChain reports nothing that is checked here, so the test looks at the disk. A chain may run
// backwards without being a loop (9 -> 7), so a link to a lower cluster must not end it. The
// zigzag case goes up and down (2 -> 10 -> 3 -> 11) before it returns to 2, and all four clusters
// must be zeroed.
TEST(ZeroChain, ZeroesEveryClusterAndEndsOnLoops) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint16_t>> links;
        uint16_t first;
        // `zeroed` lists the clusters that must become zero, `kept` neighbours outside the chain
        // that must keep their filling.
        std::vector<uint16_t> zeroed, kept;
    };
    const Case cases[] = {
        {"plain chain", {{5, 9}, {9, 7}, {7, 0xFFF}}, 5, {5, 9, 7}, {6, 8}},
        {"loop", {{4, 6}, {6, 4}}, 4, {4, 6}, {5}},
        {"zigzag loop", {{2, 10}, {10, 3}, {3, 11}, {11, 2}}, 2, {2, 3, 10, 11}, {4}},
        {"cluster 1 is refused", {}, 1, {}, {2}},
        {"cluster 0 is refused", {}, 0, {}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::FakeScope scope;
        auto& f = scope.fake;
        Fixture fx;
        // Cluster numbers 0 and 1 would lead into the last root sectors. With records there, zeros
        // written to them show in the comparison of the system area.
        fx.rootRecords(224);
        // Fills the whole data area, from sector 33 on, with a value other than zero, so that
        // cleared and untouched clusters can be told apart.
        std::fill(fx.img.begin() + 33 * 512, fx.img.end(), 0x77);
        // Changes only the FAT, which lies before sector 33, so the filling above stays whole.
        for (auto [cl, v] : c.links) testvol::setFat(fx.img, fx.g, cl, v);
        testvol::Mounted m = testvol::mount(f, fx.img);
        disk::zeroChain(m, c.first);
        const auto& d = f.drives[m.drive];
        for (uint16_t cl : c.zeroed) EXPECT_EQ(bytesAt(d, fx.g.clusterOffset(cl), 512), std::vector<uint8_t>(512, 0)) << cl;
        for (uint16_t cl : c.kept) EXPECT_EQ(d.data[fx.g.clusterOffset(cl)], 0x77) << cl;
        EXPECT_TRUE(std::equal(d.data.begin(), d.data.begin() + 33 * 512, fx.img.begin())) << "system area unchanged";
    }
}

// ---- Owner search --------------------------------------------------------

struct Dir {
    uint16_t cluster;  // 0 = root
    std::vector<std::tuple<std::string, uint8_t, uint16_t>> records;  // name11, attributes, first cluster
};

// findOwner returns 1 and a text when a live record names the sought cluster, else 0. It has to
// enter subdirectories to find deeper files, yet must come to an end when they point at the root,
// at themselves or at an ancestor. Clusters from 60 upwards that no record names force a search of
// the whole tree.
TEST(FindOwner, TreesOfEveryShape) {
    const std::string io = "IO      SYS", dos = "DOS        ";
    struct Case {
        const char* name;
        std::vector<Dir> dirs;
        // The first cluster to look for. The text is compared only when `result` is 1.
        uint16_t sought;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"file in the root", {{0, {{io, 0x27, 40}}}}, 40, 1, "IO      .SYS (file) "},
        {"directory in the root", {{0, {{dos, 0x10, 41}}}, {41, {}}}, 41, 1, "DOS          <dir>  "},
        {"file two levels down",
         {{0, {{dos, 0x10, 41}}}, {41, {{"SUB        ", 0x10, 42}}}, {42, {{"DEEP    TXT", 0x20, 50}}}},
         50, 1, "DEEP    .TXT (file) "},
        {"only a deleted record names it", {{0, {{"\xE5OST    TXT", 0x20, 40}}}}, 40, 0, ""},
        {"deleted directory is not entered",
         {{0, {{"\xE5" "OS        ", 0x10, 41}}}, {41, {{"INNER   TXT", 0x20, 50}}}}, 50, 0, ""},
        {"not found", {{0, {{io, 0x20, 40}}}}, 60, 0, ""},
        {"subdirectory pointing at the root", {{0, {{dos, 0x10, 41}}}, {41, {{"BACK       ", 0x10, 0}}}}, 60, 0, ""},
        {"subdirectory pointing at itself", {{0, {{dos, 0x10, 41}}}, {41, {{"SELF       ", 0x10, 41}}}}, 60, 0, ""},
        {"subdirectory pointing at an ancestor",
         {{0, {{dos, 0x10, 41}}}, {41, {{"SUB        ", 0x10, 42}}}, {42, {{"UP         ", 0x10, 41}}}}, 60, 0, ""},
        {"two subdirectories sharing a cluster",
         {{0, {{"A          ", 0x10, 41}, {"B          ", 0x10, 41}}}, {41, {{"X       BIN", 0x20, 70}}}}, 70, 1,
         "X       .BIN (file) "},
        {"dot records are not followed",
         {{0, {{dos, 0x10, 41}}}, {41, {{".          ", 0x10, 41}, {"..         ", 0x10, 0}, {"F       TXT", 0x20, 77}}}},
         77, 1, "F       .TXT (file) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::FakeScope scope;
        Fixture fx;
        for (const Dir& d : c.dirs) {
            // Gives each subdirectory a chain of one cluster. The root has no chain in the FAT.
            if (d.cluster) testvol::setFat(fx.img, fx.g, d.cluster, 0x0FFF);
            int slot = 0;
            for (auto& [n, a, fc] : d.records) {
                size_t at = d.cluster ? testvol::clusterSlot(fx.g, d.cluster, slot) : testvol::rootSlot(fx.g, slot);
                testvol::putRecord(fx.img, at, n, a, fc, 0);
                ++slot;
            }
        }
        testvol::Mounted m = testvol::mount(scope.fake, fx.img);
        char text[64];
        // Filler behind an empty string: without a terminator of its own the result would run on
        // into the '#' characters and miss the length of 20.
        std::memset(text, '#', sizeof text);
        text[0] = 0;
        EXPECT_EQ(disk::findOwner(m, c.sought, text).code, c.result);
        if (c.result == 1) {
            EXPECT_STREQ(text, c.text);
            // 8 characters of name, 4 for the dot and extension (blank for DOS, which has none), a
            // space, and 7 for "(file) " or "<dir>  ".
            EXPECT_EQ(std::strlen(text), 20u);
        }
    }
}

// The root lists all the subdirectories before the first of them is entered, so many wait at once.
// None may be dropped for lack of room: the file sought can be in the last one.
TEST(FindOwner, MoreDirectoriesWaitingThanTheQueueHolds) {
    // 300 subdirectories in the root, each holding one file; the file
    // sought is in the last of them.
    struct Case {
        int directories;
        int target;
    };
    for (Case c : {Case{300, 299}, Case{300, 150}, Case{201, 200}}) {
        SCOPED_TRACE(c.directories);
        plat::FakeScope scope;
        Geometry g;
        // The default of 224 root entries could not hold 300 directory records.
        g.rootEntries = 512;
        g.totalSectors = 2880;
        Fixture fx(g);
        for (int i = 0; i < c.directories; ++i) {
            // Directories use clusters from 100 and their files name clusters from 1000, so at 300
            // of each (100 to 399, 1000 to 1299) a number belongs to one record only.
            uint16_t cl = static_cast<uint16_t>(100 + i);
            char n[24];
            std::snprintf(n, sizeof n, "D%04d      ", i);
            testvol::putRecord(fx.img, testvol::rootSlot(g, i), n, 0x10, cl, 0);
            testvol::setFat(fx.img, g, cl, 0x0FFF);
            std::snprintf(n, sizeof n, "F%04d   DAT", i);
            testvol::putRecord(fx.img, testvol::clusterSlot(g, cl, 0), n, 0x20, static_cast<uint16_t>(1000 + i), 0);
        }
        testvol::Mounted m = testvol::mount(scope.fake, fx.img);
        char text[64] = {};
        ASSERT_EQ(disk::findOwner(m, static_cast<uint16_t>(1000 + c.target), text).code, 1);
        char want[32];
        std::snprintf(want, sizeof want, "F%04d   .DAT (file) ", c.target);
        EXPECT_STREQ(text, want);
        // No record names cluster 2000, so the search has to work through all the directories and
        // still end with 0.
        EXPECT_EQ(disk::findOwner(m, 2000, text).code, 0);
    }
}

// ---- New root records ----------------------------------------------------

TEST(AddRootEntry, NamesSlotsAndFullRoots) {
    struct Case {
        const char* name;
        int used;         // records in use before
        // This slot's record is marked as deleted after the root is filled. It lies within the
        // used ones, so it leaves a gap and not the end of the directory.
        int deletedSlot;  // -1 none
        const char* text;
        int result;
        // The slot the record must go into: the deleted one if there is one, else the first behind
        // the used ones.
        int slot;
        const char* stored;
    };
    const Case cases[] = {
        {"8.3 name", 3, -1, "README.TXT", 1, 3, "README  TXT"},
        {"long name is cut, no extension", 3, -1, "LONGFILENAME", 1, 3, "LONGFILE   "},
        {"characters are kept as given", 0, -1, "ab.c", 1, 0, "ab      c  "},
        {"long extension is cut", 1, -1, "A.LONG", 1, 1, "A       LON"},
        {"a deleted slot is reused", 5, 2, "NEW.BIN", 1, 2, "NEW     BIN"},
        {"root full", 224, -1, "X.Y", -1, -1, ""},
        {"root full but a deleted slot", 224, 100, "X.Y", 1, 100, "X       Y  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::FakeScope scope;
        auto& f = scope.fake;
        Fixture fx;
        fx.rootRecords(c.used);
        // 0xE5 as the first byte of the name marks a deleted record; the rest of the record stays.
        if (c.deletedSlot >= 0) fx.img[testvol::rootSlot(fx.g, c.deletedSlot)] = 0xE5;
        testvol::Mounted m = testvol::mount(f, fx.img);
        // The date is 2000-01-01 (20 << 9 | 1 << 5 | 1) and the time 12:00:00 (12 << 11).
        // Attributes, date, time, cluster and size all differ, so swapped arguments would show
        // below.
        EXPECT_EQ(disk::addRootEntry(m, c.text, 0x21, 0x2821, 0x6000, 123, 4567).code, c.result);
        if (c.result != 1) {
            // A full root is refused before anything is written.
            EXPECT_TRUE(f.drives[m.drive].data == fx.img);
            continue;
        }
        disk::DirectoryImage image;
        int last = 0;
        disk::readDirectory(m, 0, last, image);
        // Reusing slot 2 of five leaves the last slot at 4, while appending to three records moves
        // it from 2 to 3.
        EXPECT_EQ(last, std::max(c.used - 1, c.slot));
        const disk::DirEntry& e = image.entry[c.slot];
        EXPECT_EQ(name11(e), c.stored);
        EXPECT_EQ(e.attributes, 0x21);
        EXPECT_EQ(e.reserved, 0);
        EXPECT_EQ(e.createFine, 0);
        // One date and one time are passed in and serve for creation and last change; the access
        // field holds a date only.
        EXPECT_EQ(e.createTime, 0x6000);
        EXPECT_EQ(e.time, 0x6000);
        EXPECT_EQ(e.createDate, 0x2821);
        EXPECT_EQ(e.accessDate, 0x2821);
        EXPECT_EQ(e.date, 0x2821);
        EXPECT_EQ(e.clusterHigh, 0);
        EXPECT_EQ(e.firstCluster, 123);
        EXPECT_EQ(e.size, 4567u);
    }
}

// ---- The fixture images -------------------------------------------------

using fixtures::TempFile;

// All directories of an image are read and written back on the same volume before the single
// comparison at the end, so a write that strays into another directory is caught too.
TEST(DirectoryFixtures, EveryDirectoryReadsAndWritesBackUnchanged) {
    REQUIRE_MANIFEST(images);
    for (const manifest::Image& im : images) {
        SCOPED_TRACE(im.file);
        plat::FakeScope scope;
        auto& f = scope.fake;
        std::vector<uint8_t> vol = manifest::volumeBytes(im);
        testvol::Mounted m = testvol::mount(f, vol);
        // The manifest gives the slot behind the last record, hence the - 1. An empty directory
        // with end slot 0 expects -1, which the start value -5 below cannot be mistaken for.
        std::vector<std::pair<uint16_t, int>> dirs = {{0, static_cast<int>(im.rootEndSlot) - 1}};
        for (const manifest::Item& it : im.items)
            if (it.directory) dirs.push_back({it.firstCluster, it.endSlot - 1});
        for (auto [cluster, lastSlot] : dirs) {
            SCOPED_TRACE(cluster);
            disk::DirectoryImage image;
            int last = -5;
            ASSERT_EQ(disk::readDirectory(m, cluster, last, image), 1);
            EXPECT_FALSE(image.unreadable);
            EXPECT_EQ(last, lastSlot);
            ASSERT_EQ(disk::writeDirectory(m, cluster, last, image), 1);
        }
        EXPECT_TRUE(f.drives[m.drive].data == vol);
    }
}

// Goes from a chain's last cluster back to its head with chainHead, and from the first cluster to
// the record with findOwner.
TEST(DirectoryFixtures, OwnersOfEveryFileAndDirectory) {
    REQUIRE_MANIFEST(images);
    for (const manifest::Image& im : images) {
        if (im.file != "floppy144.img" && im.file != "fat16-32m.img" && im.file != "corrupt-loop.img") continue;
        SCOPED_TRACE(im.file);
        plat::FakeScope scope;
        testvol::Mounted m = testvol::mount(scope.fake, manifest::volumeBytes(im));
        for (const manifest::Item& it : im.items) {
            // An item without runs occupies no clusters, so there is no number to search for.
            if (it.runs.empty()) continue;
            SCOPED_TRACE(it.path);
            uint16_t last = it.chain().back();
            uint16_t head = disk::chainHead(m.fat, last);
            // In the looping image the head need not be the recorded first cluster. There
            // chainHead only has to return.
            if (im.file != "corrupt-loop.img") {
                EXPECT_EQ(head, it.firstCluster);
            }
            char text[64] = {};
            ASSERT_EQ(disk::findOwner(m, it.firstCluster, text).code, 1);
            EXPECT_EQ(std::strlen(text), 20u);
            // Offset 13 skips the name, the extension and the space behind them.
            EXPECT_EQ(std::string(text + 13), it.directory ? "<dir>  " : "(file) ");
        }
        char text[64] = {};
        EXPECT_EQ(disk::findOwner(m, m.dp.highestCluster, text).code, 0);
    }
}

// Lets two independent programs judge the result: fsck.fat the consistency of FAT and directory,
// mdir the fields of the new record. Where the tools are missing the test is skipped, but in CI it
// fails, so that it cannot drop out unnoticed.
TEST(DirectoryFixtures, NewRootFileAgreesWithFsckAndMdir) {
    REQUIRE_IMAGE(path, "floppy144.img");
    if (fixtures::run("command -v fsck.fat >/dev/null && command -v mdir >/dev/null") != 0) {
        if (fixtures::inCi()) FAIL() << "fsck.fat or mdir missing in CI";
        GTEST_SKIP() << "fsck.fat or mdir missing";
    }
    plat::FakeScope scope;
    auto& f = scope.fake;
    testvol::Mounted m = testvol::mount(f, testvol::loadFile(path));
    uint16_t first = disk::nextFreeCluster(m.fat, 1);
    // 1300 bytes are rounded up to whole clusters: three if a cluster has 512 bytes. The size in
    // the record must match this chain, or fsck.fat would report a difference.
    ASSERT_EQ(disk::allocateChain(m.fat, first, 1300, m.dp), 1);
    // Puts the changed table on the disk. Without it the record would point at clusters that the
    // FAT there still shows as free.
    ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
    // 2010-05-06 07:08:10
    uint16_t date = (30 << 9) | (5 << 5) | 6, time = (7 << 11) | (8 << 5) | 5;
    // Years count from 1980 (30 is 2010) and seconds in steps of two (5 is 10).
    ASSERT_EQ(disk::addRootEntry(m, "NEWFILE.DAT", 0x20, date, time, first, 1300).code, 1);
    TempFile t("newfile.img");
    // The drive exists only in memory, so its contents go into a temporary file that the tools can
    // open.
    ASSERT_TRUE(testvol::saveFile(t.path, f.drives[m.drive].data));
    std::string out;
    // With -n fsck.fat only checks and changes nothing; exit code 0 means that it found no errors.
    EXPECT_EQ(fixtures::run("fsck.fat -n '" + t.path + "' 2>&1", &out), 0) << out;
    out.clear();
    EXPECT_EQ(fixtures::run("MTOOLS_SKIP_CHECK=1 mdir -i '" + t.path + "' ::/NEWFILE.DAT 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("NEWFILE  DAT      1300 2010-05-06   7:08"), std::string::npos) << out;
    // The record went into the deleted slot 17 of DELETED.TXT.
    disk::DirectoryImage image;
    int last = 0;
    disk::readDirectory(m, 0, last, image);
    EXPECT_EQ(name11(image.entry[17]), "NEWFILE DAT");
}

}  // namespace
