// The directory editor on a 1.44 MB floppy built in memory (512-byte
// sectors, one sector per cluster): opening it on a subdirectory of 1024
// records (64 clusters; read, listing and INFO panel drawn), redrawing that
// list with its INFO panel, and entering a subdirectory of 16 clusters
// (256 records) from its parent. Then the largest directory there is: a
// FAT16 subdirectory of 65,536 records (1024 clusters of 2 KiB), opened and
// redrawn (goal: under 20 ms each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "../tests/support/testvolume.h"
#include "directory/dir_internal.h"
#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "platform/fake.h"
#include "screen/screen.h"

namespace {

// The two cluster runs are disjoint, and the first clusters given to file records start at 402,
// past both. No chain is set for those file clusters.
constexpr uint16_t kBigFirst = 100;   // 1024 records: clusters 100-163
constexpr uint16_t kSubFirst = 300;   // 256 records: clusters 300-315

// Members are constructed in declaration order, so the fake platform in scope exists before the
// constructor body touches the screen or adds the drive, and it is destroyed last.
struct Volume {
    plat::FakeScope scope;
    disk::DriveSession session;
    std::unique_ptr<disk::DirectoryImage> image = std::make_unique<disk::DirectoryImage>();
    directory::DirectoryEditorState e;

    Volume() {
        screen::startScreen();
        testvol::Geometry g;
        std::vector<uint8_t> img = testvol::makeVolume(g);
        // Links consecutive clusters and ends the run with the FAT12 end mark 0xFFF. For
        // chain(100, 64), 100 points to 101, 162 to 163, and 163 holds 0xFFF.
        auto chain = [&](uint16_t first, int clusters) {
            for (int i = 0; i < clusters; ++i)
                testvol::setFat(img, g, static_cast<uint32_t>(first + i), i + 1 == clusters ? 0xFFF : first + i + 1);
        };
        // A 512-byte cluster holds 16 records of 32 bytes, so record i lands in cluster first + i
        // / 16 at index i % 16. Record 1023 of BIG goes to cluster 163, index 15. A parent of 0 in
        // the ".." record means the root directory.
        auto fill = [&](uint16_t first, int records, uint16_t parent) {
            for (int i = 0; i < records; ++i) {
                char n[12];
                // The name is exactly 11 characters without a dot, plus the terminator. That fits
                // n as long as i has at most four digits.
                std::snprintf(n, sizeof n, "F%04d   TXT", i);
                const size_t at = testvol::clusterSlot(g, static_cast<uint16_t>(first + i / 16), i % 16);
                if (i == 0) testvol::putRecord(img, at, ".          ", 0x10, first);
                else if (i == 1) testvol::putRecord(img, at, "..         ", 0x10, parent);
                else testvol::putRecord(img, at, n, 0x20, static_cast<uint16_t>(400 + i), 1000u * i);
            }
        };
        chain(kBigFirst, 64);
        chain(kSubFirst, 16);
        testvol::putRecord(img, testvol::rootSlot(g, 0), "BIG        ", 0x10, kBigFirst);
        // Has to run before SUB is put, since it writes an ordinary file record at that same slot
        // 15.
        fill(kBigFirst, 1024, 0);
        // SUB is the last record of BIG's first cluster.
        testvol::putRecord(img, testvol::clusterSlot(g, kBigFirst, 15), "SUB        ", 0x10, kSubFirst);
        fill(kSubFirst, 256, kBigFirst);
        // The image is moved into the drive, so every FAT link and record must be in place by now.
        session.drive = scope.fake.addDrive(std::move(img));
        // The parameters come first because the FAT calls below take them.
        disk::getDriveParams(session.drive, session.dp);
        disk::allocateFat(session.dp, session.fat);
        disk::readFat(session.drive, session.dp, session.fat);
        disk::sizeWorkAreas(session);
    }

