// The host drives on a 2 GiB FAT16 image (65,517 clusters): mounting it and
// reading its whole FAT sector by sector, as the start-up does, and sweeping
// sectors through the read-ahead blocks.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "platform/host/drives.h"

namespace {

// Makes the image on the first call and returns the same path afterwards. An empty string means
// mkfs.fat failed, and the benchmarks test for that before they mount.
const std::string& bigImage() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/torv-bench-fat16-2g.img";
        ::unlink(p.c_str());
        // The size is in KiB, 256 KiB short of 2 GiB, and a cluster is 64 sectors of 512 bytes. -C
        // refuses an existing file, hence the unlink first.
        std::string cmd = "mkfs.fat -C -F 16 -s 64 -S 512 '" + p + "' 2096896 >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return std::string();
        std::atexit([] { ::unlink(bigImage().c_str()); });
        return p;
    }();
    return path;
}

using fatfmt::le16;

// Unmounts everything first, so that the image is the sole mount and can be addressed as drive 0
// below.
bool mountBig() {
    hostdrives::unmountAll();
    hostdrives::MountRequest r;
    r.path = bigImage();
    r.readOnly = true;
    std::string error, notice;
    return hostdrives::mountImage(r, &error, &notice);
}

// Linux gives ru_maxrss in KiB. It is the peak of the whole process, so a benchmark's figure
// includes what earlier ones reached.
void reportMemory(benchmark::State& state) {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_MountAndReadWholeFat(benchmark::State& state) {
    if (bigImage().empty()) {
        state.SkipWithError("mkfs.fat not available");
        return;
    }
    std::vector<uint8_t> sector(512);
    long calls = 0;
    for (auto _ : state) {
        if (!mountBig()) {
            state.SkipWithError("cannot mount the image");
            return;
        }
        uint8_t dpb[plat::kDpbSize];
        if (!hostdrives::getDpb(0, dpb)) {
            state.SkipWithError("image not valid");
            return;
        }
        // Covers one copy of the FAT: 65,517 clusters and two reserved entries at 2 bytes each
        // take 256 sectors.
        uint16_t first = le16(dpb + 0x06), count = le16(dpb + 0x0F);
        // Taken after the mount, so the mount's own reads are left out; the counter reports the
        // last pass, not a sum.
        long before = hostdrives::hostReadCalls();
        for (uint16_t s = 0; s < count; ++s) benchmark::DoNotOptimize(hostdrives::readSectors(0, first + s, 1, sector.data()));
        calls = hostdrives::hostReadCalls() - before;
    }
    state.counters["host_reads_per_fat"] = static_cast<double>(calls);
    reportMemory(state);
}
BENCHMARK(BM_MountAndReadWholeFat)->Unit(benchmark::kMillisecond);

// Reading 8 MiB of data sectors one at a time: one host read per block.
void BM_SequentialSectors(benchmark::State& state) {
    // Mounted once, outside the loop, so the time is that of the reads alone.
    if (bigImage().empty() || !mountBig()) {
        state.SkipWithError("image not available");
        return;
    }
    std::vector<uint8_t> sector(512);
    const uint32_t start = 600, n = 16384;
    for (auto _ : state) {
        for (uint32_t s = start; s < start + n; ++s) benchmark::DoNotOptimize(hostdrives::readSectors(0, s, 1, sector.data()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * 512);
    reportMemory(state);
}
BENCHMARK(BM_SequentialSectors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
