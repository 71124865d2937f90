// The FAT editor's surface check over a whole 2 GiB FAT16 volume (mkfs.fat
// -C -F 16 -s 64 -S 512 IMG 2096896: 32 KiB clusters, its data area filled
// from /dev/urandom), through the host's drive layer with the fake machine's
// screen and keyboard, against `dd if=IMG of=/dev/null bs=1M` of the same
// image in the same run, the page cache warm for both. Counters: the check's
// and dd's seconds, their ratio (the goal is at most 2.0), and the longest
// loop turn of the check (what a key waits for at most before the check
// sees it). TORV_CHECK_IMAGE=path uses (or makes and keeps) the image there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "fat/fat_internal.h"
#include "platform/fake.h"
#include "platform/fake_drives.h"
#include "platform/host/drives.h"
#include "screen/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

bool makeImage(const std::string& path) {
    ::unlink(path.c_str());
    if (!run("mkfs.fat -C -F 16 -s 64 -S 512 '" + path + "' 2096896 >/dev/null 2>&1")) return false;
    // Random bytes behind the first 2 MiB (boot sector, FATs and root stay).
    return run("dd if=/dev/urandom of='" + path + "' bs=1M seek=2 conv=notrunc status=none count=2046");
}

const std::string& image() {
    static const std::string path = [] {
        const char* keep = std::getenv("TORV_CHECK_IMAGE");
        if (keep && *keep) {
            if (std::ifstream(keep)) return std::string(keep);
            return makeImage(keep) ? std::string(keep) : std::string();
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/torv-bench-check-2g.img";
        if (!makeImage(p)) return std::string();
        std::atexit([] { ::unlink(image().c_str()); });
        return p;
    }();
    return path;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_SurfaceCheckWholeVolumeAgainstDd(benchmark::State& state) {
    if (image().empty()) {
        state.SkipWithError("mkfs.fat not available");
        return;
    }
    hostdrives::unmountAll();
    hostdrives::MountRequest request;
    request.path = image();
    request.readOnly = true;
    std::string error, notice;
    if (!hostdrives::mountImage(request, &error, &notice)) {
        state.SkipWithError(error.c_str());
        return;
    }
    hostdrives::FakeMachineOverDrives machine;
    plat::Backend* previous = plat::installed();
    plat::install(&machine);
    screen::startScreen();
    disk::DriveSession session;
    if (disk::getDriveParams(0, session.dp) != 1) {
        state.SkipWithError("no drive parameters");
        plat::install(previous);
        return;
    }
    disk::allocateFat(session.dp, session.fat);
    disk::readFat(0, session.dp, session.fat);
    disk::sizeWorkAreas(session);
    const std::string dd = "dd if='" + image() + "' of=/dev/null bs=1M status=none";
    run(dd);  // the page cache warm

    double checkTotal = 0, ddTotal = 0, longestTurn = 0;
    const long readsBefore = hostdrives::hostReadCalls();
    for (auto _ : state) {
        const Clock::time_point d0 = Clock::now();
        run(dd);
        const double ddTime = seconds(Clock::now() - d0);

        fat::FatEditorState st;
        fat::setUpEditor(st, session, 2);
        fat::drawWholeScreen(st);
        st.redrawAll = false;
        st.checkFirst = 2;
        st.checkLast = st.highest;
        st.activity = fat::Activity::Check;
        const Clock::time_point c0 = Clock::now();
        double longest = 0;
        // The loop's turns in Check; the report at the end waits for a key,
        // which ends the run.
        try {
            for (;;) {
                const Clock::time_point t0 = Clock::now();
                fat::loopTurn(st);
                const double t = seconds(Clock::now() - t0);
                if (t > longest) longest = t;
            }
        } catch (const plat::FakeKeysExhausted&) {
        }
        const double checkTime = seconds(Clock::now() - c0);
        state.SetIterationTime(checkTime);
        checkTotal += checkTime;
        ddTotal += ddTime;
        if (longest > longestTurn) longestTurn = longest;
        if (fat::cursorCluster(st) != st.highest) state.SkipWithError("the check did not reach the last cluster");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["check_s"] = checkTotal / n;
    state.counters["dd_s"] = ddTotal / n;
    state.counters["check_over_dd"] = checkTotal / ddTotal;
    state.counters["longest_turn_ms"] = longestTurn * 1000;
    state.counters["image_reads"] = static_cast<double>(hostdrives::hostReadCalls() - readsBefore) / n;
    state.counters["clusters"] = session.dp.highestCluster - 1;
    plat::install(previous);
    hostdrives::unmountAll();
}
BENCHMARK(BM_SurfaceCheckWholeVolumeAgainstDd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
