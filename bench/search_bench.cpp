// The sector editor's search over a whole 2 GiB FAT16 volume (65,517
// clusters of 32 KiB, data area of random bytes) for a pattern it does not
// hold: the editor's own search code over the host's drive layer, with the
// screen and keyboard of the fake machine (so the terminal's part is left
// out; bench/search_bench.sh measures the whole program on a terminal).
// Every buffer comes from where the program takes it (the drive layer's
// aligned blocks, the session's work areas, the search's run buffer), so the
// figures do not depend on what was allocated before. Each search runs with
// the image scanned in its mapping (/1) and read with pread (/0).
// TORV_SEARCH_IMAGE=path uses (or makes and keeps) the image there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "format/bytes.h"
#include "platform/aligned.h"
#include "platform/fake.h"
#include "platform/fake_drives.h"
#include "platform/host/drives.h"
#include "platform/host/terminal.h"
#include "screen/screen.h"
#include "sector/editor_state.h"

namespace {

using fatfmt::le16;

// Makes the image: mkfs.fat, then random bytes over the data area.
bool makeImage(const std::string& path) {
    ::unlink(path.c_str());
    std::string cmd = "mkfs.fat -C -F 16 -s 64 -S 512 '" + path + "' 2096896 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    uint8_t boot[512];
    f.read(reinterpret_cast<char*>(boot), 512);
    const uint64_t bps = le16(boot + 11);
    const uint64_t data = (le16(boot + 14) + uint64_t{boot[16]} * le16(boot + 22) + (le16(boot + 17) * 32 + bps - 1) / bps) * bps;
    f.seekg(0, std::ios::end);
    const uint64_t size = static_cast<uint64_t>(f.tellg());
    f.seekp(static_cast<std::streamoff>(data));
    std::mt19937_64 rng(20261220);
    std::vector<uint64_t> chunk(1 << 17);  // 1 MiB
    for (uint64_t done = data; done < size;) {
        for (auto& w : chunk) w = rng();
        size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size() * 8, size - done));
        f.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
        done += n;
    }
    return static_cast<bool>(f);
}

