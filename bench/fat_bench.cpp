// The FAT operations on the largest FAT16 volume served (65,524 clusters),
// built in memory, whose one file takes every cluster in the worst order:
// 2, highest, 3, highest - 1, ... (no link joins neighbours, every step turns).
// readFat, countFreeClusters, and from the file's last cluster chainHead and
// the owner search as the FAT editor runs it (chainHead, then findOwner).
// Also the naive backward walk, one prevCluster per step, for comparison on
// a smaller table.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/support/testvolume.h"
#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "platform/fake.h"

namespace {

struct Volume : disk::DriveSession {
    plat::FakeScope scope;
    uint16_t last = 0;  // the file's last cluster

    explicit Volume(const testvol::Geometry& g) {
        std::vector<uint8_t> img = testvol::makeVolume(g);
        const uint16_t highest = static_cast<uint16_t>(g.clusters() + 1);
        std::vector<uint16_t> order;
        for (uint32_t lo = 2, hi = highest; lo <= hi; ++lo, --hi) {
            order.push_back(static_cast<uint16_t>(lo));
            if (hi != lo) order.push_back(static_cast<uint16_t>(hi));
        }
        for (size_t i = 0; i + 1 < order.size(); ++i) testvol::setFat(img, g, order[i], order[i + 1]);
        testvol::setFat(img, g, order.back(), 0xFFFF);
        last = order.back();
        testvol::putRecord(img, testvol::rootSlot(g, 0), "WHOLE   BIN", 0x20, 2,
                           static_cast<uint32_t>(order.size()) * g.bytesPerSector);
        drive = scope.fake.addDrive(std::move(img));
        disk::getDriveParams(drive, dp);
        disk::sizeWorkAreas(*this);
        disk::allocateFat(dp, fat);
        disk::readFat(drive, dp, fat);
    }
};

Volume& big() {
    static Volume v(testvol::largestFat16());
    return v;
}

void BM_ReadFat(benchmark::State& state) {
    Volume& v = big();
    disk::FatTable fat;
    disk::allocateFat(v.dp, fat);
    for (auto _ : state) benchmark::DoNotOptimize(disk::readFat(v.drive, v.dp, fat));
    state.counters["clusters"] = v.dp.highestCluster - 1;
}
BENCHMARK(BM_ReadFat)->Unit(benchmark::kMillisecond);

void BM_CountFreeClusters(benchmark::State& state) {
    Volume& v = big();
    for (auto _ : state) benchmark::DoNotOptimize(disk::countFreeClusters(v.fat));
}
BENCHMARK(BM_CountFreeClusters)->Unit(benchmark::kMillisecond);

void BM_ChainHeadFromLastCluster(benchmark::State& state) {
    Volume& v = big();
    uint16_t head = 0;
    for (auto _ : state) benchmark::DoNotOptimize(head = disk::chainHead(v.fat, v.last));
    if (head != 2) state.SkipWithError("wrong head");
}
BENCHMARK(BM_ChainHeadFromLastCluster)->Unit(benchmark::kMillisecond);

void BM_OwnerOfLastCluster(benchmark::State& state) {
    Volume& v = big();
    char text[32];
    int found = 0;
    for (auto _ : state) {
        uint16_t head = disk::chainHead(v.fat, v.last);
        benchmark::DoNotOptimize(found = disk::findOwner(v, head, text).code);
    }
    if (found != 1) state.SkipWithError("owner not found");
}
BENCHMARK(BM_OwnerOfLastCluster)->Unit(benchmark::kMillisecond);

void BM_ChainLengthOfWholeFile(benchmark::State& state) {
    Volume& v = big();
    int32_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = disk::chainLength(v.fat, 2));
    if (n != v.dp.highestCluster - 1) state.SkipWithError("wrong length");
}
BENCHMARK(BM_ChainLengthOfWholeFile)->Unit(benchmark::kMillisecond);

// One prevCluster search per step: quadratic, shown for scale on 8,000 clusters.
void BM_NaiveBackwardWalk8k(benchmark::State& state) {
    testvol::Geometry g = testvol::largestFat16();
    g.totalSectors = 1 + 2 * 256 + 32 + 8000;
    static Volume v(g);
    for (auto _ : state) {
        uint16_t cur = v.last, steps = 0;
        for (;;) {
            uint16_t p = disk::prevCluster(v.fat, cur);
            if (p == v.fat.endMark) break;
            cur = p;
            ++steps;
        }
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_NaiveBackwardWalk8k)->Unit(benchmark::kMillisecond);

void BM_ChainHead8k(benchmark::State& state) {
    testvol::Geometry g = testvol::largestFat16();
    g.totalSectors = 1 + 2 * 256 + 32 + 8000;
    static Volume v(g);
    for (auto _ : state) benchmark::DoNotOptimize(disk::chainHead(v.fat, v.last));
}
BENCHMARK(BM_ChainHead8k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
