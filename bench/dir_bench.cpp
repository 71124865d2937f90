// The directory editor on a 1.44 MB floppy built in memory (512-byte
// sectors, one sector per cluster): opening it on a subdirectory of 1024
// records (64 clusters; read, listing and INFO panel drawn), redrawing that
// list with its INFO panel, and entering a subdirectory of 16 clusters
// (256 records) from its parent.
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

constexpr uint16_t kBigFirst = 100;   // 1024 records: clusters 100-163
constexpr uint16_t kSubFirst = 300;   // 256 records: clusters 300-315

// A fake machine with one floppy, plus the session and editor working on it. scope is the first
// member because members are destroyed in reverse order, so the fake machine outlives the rest.
struct Volume {
    plat::FakeScope scope;
    disk::DriveSession session;
    std::unique_ptr<disk::DirectoryImage> image = std::make_unique<disk::DirectoryImage>();
    directory::DirEditor e;

    Volume() {
        screen::startScreen();
        testvol::Geometry g;
        std::vector<uint8_t> img = testvol::makeVolume(g);
        // Links consecutive clusters and closes with FAT12's end mark: chain(100, 64) makes entry
        // 100 hold 101, entry 162 hold 163, and entry 163 hold 0xFFF.
        auto chain = [&](uint16_t first, int clusters) {
            for (int i = 0; i < clusters; ++i)
                testvol::setFat(img, g, static_cast<uint32_t>(first + i), i + 1 == clusters ? 0xFFF : first + i + 1);
        };
        // Writes 16 records of 32 bytes to a cluster and relies on the clusters being consecutive,
        // as chain links them: record 17 of BIG lands in cluster 101, slot 1. Records 0 and 1 are
        // the dot entries; parent 0 stands for the root.
        auto fill = [&](uint16_t first, int records, uint16_t parent) {
            for (int i = 0; i < records; ++i) {
                char n[12];
                // 11 name characters and the terminator fill n exactly.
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
        // Has to run before SUB is put: SUB replaces F0015 in slot 15, so the count stays at 1024.
        fill(kBigFirst, 1024, 0);
        // SUB is the last record of BIG's first cluster.
        testvol::putRecord(img, testvol::clusterSlot(g, kBigFirst, 15), "SUB        ", 0x10, kSubFirst);
        fill(kSubFirst, 256, kBigFirst);
        // The image is moved away here, so its links and records must be complete by now. The
        // drive parameters come next because the FAT is sized and read from them.
        session.drive = scope.fake.addDrive(std::move(img));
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

// Built on the first call, outside the timed loops, and shared; each benchmark therefore opens BIG
// itself, wherever the last one left the editor.
Volume& volume() {
    static Volume v;
    return v;
}

void BM_OpenDirectoryOf1024Records(benchmark::State& state) {
    Volume& v = volume();
    const disk::DirectoryPosition p = v.big();
    for (auto _ : state) directory::openEditor(v.e, v.session, p, *v.image);
    if (v.e.lastSlot != 1023) state.SkipWithError("the directory did not read as 1024 records");
}
BENCHMARK(BM_OpenDirectoryOf1024Records)->Unit(benchmark::kMicrosecond);

void BM_RedrawDirectoryOf1024Records(benchmark::State& state) {
    Volume& v = volume();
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
        // The pass before ended in SUB, so the editor goes back to BIG while the clock is stopped.
        // Cluster and path must name the same directory; slot 15 is SUB's record.
        v.e.dirCluster = kBigFirst;
        std::snprintf(v.e.currentPath, sizeof v.e.currentPath, "\\BIG\\*.*");
        directory::loadDirectory(v.e);
        v.e.cursorSlot = 15;
        state.ResumeTiming();
        directory::enterDirectory(v.e);
    }
    // 16 clusters of 16 records end at slot 255, counted from 0.
    if (v.e.dirCluster != kSubFirst || v.e.lastSlot != 255) state.SkipWithError("SUB was not entered");
}
BENCHMARK(BM_EnterSubdirectoryOf16Clusters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
