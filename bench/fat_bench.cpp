// The FAT operations on the largest FAT16 volume served (65,524 clusters),
// built in memory, whose one file takes every cluster in the worst order:
// 2, highest, 3, highest - 1, ... (no link joins neighbours, every step turns).
// readFat, countFreeClusters, and from the file's last cluster chainHead and
// the owner search as the FAT editor runs it (chainHead, then findOwner).
// Also the naive backward walk, one prevCluster per step, for comparison on
// a smaller table.
#include <benchmark/benchmark.h>

#include <vector>

#include "worst_volume.h"
#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "platform/fake.h"

namespace {

using Volume = benchvol::WorstVolume;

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
    fatfmt::Cluster head = 0;
    for (auto _ : state) benchmark::DoNotOptimize(head = disk::chainHead(v.fat, v.last));
    if (head != 2) state.SkipWithError("wrong head");
}
BENCHMARK(BM_ChainHeadFromLastCluster)->Unit(benchmark::kMillisecond);

void BM_OwnerOfLastCluster(benchmark::State& state) {
    Volume& v = big();
    char text[32];
    int found = 0;
    for (auto _ : state) {
        fatfmt::Cluster head = disk::chainHead(v.fat, v.last);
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
        fatfmt::Cluster cur = v.last;
        uint16_t steps = 0;
        for (;;) {
            fatfmt::Cluster p = disk::prevCluster(v.fat, cur);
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
