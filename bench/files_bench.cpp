// The file services on a 64 MiB FAT16 volume in memory: writing an 8 MiB file
// in 32 KiB blocks (the directory editor's copy loop) and reading it back,
// and the pager's byte-by-byte reading in text mode.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fake.h"
#include "platform/files.h"

namespace {

// Lets mkfs.fat format a temporary file, loads it into memory and deletes it at once; the process
// id in the name keeps parallel runs apart. The vector stays empty if mkfs.fat fails, which the
// benchmarks check first.
const std::vector<uint8_t>& volume() {
    static const std::vector<uint8_t> image = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/torv-bench-files-" + std::to_string(::getpid()) + ".img";
        std::string cmd = "mkfs.fat -C -F 16 -s 4 -S 512 '" + p + "' 65536 >/dev/null 2>&1";
        std::vector<uint8_t> data;
        if (std::system(cmd.c_str()) == 0) {
            std::ifstream in(p, std::ios::binary);
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ::unlink(p.c_str());
        return data;
    }();
    return image;
}

constexpr size_t kFileBytes = 8u << 20;

// Repeats the block until kFileBytes is reached, 256 writes for 32 KiB. The block must not be
// empty, or the loop would not end, and its size should divide kFileBytes, or the file comes out
// longer. If the open fails, nothing is written.
void writeFile(const char* path, const std::vector<uint8_t>& block) {
    plat::File* f = plat::fileOpen(path, "w+b");
    for (size_t done = 0; f && done < kFileBytes; done += block.size()) plat::fileWrite(f, block.data(), block.size());
    if (f) plat::fileClose(f);
}

void BM_WriteEightMiBIn32KiBBlocks(benchmark::State& state) {
    if (volume().empty()) {
        state.SkipWithError("mkfs.fat not available");
        return;
    }
    std::vector<uint8_t> block(32768, 0x5A);
    for (auto _ : state) {
        state.PauseTiming();
        // A new machine and volume for each pass, set up with the clock stopped, so the file is
        // created on an empty disk instead of replacing the last pass's file. volume() is const,
        // so the shared image stays as formatted.
        plat::FakeScope scope;
        scope.fake.addDrive(volume());
        state.ResumeTiming();
        writeFile("A:\\BIG.BIN", block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_WriteEightMiBIn32KiBBlocks)->Unit(benchmark::kMillisecond);

void BM_ReadEightMiBIn32KiBBlocks(benchmark::State& state) {
    if (volume().empty()) {
        state.SkipWithError("mkfs.fat not available");
        return;
    }
    plat::FakeScope scope;
    scope.fake.addDrive(volume());
    std::vector<uint8_t> block(32768, 0x5A);
    // Written once before the timing starts; the block then serves as the read buffer.
    writeFile("A:\\BIG.BIN", block);
    for (auto _ : state) {
        plat::File* f = plat::fileOpen("A:\\BIG.BIN", "rb");
        size_t total = 0, n;
        while ((n = plat::fileRead(f, block.data(), block.size())) > 0) total += n;
        plat::fileClose(f);
        benchmark::DoNotOptimize(total);
        // The total has to match what writeFile wrote, so a read that ends early cannot pass as a
        // fast one.
        if (total != kFileBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_ReadEightMiBIn32KiBBlocks)->Unit(benchmark::kMillisecond);

void BM_TextGetcOneMiB(benchmark::State& state) {
    if (volume().empty()) {
        state.SkipWithError("mkfs.fat not available");
        return;
    }
    plat::FakeScope scope;
    scope.fake.addDrive(volume());
    // A line is 80 bytes with its CR LF, so the text stops at 13,108 lines, 1,048,640 bytes,
    // slightly over 1 MiB.
    std::string line = std::string(78, 'x') + "\r\n";
    std::vector<uint8_t> text;
    while (text.size() < (1u << 20)) text.insert(text.end(), line.begin(), line.end());
    // Written in binary so that the CR LF pairs reach the disk as they are; the timed loop opens
    // the file in text mode.
    plat::File* w = plat::fileOpen("A:\\TEXT.TXT", "wb");
    plat::fileWrite(w, text.data(), text.size());
    plat::fileClose(w);
    for (auto _ : state) {
        plat::File* f = plat::fileOpen("A:\\TEXT.TXT", "r");
        long count = 0;
        while (plat::fileGetc(f) >= 0) ++count;
        plat::fileClose(f);
        benchmark::DoNotOptimize(count);
    }
    // The rate counts the file's bytes, not the characters fileGetc returned.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextGetcOneMiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
