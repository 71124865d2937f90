#!/usr/bin/env bash
# torv --check on the 2 GiB FAT16 image of the start-up benchmark (65,517
# clusters of 32 KiB), made fragmented: 400 root files whose chains
# interleave over the whole FAT (file i holds clusters i + 2, i + 402,
# i + 802, ...), so every entry is in use and every chain jumps. Goal: under
# 200 ms. fsck.fat -n runs on the same image for the ratio.
#   bench/check_bench.sh [BUILD_DIR]      (default: build)
# Each figure is the median of 9 runs, wall clock from exec to exit.
set -eu
build=${1:-build}
bin="$build/torv"
[ -x "$bin" ] || { echo "no $bin: build first (make build)"; exit 1; }
command -v mkfs.fat >/dev/null || { echo "mkfs.fat missing (dosfstools): skipped"; exit 0; }
img=$(mktemp "${TMPDIR:-/tmp}/torv-check-XXXXXX.img")
trap 'rm -f "$img"' EXIT
rm -f "$img"
mkfs.fat -C -F 16 -s 64 -S 512 "$img" 2096896 >/dev/null
python3 - "$img" <<'PY'
import struct, sys
path = sys.argv[1]
with open(path, 'r+b') as f:
    boot = f.read(512)
    bps = struct.unpack_from('<H', boot, 11)[0]
    spc = boot[13]
    reserved = struct.unpack_from('<H', boot, 14)[0]
    fats = boot[16]
    root_entries = struct.unpack_from('<H', boot, 17)[0]
    total = struct.unpack_from('<H', boot, 19)[0] or struct.unpack_from('<I', boot, 32)[0]
    spf = struct.unpack_from('<H', boot, 22)[0]
    root = reserved + fats * spf
    data = root + (root_entries * 32 + bps - 1) // bps
    highest = (total - data) // spc + 1
    files = 400
    fat = bytearray(spf * bps)
    struct.pack_into('<HH', fat, 0, 0xFFF8, 0xFFFF)
    records = bytearray(root_entries * 32)
    for i in range(files):
        chain = list(range(i + 2, highest + 1, files))
        for a, b in zip(chain, chain[1:]):
            struct.pack_into('<H', fat, 2 * a, b)
        struct.pack_into('<H', fat, 2 * chain[-1], 0xFFFF)
        rec = bytearray(32)
        rec[0:11] = ('F%07d' % i).encode() + b'BIN'
        rec[11] = 0x20
        struct.pack_into('<HHH', rec, 22, 0x6000, 0x2821, chain[0])
        struct.pack_into('<I', rec, 28, len(chain) * spc * bps)
        records[32 * i:32 * i + 32] = rec
    for k in range(fats):
        f.seek((reserved + k * spf) * bps)
        f.write(fat)
    f.seek(root * bps)
    f.write(records)
PY
python3 - "$bin" "$img" <<'PY'
import statistics, subprocess, sys, time
binary, image = sys.argv[1], sys.argv[2]

def median(cmd, ok):
    times = []
    for _ in range(9):
        t0 = time.perf_counter()
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append((time.perf_counter() - t0) * 1000)
        if r.returncode not in ok:
            sys.exit('%s: exit status %d' % (cmd[0], r.returncode))
    return statistics.median(times)

check = median([binary, '--check', image], (0,))
print('torv --check, 2 GiB fragmented FAT16: %.1f ms (goal < 200 ms)' % check)
try:
    fsck = median(['fsck.fat', '-n', image], (0,))
    print('fsck.fat -n, same image: %.1f ms; --check / fsck.fat = %.2f' % (fsck, check / fsck))
except FileNotFoundError:
    print('fsck.fat missing (dosfstools): no ratio')
PY
