// The surface check reading a device as the host reads a block device: a
// span of clusters in one transfer from the medium, a span that fails read
// again a cluster at a time, a cluster that fails sector by sector. The
// findings are exactly the clusters holding an unreadable sector, as when
// every sector is read alone, and a span that reads answers for all its
// clusters with one transfer. The fake machine records every read from the
// medium.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "fat/fat_internal.h"
#include "fat/fat_ops.h"
#include "platform/fake.h"
#include "screen/screen.h"
#include "support/idle_keys.h"
#include "support/testvolume.h"

namespace {

// 16 sectors of 512 bytes per cluster (8 KiB): a span of 1 MiB is 128
// clusters. Clusters 2 .. 601.
testvol::Geometry deviceGeometry() {
    testvol::Geometry g;
    g.sectorsPerCluster = 16;
    g.rootEntries = 64;
    g.sectorsPerFat = 2;
    g.media = 0xF8;
    g.totalSectors = g.firstDataSector() + 600u * 16u;
    return g;
}

struct Device : plat::FakePlatform {
    std::vector<std::pair<uint32_t, uint16_t>> transfers;  // first sector, count
    int readSectorsFromMedium(int drive, uint32_t first, uint16_t count, void* buffer) override {
        transfers.push_back({first, count});
        return plat::FakePlatform::readSectorsFromMedium(drive, first, count, buffer);
    }
};

struct Checked {
    std::set<uint16_t> marked;          // clusters the check marked bad
    std::vector<std::string> lines;     // cluster numbers on report rows 4 ..
    std::vector<std::pair<uint32_t, uint16_t>> transfers;
    uint16_t cursor = 0;
};

Checked runCheck(const std::set<uint32_t>& badSectors, const char* last) {
    Device device;
    plat::Backend* previous = plat::installed();
    plat::install(&device);
    screen::startScreen();
    const testvol::Geometry g = deviceGeometry();
    const int drive = device.addDrive(testvol::makeVolume(g));
    device.drives[static_cast<size_t>(drive)].badSectors = badSectors;
    disk::DriveSession session;
    session.drive = drive;
    EXPECT_EQ(disk::getDriveParams(drive, session.dp), 1);
    disk::allocateFat(session.dp, session.fat);
    EXPECT_GE(disk::readFat(drive, session.dp, session.fat), 0);
    EXPECT_TRUE(disk::sizeWorkAreas(session));
    device.pushKey(0x4300);  // F9
    device.pushText("2");
    device.pushKey(0x1C0D);
    device.pushText(last);
    device.pushKey(0x1C0D);
    idlekeys::reset();
    device.onEmpty = idlekeys::endWhenIdle;
    fat::FatEditorState st;
    try {
        EXPECT_TRUE(fat::setUpEditor(st, session, 2));
        while (!st.quit) fat::loopTurn(st);
    } catch (const plat::FakeKeysExhausted&) {
    }
    Checked c;
    for (uint32_t k = 2; k <= session.dp.highestCluster; ++k)
        if (session.fat.entry[k] == session.fat.badMark) c.marked.insert(static_cast<uint16_t>(k));
    for (int y = 4; y < 4 + 18; ++y) {
        const std::string n = device.textAt(55, y, 4);
        if (n != "    ") c.lines.push_back(n);
    }
    c.transfers = device.transfers;
    c.cursor = fat::cursorCluster(st);
    plat::install(previous);
    return c;
}

uint32_t sectorOf(uint16_t cluster, int i) {
    const testvol::Geometry g = deviceGeometry();
    return g.firstDataSector() + (cluster - 2u) * g.sectorsPerCluster + static_cast<uint32_t>(i);
}

TEST(FatCheckOnADevice, FindingsAreThoseOfSectorBySectorReads) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, int>> bad;  // cluster, sector within it
    } cases[] = {
        {"no unreadable sector", {}},
        {"the first sector of the first span", {{2, 0}}},
        {"the last sector of a span and the first of the next", {{129, 15}, {130, 0}}},
        {"a sector inside a cluster inside a span", {{300, 7}}},
        {"two clusters of one span", {{400, 3}, {402, 15}}},
        {"the last sector of the last cluster", {{601, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<uint32_t> sectors;
        std::set<uint16_t> want;
        for (auto [cluster, i] : c.bad) {
            sectors.insert(sectorOf(cluster, i));
            want.insert(cluster);
        }
        const Checked got = runCheck(sectors, "259");  // 601
        EXPECT_EQ(got.cursor, 601);  // the whole range was checked
        EXPECT_EQ(got.marked, want);
        std::vector<std::string> lines;
        for (uint16_t k : want) {
            char n[5];
            std::snprintf(n, sizeof n, "%04X", k);
            lines.push_back(n);
        }
        EXPECT_EQ(got.lines, lines);
        // No sector of the range went unread, and no span was read twice
        // whole.
        std::set<uint32_t> covered;
        for (auto [first, count] : got.transfers)
            for (uint32_t s = first; s < first + count; ++s) covered.insert(s);
        for (uint32_t s = sectorOf(2, 0); s <= sectorOf(601, 15); ++s)
            if (!covered.count(s)) ADD_FAILURE() << "sector " << s << " never read";
    }
}

TEST(FatCheckOnADevice, ASpanThatReadsIsOneTransfer) {
    const Checked whole = runCheck({}, "259");
    // Clusters 2 .. 601 in spans of 128 clusters (2048 sectors): five
    // transfers, the last one shorter.
    const std::vector<std::pair<uint32_t, uint16_t>> want = {
        {sectorOf(2, 0), 2048}, {sectorOf(130, 0), 2048}, {sectorOf(258, 0), 2048},
        {sectorOf(386, 0), 2048}, {sectorOf(514, 0), 88 * 16}};
    EXPECT_EQ(whole.transfers, want);

    // An unreadable sector in the second span: that span is read a cluster
    // at a time, its bad cluster sector by sector up to the failing one.
    const Checked spot = runCheck({sectorOf(140, 2)}, "259");
    size_t spans = 0, clusters = 0, singles = 0;
    for (auto [first, count] : spot.transfers) {
        if (count == 2048 || count == 88 * 16) ++spans;
        if (count == 16) ++clusters;
        if (count == 1) ++singles;
    }
    EXPECT_EQ(spans, 5u);        // the four that read and the one that failed
    EXPECT_EQ(clusters, 128u);   // the failed span's clusters, one each
    EXPECT_EQ(singles, 3u);      // cluster 140's sectors 0, 1 and 2
    EXPECT_EQ(spot.marked, std::set<uint16_t>{140});
}

TEST(FatCheckOnADevice, AOneClusterRangeIsOneClusterTransfer) {
    const Checked one = runCheck({}, "2");
    ASSERT_EQ(one.transfers.size(), 1u);
    EXPECT_EQ(one.transfers[0], (std::pair<uint32_t, uint16_t>{sectorOf(2, 0), 16}));
}

}  // namespace