    disk::DirectoryPosition big() const {
        disk::DirectoryPosition p;
        std::snprintf(p.path, sizeof p.path, "\\BIG\\*.*");
        p.cluster = kBigFirst;
        return p;
    }
};

// Built on the first call, before the caller's timed loop, and then shared. The editor state
// carries over between benchmarks, so each one opens BIG again itself.
Volume& volume() {
    static Volume v;
    return v;
}

void BM_OpenDirectoryOf1024Records(benchmark::State& state) {
    Volume& v = volume();
    const disk::DirectoryPosition p = v.big();
    for (auto _ : state) directory::openEditor(v.e, v.session, p, *v.image);
    // lastSlot is an index, so 1024 records give 1023.
    if (v.e.lastSlot != 1023) state.SkipWithError("the directory did not read as 1024 records");
}
BENCHMARK(BM_OpenDirectoryOf1024Records)->Unit(benchmark::kMicrosecond);

void BM_RedrawDirectoryOf1024Records(benchmark::State& state) {
    Volume& v = volume();
    // Opened once outside the loop, so the time covers just the two draws.
    directory::openEditor(v.e, v.session, v.big(), *v.image);
    for (auto _ : state) {
        directory::drawEntryList(v.e);
        directory::drawInfoPanel(v.e);
    }
}
BENCHMARK(BM_RedrawDirectoryOf1024Records)->Unit(benchmark::kMicrosecond);

void BM_EnterSubdirectoryOf16Clusters(benchmark::State& state) {
    Volume& v = volume();
    const disk::DirectoryPosition p = v.big();
    directory::openEditor(v.e, v.session, p, *v.image);
    for (auto _ : state) {
        state.PauseTiming();
        // Entering SUB leaves the editor there, so each pass goes back to BIG with the clock
        // stopped. Cluster and path are set together before the load.
        v.e.dirCluster = kBigFirst;
        std::snprintf(v.e.currentPath, sizeof v.e.currentPath, "\\BIG\\*.*");
        directory::loadDirectory(v.e);
        // Slot 15 is where the constructor put SUB.
        v.e.cursorSlot = 15;
        state.ResumeTiming();
        directory::enterDirectory(v.e);
    }
    if (v.e.dirCluster != kSubFirst || v.e.lastSlot != 255) state.SkipWithError("SUB was not entered");
}
BENCHMARK(BM_EnterSubdirectoryOf16Clusters)->Unit(benchmark::kMicrosecond);

// A 32 MiB FAT16 volume (2 KiB clusters) whose subdirectory at cluster 2
// holds 65,536 records: ".", "..", 65,534 files.
struct HugeVolume {
    static constexpr uint16_t kFirst = 2;
    static constexpr int kRecords = 65536;
    plat::FakeScope scope;
    disk::DriveSession session;
    std::unique_ptr<disk::DirectoryImage> image = std::make_unique<disk::DirectoryImage>();
    directory::DirectoryEditorState e;

    HugeVolume() {
        screen::startScreen();
        // The volume has 65,536 / 4 = 16,384 clusters at most before the system areas are taken
        // off, which is above the FAT12 range. A FAT of 64 sectors holds 64 * 512 / 2 = 16,384
        // entries, enough for them.
        testvol::Geometry g;
        g.sectorsPerCluster = 4;
        g.rootEntries = 512;
        g.totalSectors = 65536;
        g.sectorsPerFat = 64;
        g.media = 0xF8;
        std::vector<uint8_t> img = testvol::makeVolume(g);
        // With 512-byte sectors this is 4 * 512 / 32 = 64 records per cluster, and 65,536 / 64 =
        // 1024 clusters, numbers 2 to 1025. Record 65,535 ends up in cluster 1025 at index 63.
        const int per = g.sectorsPerCluster * g.bytesPerSector / 32;
        const int clusters = kRecords / per;
        for (int i = 0; i < clusters; ++i)
            testvol::setFat(img, g, static_cast<uint32_t>(kFirst + i), i + 1 == clusters ? 0xFFFF : kFirst + i + 1);
        testvol::putRecord(img, testvol::rootSlot(g, 0), "HUGE       ", 0x10, kFirst);
        for (int i = 0; i < kRecords; ++i) {
            char n[12];
            std::snprintf(n, sizeof n, "E%05d  TXT", i);
            const size_t at = testvol::clusterSlot(g, static_cast<uint16_t>(kFirst + i / per), i % per);
            if (i == 0) testvol::putRecord(img, at, ".          ", 0x10, kFirst);
            else if (i == 1) testvol::putRecord(img, at, "..         ", 0x10, 0);
            else testvol::putRecord(img, at, n, 0x20, 0, 0);
        }
        session.drive = scope.fake.addDrive(std::move(img));
        disk::getDriveParams(session.drive, session.dp);
        disk::allocateFat(session.dp, session.fat);
        disk::readFat(session.drive, session.dp, session.fat);
        disk::sizeWorkAreas(session);
    }

    disk::DirectoryPosition huge() const {
        disk::DirectoryPosition p;
        std::snprintf(p.path, sizeof p.path, "\\HUGE\\*.*");
        p.cluster = kFirst;
        return p;
    }
};

// Kept apart from volume(), so the large image is built just when one of its benchmarks runs.
HugeVolume& hugeVolume() {
    static HugeVolume v;
    return v;
}

void BM_OpenDirectoryOf65536Records(benchmark::State& state) {
    HugeVolume& v = hugeVolume();
    const disk::DirectoryPosition p = v.huge();
    for (auto _ : state) directory::openEditor(v.e, v.session, p, *v.image);
    if (v.e.lastSlot != HugeVolume::kRecords - 1) state.SkipWithError("the directory did not read as 65,536 records");
}
BENCHMARK(BM_OpenDirectoryOf65536Records)->Unit(benchmark::kMillisecond);

void BM_RedrawDirectoryOf65536Records(benchmark::State& state) {
    HugeVolume& v = hugeVolume();
    // Has to come before the cursor is placed, as lastSlot and usable are read from the opened
    // editor.
    directory::openEditor(v.e, v.session, v.huge(), *v.image);
    // The last page, where the cursor stands after paging to the end.
    v.e.topSlot = v.e.lastSlot - (v.e.usable - 8);
    v.e.cursorSlot = v.e.lastSlot;
    for (auto _ : state) {
        directory::drawEntryList(v.e);
        directory::drawInfoPanel(v.e);
    }
}
BENCHMARK(BM_RedrawDirectoryOf65536Records)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
