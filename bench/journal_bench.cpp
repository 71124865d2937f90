// The journal's cost, each against the same work with --no-journal, on
// image files on the machine's disk ($TORV_BENCH_DIR, else $TMPDIR or /tmp;
// not a tmpfs): a Copy of a 64 MiB file onto a FAT16 image (the directory
// editor's copy loop through the file services), a Wipe of a 16 MiB file
// (the chain zeroed, the directory and the FAT written), and a FAT Write
// on a FAT of 65,524 clusters (both copies). Every write is one operation,
// as the screens make it. Then --history on a journal of 10,000 operations,
// and what one fdatasync of 4 KiB and of 16 MiB takes here.
//
//   build/bench/journal_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "platform/fake_drives.h"
#include "platform/files.h"
#include "platform/host/cmdline.h"
#include "platform/host/drives.h"
#include "platform/host/journal.h"
#include "platform/host/undo.h"

namespace {

std::string benchDir() {
    const char* d = std::getenv("TORV_BENCH_DIR");
    if (!d || !*d) d = std::getenv("TMPDIR");
    return std::string(d && *d ? d : "/tmp");
}

std::string path(const std::string& name) {
    return benchDir() + "/torv-bench-journal-" + std::to_string(::getpid()) + "-" + name;
}

int sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// The fake machine for screens and host files, with its drives taken from
// the host's images (and their journals): disk resets and operations reach
// the host's drive layer too, and no run is scanned in place.
struct HostDrives final : hostdrives::FakeMachineOverDrives {
    void diskReset() override { hostdrives::diskReset(); }
    bool scanSectors(int, uint32_t, uint16_t, plat::SectorScan, void*, int*) override { return false; }
    void beginOperation(const char* label) override { hostdrives::beginOperation(label); }
    bool endOperation() override { return hostdrives::endOperation(); }
};

struct Scope {
    HostDrives machine;
    plat::Backend* previous = plat::installed();
    std::string journalDir;
    Scope(bool journal, const std::string& dir = path("journal")) : journalDir(dir) {
        hostjournal::Settings s;
        s.enabled = journal;
        s.directory = journalDir;
        s.limit = 1ull << 40;
        hostjournal::configure(s);
        plat::install(&machine);
    }
    ~Scope() {
        hostdrives::unmountAll();
        plat::install(previous);
        hostjournal::configure(hostjournal::Settings{});
        sh("rm -rf '" + journalDir + "'");
    }
};

bool mount(const std::string& image) {
    hostdrives::unmountAll();
    hostdrives::MountRequest r;
    r.path = image;
    r.drive = 0;
    std::string error, notice;
    return hostdrives::mountImage(r, &error, &notice);
}

// Removes the benchmark's files however it ends.
struct Files {
    std::vector<std::string> paths;
    ~Files() {
        for (const std::string& p : paths) ::unlink(p.c_str());
    }
};

void freshCopy(const std::string& from, const std::string& to) {
    sh("cp --sparse=never '" + from + "' '" + to + "' && sync");
}

// ---- Copy of 64 MiB -----------------------------------------------------

constexpr size_t kCopyBytes = 64u << 20;

void BM_Copy64MiBOntoFat16(benchmark::State& state) {
    const bool journal = state.range(0) != 0;
    const std::string base = path("copy-base.img");
    Files files{{base, path("copy.img")}};
    if (sh("rm -f '" + base + "' && mkfs.fat -C -F 16 -s 8 -S 512 '" + base + "' 98304 >/dev/null 2>&1") != 0) {
        state.SkipWithError("mkfs.fat is missing");
        return;
    }
    std::vector<uint8_t> block(32768);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    const std::string image = path("copy.img");
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy(base, image);
        std::optional<Scope> scoped;
        Scope& scope = scoped.emplace(journal);
        scope.machine.files["src.bin"].data.assign(kCopyBytes, 0);
        for (size_t at = 0; at < kCopyBytes; at += block.size())
            std::memcpy(scope.machine.files["src.bin"].data.data() + at, block.data(), block.size());
        if (!mount(image)) {
            state.SkipWithError("cannot mount the image");
            return;
        }
        state.ResumeTiming();
        // The directory editor's Copy: 32 KiB blocks from the source to the drive.
        plat::beginOperation("directory editor: Copy onto A:\\BIG.BIN");
        plat::File* in = plat::fileOpen("src.bin", "rb");
        plat::File* out = plat::fileOpen("A:\\BIG.BIN", "w+b");
        bool ok = in && out;
        size_t n = 0;
        while (ok && (n = plat::fileRead(in, block.data(), block.size())) > 0) ok = plat::fileWrite(out, block.data(), n) == n;
        if (in) plat::fileClose(in);
        if (out && plat::fileClose(out) != 0) ok = false;
        ok = plat::endOperation() && ok;
        plat::diskReset();
        state.PauseTiming();
        if (!ok) state.SkipWithError("the copy failed");
        scoped.reset();  // unmounted and removed outside the measure
        state.ResumeTiming();
    }
    ::unlink(image.c_str());
    ::unlink(base.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCopyBytes));
    state.SetLabel(journal ? "journal" : "no journal");
}
BENCHMARK(BM_Copy64MiBOntoFat16)->Arg(0)->Arg(1)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Wipe of 16 MiB -------------------------------------------------------

