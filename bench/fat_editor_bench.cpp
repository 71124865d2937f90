// The FAT editor on the largest FAT16 volume served (65,524 clusters),
// built in memory, whose one file takes every cluster in the worst order:
// 2, highest, 3, highest - 1, ... (no link joins neighbours, every step
// turns). Paging the grid from the first row to the last (per page), the
// trace of that chain from its last cluster (head, list, grid, panel), the
// entry-value search that has to look at every entry, and a jump from
// the first to the last cluster, each through the editor's own commands on
// the fake screen.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "fat/fat_internal.h"
#include "platform/fake.h"
#include "worst_volume.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace {

struct Editor {
    benchvol::WorstVolume volume;
    disk::DriveSession& session = volume;
    fat::FatEditorState st;
    uint16_t last = volume.last;

    Editor() : volume(testvol::largestFat16()) {
        screen::startScreen();
        fat::setUpEditor(st, session, 2);
        fat::drawWholeScreen(st);
        st.redrawAll = false;
    }
};

Editor& editor() {
    static Editor e;
    return e;
}

// Page down from the first row to the last; the time per page.
void BM_PageThroughTheGrid(benchmark::State& state) {
    Editor& e = editor();
    long pages = 0;
    for (auto _ : state) {
        e.st.topRow = 0;
        e.st.cursorRow = 0;
        e.st.cursorCol = 0;
        for (;;) {
            const uint16_t top = e.st.topRow;
            fat::dispatch(e.st, screen::keyPgDn);
            if (e.st.topRow == top) break;
            ++pages;
        }
    }
    // items_per_second is pages per second: a page costs its inverse.
    state.SetItemsProcessed(pages);
    state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageThroughTheGrid)->Unit(benchmark::kMillisecond);

// F2 on the chain's last cluster: its head, the whole list, the grid
// coloured and the panel (tail and length); then F2 again to leave.
void BM_TraceFromTheLastCluster(benchmark::State& state) {
    Editor& e = editor();
    e.st.layout.gridRows = 16;
    for (auto _ : state) {
        fat::bringIntoView(e.st, e.last);
        fat::dispatch(e.st, screen::keyF(2));
        fat::drawActivityValues(e.st);
        benchmark::DoNotOptimize(e.st.traceHead);
        state.PauseTiming();
        if (e.st.traceHead != 2) state.SkipWithError("wrong head");
        fat::dispatch(e.st, screen::keyF(2));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TraceFromTheLastCluster)->Unit(benchmark::kMillisecond);

// Alt+Right from cluster 2 for the value 3, which only the highest cluster
// holds: every entry is looked at, then the grid drawn there.
void BM_SearchEveryEntry(benchmark::State& state) {
    Editor& e = editor();
    const fatfmt::Cluster highest = e.session.dp.highestCluster;
    for (auto _ : state) {
        state.PauseTiming();
        fat::bringIntoView(e.st, 2);
        e.volume.scope.fake.pushChar('3');
        e.volume.scope.fake.pushKey(0x1C0D);
        state.ResumeTiming();
        fat::dispatch(e.st, screen::keyAltRight);
        if (fat::cursorCluster(e.st) != highest) state.SkipWithError("not found at the highest cluster");
    }
}
BENCHMARK(BM_SearchEveryEntry)->Unit(benchmark::kMillisecond);

// F4 to the highest cluster and back to cluster 2: the prompt answered, the
// grid drawn from its new first row each time.
void BM_JumpAcrossTheGrid(benchmark::State& state) {
    Editor& e = editor();
    for (auto _ : state) {
        state.PauseTiming();
        fat::bringIntoView(e.st, 2);
        for (char c : std::string("FFF5")) e.volume.scope.fake.pushChar(static_cast<uint8_t>(c));
        e.volume.scope.fake.pushKey(0x1C0D);
        state.ResumeTiming();
        fat::dispatch(e.st, screen::keyF(4));
        if (fat::cursorCluster(e.st) != 0xFFF5) state.SkipWithError("the jump missed");
    }
}
BENCHMARK(BM_JumpAcrossTheGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
