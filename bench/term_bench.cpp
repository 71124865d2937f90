// Terminal output and idle cost of the host terminal layer:
//   - bytes written for a full paint of a menu-like screen, and for moving
//     the selection one item (only the changed cells go out);
//   - refreshes per second the terminal absorbs while it coalesces them to
//     at most one update per 1/60 s;
//   - processor use while a key loop polls with noWait and no key comes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/fake.h"
#include "platform/host/terminal.h"
#include "platform/host/term_render.h"
#include "screen/frame.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace {

const char* const kItems[12] = {
    "ディスク情報の表示            ", "セクタのＶＩＥＷ／ＥＤＩＴ    ", "ＦＡＴのＶＩＥＷ／ＥＤＩＴ    ",
    "ディレクトリモード            ", "ＦＡＴの最適化      (QAPU.EXE)", "復活可能FORMAT      (QEBI.EXE)",
    "DISKの復活          (QIRO.EXE)", "DISKの検査          (QOSA.EXE)", "FDDのCOPY           (QUMA.EXE)",
    "HDのBACKUP          (QYLE.EXE)", "FILEのCOPY/MOVE  (MOVARIK.EXE)", "その他のコマンド              ",
};

// Draws a main-menu-like screen into a fake platform's shadow buffer.
void drawMenu(plat::FakePlatform& f, int selected) {
    screen::readScreenGeometry(screen::geometry);
    screen::drawMainFrame();
    screen::drawTitle("  < < T O R V > >  ");
    screen::drawBanner("torv 0.1.0  FAT12/FAT16 disk editor            ");
    screen::drawLeftPanelTitle("  M A I N ");
    screen::drawRightPanelTitle("   S U B  ");
    static const char* const labels[12] = {"Logdsk", "      ", "      ", "      ", "      ", "      ",
                                           "      ", "      ", "Msdos ", "Quit  ", "viewer", "help  "};
    screen::drawKeyBar(labels);
    for (int i = 0; i < 12; ++i) {
        std::string text = cp932::fromUtf8(kItems[i]);
        screen::putText(2, 5 + i, text.c_str(), i == selected ? screen::colCursor : screen::colNormal);
    }
    (void)f;
}

std::vector<uint16_t> menuCells(int selected) {
    plat::FakeScope scope(80, 25);
    drawMenu(scope.fake, selected);
    return scope.fake.screen;
}

void fullMenuPaint(benchmark::State& state, hostterm::ColourDepth depth) {
    const auto cells = menuCells(0);
    size_t bytes = 0;
    for (auto _ : state) {
        hostterm::Renderer r;
        r.resize(80, 25);
        r.setDepth(depth);
        std::string out;
        r.render(cells.data(), 0, 24, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void moveSelection(benchmark::State& state, hostterm::ColourDepth depth) {
    const auto before = menuCells(0);
    const auto after = menuCells(1);
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hostterm::Renderer r;
        r.resize(80, 25);
        r.setDepth(depth);
        std::string out;
        r.render(before.data(), 0, 24, out);
        out.clear();
        state.ResumeTiming();
        r.render(after.data(), 5, 6, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// A long search updating a header field after every unit of work.
void BM_RefreshBurst(benchmark::State& state) {
    hostterm::TerminalConfig config;
    config.inFd = hostterm::quietInputFd();
    config.outFd = hostterm::nullOutputFd();
    config.interactive = 1;
    config.columns = 80;
    config.rows = 25;
    config.term = "xterm-256color";
    config.colorterm = "";
    hostterm::Terminal term(config);
    uint16_t* cells = term.cells();
    long n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // "sector : 12345678" counting up in row 4.
        long v = n++;
        for (int i = 7; i >= 0; --i, v /= 10) cells[4 * 80 + 13 + i] = static_cast<uint16_t>(0x1F00 | ('0' + v % 10));
        term.refresh(4 * 80 + 13, 8);
        term.keyAvailable();  // the search polls for a key between units
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    term.flush();
    state.SetItemsProcessed(state.iterations());
    // The first paint goes out at once; after it at most one update per 1/60 s.
    state.counters["terminal_updates_per_s"] = static_cast<double>(term.flushes() - 1) / wall;
    state.counters["bytes_per_refresh"] =
        static_cast<double>(term.bytesWritten()) / static_cast<double>(state.iterations());
}

// A screen waiting for a key: poll with noWait, redraw the key bar, again.
void BM_IdleKeyLoopCpu(benchmark::State& state) {
    hostterm::TerminalConfig config;
    config.inFd = hostterm::quietInputFd();
    config.outFd = hostterm::nullOutputFd();
    config.interactive = 1;
    config.columns = 80;
    config.rows = 25;
    config.term = "xterm";
    hostterm::Terminal term(config);
    uint16_t* cells = term.cells();
    double cpu = 0, wall = 0;
    long polls = 0;
    for (auto _ : state) {
        const double cpu0 = hostterm::processCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const auto end = t0 + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            for (int x = 0; x < 80; ++x) cells[23 * 80 + x] = 0x7020;
            term.refresh(23 * 80, 80);
            term.keyAvailable();
            ++polls;
        }
        cpu += hostterm::processCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["polls_per_s"] = static_cast<double>(polls) / wall;
}

}  // namespace

BENCHMARK_CAPTURE(fullMenuPaint, ansi16, hostterm::ColourDepth::ansi16);
BENCHMARK_CAPTURE(fullMenuPaint, indexed256, hostterm::ColourDepth::indexed256);
BENCHMARK_CAPTURE(fullMenuPaint, direct, hostterm::ColourDepth::direct);
BENCHMARK_CAPTURE(moveSelection, ansi16, hostterm::ColourDepth::ansi16);
BENCHMARK_CAPTURE(moveSelection, direct, hostterm::ColourDepth::direct);
BENCHMARK(BM_RefreshBurst)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_IdleKeyLoopCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