void BM_Wipe16MiBFile(benchmark::State& state) {
    const bool journal = state.range(0) != 0;
    const std::string base = path("wipe-base.img"), data = path("wipe.bin");
    Files files{{base, data, path("wipe.img")}};
    if (sh("rm -f '" + base + "' && mkfs.fat -C -F 16 -s 8 -S 512 '" + base + "' 65536 >/dev/null 2>&1 && "
           "head -c 16777216 /dev/urandom > '" + data + "' && MTOOLS_SKIP_CHECK=1 mcopy -i '" + base + "' '" + data +
           "' ::/WIPE.BIN") != 0) {
        state.SkipWithError("mkfs.fat or mcopy is missing");
        return;
    }
    ::unlink(data.c_str());
    const std::string image = path("wipe.img");
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy(base, image);
        std::optional<Scope> scoped;
        scoped.emplace(journal);
        disk::DriveSession session;
        int lastSlot = -1;
        disk::DirectoryImage dir;
        if (!mount(image) || disk::getDriveParams(0, session.dp) != 1 || !disk::sizeWorkAreas(session) ||
            disk::readFat(0, session.dp, session.fat) != 1 || disk::readDirectory(session, 0, lastSlot, dir) != 1) {
            state.SkipWithError("cannot read the image");
            return;
        }
        int slot = -1;
        for (int i = 0; i <= lastSlot; ++i)
            if (std::memcmp(dir.entry[i].name, "WIPE    BIN", 11) == 0) slot = i;
        if (slot < 0) {
            state.SkipWithError("no WIPE.BIN");
            return;
        }
        const uint16_t first = dir.entry[slot].firstCluster;
        state.ResumeTiming();
        // The directory editor's Wipe: the chain zeroed, freed, the record
        // deleted, the directory and the FAT written.
        plat::beginOperation("directory editor: Wipe of A:\\WIPE.BIN");
        bool ok = disk::zeroChain(session, first) == 1;
        disk::freeChain(session.fat, first);
        dir.entry[slot].name[0] = 0xE5;
        ok = ok && disk::writeDirectory(session, 0, lastSlot, dir) == 1;
        ok = ok && disk::writeFat(0, session.dp, session.fat) == 1;
        ok = plat::endOperation() && ok;
        plat::diskReset();
        state.PauseTiming();
        if (!ok) state.SkipWithError("the wipe failed");
        scoped.reset();
        state.ResumeTiming();
    }
    ::unlink(image.c_str());
    ::unlink(base.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (16u << 20)));
    state.SetLabel(journal ? "journal" : "no journal");
}
BENCHMARK(BM_Wipe16MiBFile)->Arg(0)->Arg(1)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- FAT Write on 65,524 clusters ----------------------------------------

void BM_FatWrite65524Clusters(benchmark::State& state) {
    const bool journal = state.range(0) != 0;
    // 1 reserved sector, two FATs of 256 sectors, 32 root sectors and
    // 65,524 one-sector clusters.
    // mkfs.fat stops short of the largest count; the boot sector is set to
    // 66,069 sectors (65,524 clusters) and the file cut to that.
    const std::string base = path("fat-base.img");
    Files files{{base, path("fat.img")}};
    if (sh("rm -f '" + base + "' && mkfs.fat -C -F 16 -s 1 -S 512 -R 1 -r 512 -f 2 '" + base +
           "' 33035 >/dev/null 2>&1") != 0) {
        state.SkipWithError("mkfs.fat is missing");
        return;
    }
    {
        constexpr uint32_t kSectors = 1 + 2 * 256 + 32 + 65524;
        int fd = ::open(base.c_str(), O_RDWR);
        const uint8_t bpb[] = {0, 0};
        const uint8_t total[] = {kSectors & 0xFF, (kSectors >> 8) & 0xFF, (kSectors >> 16) & 0xFF, 0};
        const bool ok = fd >= 0 && ::pwrite(fd, bpb, 2, 19) == 2 && ::pwrite(fd, total, 4, 32) == 4 &&
                        ::ftruncate(fd, static_cast<off_t>(kSectors) * 512) == 0;
        if (fd >= 0) ::close(fd);
        if (!ok) {
            state.SkipWithError("cannot set the image's size");
            return;
        }
    }
    const std::string image = path("fat.img");
    freshCopy(base, image);
    Scope scope(journal);
    disk::DriveSession session;
    if (!mount(image) || disk::getDriveParams(0, session.dp) != 1 || disk::readFat(0, session.dp, session.fat) != 1) {
        state.SkipWithError("cannot read the image");
        return;
    }
    state.counters["clusters"] = session.dp.highestCluster - 1;
    uint16_t v = 0;
    for (auto _ : state) {
        // One entry changed each time, the whole FAT written (as the FAT
        // editor's Write does), both copies.
        session.fat.entry[100] = ++v == 0xFFF7 ? ++v : v;
        plat::beginOperation("FAT editor: Write");
        bool ok = disk::writeFat(0, session.dp, session.fat) == 1;
        ok = plat::endOperation() && ok;
        if (!ok) state.SkipWithError("the write failed");
    }
    hostdrives::unmountAll();
    ::unlink(image.c_str());
    ::unlink(base.c_str());
    state.SetLabel(journal ? "journal" : "no journal");
}
BENCHMARK(BM_FatWrite65524Clusters)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- --history on 10,000 operations -------------------------------------