const std::string& image() {
    static const std::string path = [] {
        const char* keep = std::getenv("TORV_SEARCH_IMAGE");
        if (keep && *keep) {
            std::ifstream probe(keep);
            if (probe) return std::string(keep);
            return makeImage(keep) ? std::string(keep) : std::string();
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/torv-bench-search-2g.img";
        if (!makeImage(p)) return std::string();
        std::atexit([] { ::unlink(image().c_str()); });
        return p;
    }();
    return path;
}

using HostDrives = hostdrives::FakeMachineOverDrives;

// As HostDrives, with the screen and the keyboard of the host's terminal
// layer over a pipe that stays silent (output to /dev/null): the search's
// header updates and key polls take the terminal's real paths. The report
// at the search's end waits for a key, which ends the run.
class HostDrivesAndTerminal : public HostDrives {
public:
    HostDrivesAndTerminal() : term_(config()) {}
    ~HostDrivesAndTerminal() override {
        ::close(input_[0]);
        ::close(input_[1]);
        ::close(output_);
    }
    plat::VideoInfo videoInfo() override { return term_.videoInfo(); }
    uint16_t* cells() override { return term_.cells(); }
    void refresh(size_t first, size_t count) override { term_.refresh(first, count); }
    void setCursorShape(uint16_t shape) override { term_.setCursorShape(shape); }
    void getPalette(uint8_t regs[17]) override { term_.getPalette(regs); }
    void setPalette(const uint8_t regs[17]) override { term_.setPalette(regs); }
    bool keyAvailable() override { return term_.keyAvailable(); }
    uint16_t readKey() override { throw plat::FakeKeysExhausted{}; }
    uint8_t shiftState() override { return term_.shiftState(); }
    int readSectors(int drive, uint32_t first, uint16_t count, void* buffer) override {
        term_.noteActivity();
        return hostdrives::readSectors(drive, first, count, buffer);
    }
    long flushes() const { return term_.flushes(); }

private:
    hostterm::TerminalConfig config() {
        if (::pipe(input_) != 0) input_[0] = input_[1] = -1;
        output_ = ::open("/dev/null", O_WRONLY);
        hostterm::TerminalConfig c;
        c.inFd = input_[0];
        c.outFd = output_;
        c.interactive = 1;
        c.term = "xterm-256color";
        c.columns = 80;
        c.rows = 25;
        return c;
    }
    int input_[2] = {-1, -1};
    int output_ = -1;
    hostterm::Terminal term_;
};

bool endAtTheReport(plat::FakePlatform& f) {
    // The search polls with no key waiting; the report at its end waits for
    // one and ends the run.
    (void)f;
    return false;
}

// "見つかりません" in the report box (cp932 of 見 is 8C A9).
double reported(plat::FakePlatform& m) {
    const uint16_t c = m.cells()[11 * 80 + 24];
    return (c & 0xFF) == 0x8C && (m.cells()[11 * 80 + 25] & 0xFF) == 0xA9 ? 1 : 0;
}

// Mounts the benchmark volume read-only as the only drive; false (and the
// benchmark skipped) when it cannot be had.
bool mountVolume(benchmark::State& state) {
    if (image().empty()) {
        state.SkipWithError("mkfs.fat not available");
        return false;
    }
    hostdrives::unmountAll();
    hostdrives::MountRequest r;
    r.path = image();
    r.readOnly = true;
    std::string error, notice;
    if (!hostdrives::mountImage(r, &error, &notice)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

template <class Machine>
void searchWholeVolume(benchmark::State& state) {
    if (!mountVolume(state)) return;
    hostdrives::setMapping(state.range(0) != 0);
    Machine machine;
    plat::Backend* previous = plat::installed();
    plat::install(&machine);
    machine.onEmpty = endAtTheReport;
    screen::startScreen();

    disk::DriveSession session;
    disk::DriveParams& dp = session.dp;
    disk::FatTable& fat = session.fat;
    if (disk::getDriveParams(0, dp) != 1) {
        state.SkipWithError("no drive parameters");
        plat::install(previous);
        return;
    }
    disk::allocateFat(dp, fat);
    disk::readFat(0, dp, fat);
    disk::sizeWorkAreas(session);

    const char pattern[] = "zQ9#kV2!mX7@pL4$wR8&";
    sector::resetGlobals();
    std::memcpy(sector::globals.searchPattern, pattern, sizeof pattern - 1);
    sector::globals.searchPatternLength = static_cast<int>(sizeof pattern - 1);

    uint32_t current = 0;
    sector::SectorEditorState e;
    plat::AlignedBuffer scratch;
    sector::setUpEditor(e, session, current, scratch);
    const uint64_t sectors = disk::lastSector(dp) - dp.firstDataSector + 1;
    for (auto _ : state) {
        current = 0;
        sector::globals.lastSearchSector = 1;  // a repeat: no dialog
        try {
            sector::sectorSearch(e, 1, true);
        } catch (const plat::FakeKeysExhausted&) {
        }
        benchmark::DoNotOptimize(e.page[0]);
    }
    state.counters["sectors"] = static_cast<double>(sectors);
    state.counters["ns_per_sector"] = benchmark::Counter(
        static_cast<double>(sectors) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["not_found_reported"] = reported(machine);
    if constexpr (std::is_same_v<Machine, HostDrivesAndTerminal>)
        state.counters["terminal_updates_per_s"] =
            benchmark::Counter(static_cast<double>(machine.flushes()), benchmark::Counter::kIsRate);
    plat::install(previous);
    hostdrives::unmountAll();
    hostdrives::setMapping(true);
}

void BM_SearchWholeVolumeForAbsentPattern(benchmark::State& state) { searchWholeVolume<HostDrives>(state); }
BENCHMARK(BM_SearchWholeVolumeForAbsentPattern)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same through the host's terminal layer: what the program does on a
// terminal, without the terminal program at the other end.
void BM_SearchWholeVolumeThroughTerminal(benchmark::State& state) {
    searchWholeVolume<HostDrivesAndTerminal>(state);
}
BENCHMARK(BM_SearchWholeVolumeThroughTerminal)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The drive layer alone: every sector of the data area read one at a time,
// as the search reads them, with nothing else done.
// The data area's first and last sector of the mounted volume, from its
// drive parameter block.
void dataArea(uint32_t& first, uint32_t& last) {
    uint8_t dpb[plat::kDpbSize];
    hostdrives::getDpb(0, dpb);
    first = le16(dpb + 0x0B);
    const uint32_t clusters = le16(dpb + 0x0D) - 1u;
    last = first + clusters * (dpb[0x04] + 1u) - 1;
}

void BM_ReadWholeVolumeSectorBySector(benchmark::State& state) {
    if (!mountVolume(state)) return;
    uint32_t first = 0, last = 0;
    dataArea(first, last);
    uint8_t page[512];
    for (auto _ : state) {
        for (uint32_t s = first; s <= last; ++s) hostdrives::readSectors(0, s, 1, page);
        benchmark::DoNotOptimize(page[0]);
    }
    state.counters["ns_per_sector"] = benchmark::Counter(
        static_cast<double>(last - first + 1) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    hostdrives::unmountAll();
}
BENCHMARK(BM_ReadWholeVolumeSectorBySector)->Unit(benchmark::kMillisecond)->Iterations(3);

// The drive layer alone: the data area read in the search's runs of 512
// sectors into an aligned buffer, with nothing else done.
void BM_ReadWholeVolumeInRuns(benchmark::State& state) {
    if (!mountVolume(state)) return;
    uint32_t first = 0, last = 0;
    dataArea(first, last);
    plat::AlignedBuffer run;
    run.allocate(sector::kSearchRunSectors * 512);
    for (auto _ : state) {
        for (uint32_t s = first; s <= last; s += sector::kSearchRunSectors) {
            const auto n = static_cast<uint16_t>(std::min<uint32_t>(sector::kSearchRunSectors, last - s + 1));
            hostdrives::readSectors(0, s, n, run.data());
        }
        benchmark::DoNotOptimize(run[0]);
    }
    state.counters["ns_per_sector"] = benchmark::Counter(
        static_cast<double>(last - first + 1) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    hostdrives::unmountAll();
}
BENCHMARK(BM_ReadWholeVolumeInRuns)->Unit(benchmark::kMillisecond)->Iterations(3);

// One matcher (the processor's choices, widest first: the first argument)
// over a run of 512 random sectors, as the search scans a run.
void BM_MatchRun(benchmark::State& state) {
    const sector::MatcherChoice* list = nullptr;
    const int choices = sector::matcherChoices(list);
    if (state.range(0) >= choices) {
        state.SkipWithError("matcher not available on this processor");
        return;
    }
    const sector::MatcherChoice& choice = list[state.range(0)];
    state.SetLabel(choice.name);
    plat::AlignedBuffer run;
    run.allocate(sector::kSearchRunSectors * 512);
    std::mt19937 rng(1);
    for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>(rng());
    const std::string pattern = state.range(1) == 1 ? "zQ9#kV2!mX7@pL4$wR8&" : "zQ9";
    sector::PatternMatcher m;
    sector::buildMatcher(m, reinterpret_cast<const uint8_t*>(pattern.data()), static_cast<int>(pattern.size()));
    for (auto _ : state) benchmark::DoNotOptimize(choice.find(m, run.data(), static_cast<int>(run.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(run.size()));
}
BENCHMARK(BM_MatchRun)->ArgsProduct({{0, 1, 2}, {0, 1}});

// The pattern match alone over random sectors, per sector.
void BM_MatchSector(benchmark::State& state) {
    std::vector<uint8_t> block(512 * 1024);
    std::mt19937 rng(1);
    for (auto& b : block) b = static_cast<uint8_t>(rng());
    const std::string pattern = state.range(0) == 1 ? "zQ9#kV2!mX7@pL4$wR8&" : "zQ9";
    sector::PatternMatcher m;
    sector::buildMatcher(m, reinterpret_cast<const uint8_t*>(pattern.data()), static_cast<int>(pattern.size()));
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sector::findInSector(m, block.data() + at, 512));
        at = (at + 512) % block.size();
    }
}
BENCHMARK(BM_MatchSector)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