void BM_HistoryOf10000Operations(benchmark::State& state) {
    // The journal is made on /dev/shm when there is one (10,000 flushes on a
    // disk take long); the history reads it and the image.
    const std::string base = path("hist.img");
    Files files{{base}};
    if (sh("rm -f '" + base + "' && mkfs.fat -C -F 12 '" + base + "' 1440 >/dev/null 2>&1") != 0) {
        state.SkipWithError("mkfs.fat is missing");
        return;
    }
    std::string dir = path("hist-journal");
    if (::access("/dev/shm", W_OK) == 0) dir = "/dev/shm/torv-bench-journal-" + std::to_string(::getpid());
    Scope scope(true, dir);
    if (!mount(base)) {
        state.SkipWithError("cannot mount the image");
        return;
    }
    std::vector<uint8_t> sector(512);
    for (int i = 0; i < 10000; ++i) {
        std::memset(sector.data(), 1 + i % 255, sector.size());
        char label[64];
        std::snprintf(label, sizeof label, "sector editor: page write at sector 0x%X", 100 + i % 1000);
        hostdrives::beginOperation(label);
        hostdrives::writeSectors(0, 100 + static_cast<uint32_t>(i % 1000), 1, sector.data());
        hostdrives::endOperation();
    }
    hostdrives::unmountAll();
    cmdline::Options o;
    std::string error;
    if (cmdline::parse({"--history", "--journal-dir", dir, base}, cmdline::pathExists, o, error) != 0) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t lines = 0;
    for (auto _ : state) {
        std::string out, err;
        if (hostundo::run(o, out, err) != 0) state.SkipWithError(err.c_str());
        lines = 0;
        for (char c : out) lines += c == '\n';
    }
    state.counters["lines"] = static_cast<double>(lines);
    ::unlink(base.c_str());
}
BENCHMARK(BM_HistoryOf10000Operations)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- One fdatasync of 4 KiB here ----------------------------------------

void BM_Fdatasync4KiB(benchmark::State& state) {
    const std::string p = path("sync.bin");
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    std::vector<uint8_t> b(4096, 1);
    uint64_t at = 0;
    for (auto _ : state) {
        if (::pwrite(fd, b.data(), b.size(), static_cast<off_t>(at)) != 4096) state.SkipWithError("write failed");
        at += 4096;
        ::fdatasync(fd);
    }
    ::close(fd);
    ::unlink(p.c_str());
    struct statfs fs {};
    if (::statfs(benchDir().c_str(), &fs) == 0 && fs.f_type == 0x01021994) state.SetLabel("tmpfs: not the disk!");
}
BENCHMARK(BM_Fdatasync4KiB)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- One fdatasync of 16 MiB here ---------------------------------------

// Only the flush is timed: of 16 MiB just written at the end of a new file
// (as a Wipe's records reach its journal), or over 16 MiB already on the
// disk (as its zeros reach the image).
void BM_Fdatasync16MiB(benchmark::State& state) {
    const bool overwrite = state.range(0) != 0;
    const std::string p = path("sync16.bin");
    std::vector<uint8_t> b(1u << 20, 7);
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(p.c_str());
        int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        bool ok = fd >= 0;
        for (int pass = overwrite ? 0 : 1; ok && pass < 2; ++pass) {
            for (size_t at = 0; ok && at < (16u << 20); at += b.size())
                ok = ::pwrite(fd, b.data(), b.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(b.size());
            if (pass == 0) ok = ok && ::fdatasync(fd) == 0;
        }
        if (!ok) state.SkipWithError("write failed");
        state.ResumeTiming();
        ::fdatasync(fd);
        state.PauseTiming();
        ::close(fd);
        state.ResumeTiming();
    }
    ::unlink(p.c_str());
    state.SetLabel(overwrite ? "over written blocks" : "new blocks");
}
BENCHMARK(BM_Fdatasync16MiB)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
