#!/usr/bin/env bash
# The sector editor's search over a whole 2 GiB FAT16 volume for a pattern it
# does not hold: the raw image against the same disk as qcow2, served by the
# qemu-nbd torv starts.
#   bench/nbd_search_bench.sh [BUILD_DIR]      (default: build)
# The image is made with mkfs.fat (65,517 clusters of 32 KiB), its data area
# filled with random bytes, and converted with qemu-img convert -O qcow2.
# torv runs in tmux at 80x25; a search's time runs from the "y" that starts
# it to the "not found" report on the screen (the screen polled every 20 ms).
# Each figure is the median of three runs, after one run that warms the
# page cache.
set -eu
build=${1:-build}
bin="$build/torv"
[ -x "$bin" ] || { echo "no $bin: build first (make build)"; exit 1; }
for tool in mkfs.fat qemu-img qemu-nbd tmux python3; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 0; }
done
grep -a -q -F "qemu-nbd is not installed" "$bin" || { echo "$bin was built without libnbd: skipped"; exit 0; }

work=$(mktemp -d "${TMPDIR:-/tmp}/torv-nbd-bench-XXXXXX")
sock="torv-nbd-bench-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
img="$work/disk.img"
mkfs.fat -C -F 16 -s 64 -S 512 "$img" 2096896 >/dev/null
data=$(python3 -c '
import struct, sys
b = open(sys.argv[1], "rb").read(512)
bps, res, fats, root, spf = struct.unpack_from("<H", b, 11)[0], struct.unpack_from("<H", b, 14)[0], b[16], struct.unpack_from("<H", b, 17)[0], struct.unpack_from("<H", b, 22)[0]
print((res + fats * spf + (root * 32 + bps - 1) // bps) * bps)' "$img")
size=$(stat -c %s "$img")
dd if=/dev/urandom of="$img" bs=4M seek="$data" oflag=seek_bytes conv=notrunc iflag=fullblock \
    count=$(((size - data) / 4194304)) status=none
qemu-img convert -f raw -O qcow2 "$img" "$work/disk.qcow2"
pattern='zQ9#kV2!mX7@pL4$wR8&'

# search IMAGE: seconds from the question's "y" to the report.
runs=0
search() {
    # A server of its own for each start: one still going away refuses a session.
    tmux -L "$sock" kill-server 2>/dev/null || true
    runs=$((runs + 1))
    sock="torv-nbd-bench-$$-$runs"
    tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
        "env LANG=C.UTF-8 TERM=xterm-256color TMPDIR='$work' '$bin' --no-loader --read-only '$1'; sleep 30"
    python3 - "$sock" "$pattern" <<'PY'
import subprocess, sys, time
sock, pattern = sys.argv[1], sys.argv[2]
def screen():
    return subprocess.run(["tmux", "-L", sock, "capture-pane", "-p"], capture_output=True, text=True).stdout
def keys(*k, literal=False):
    subprocess.run(["tmux", "-L", sock, "send-keys"] + (["-l"] if literal else []) + list(k), check=True)
def wait(text, limit=600):
    end = time.time() + limit
    while time.time() < end:
        if text in screen():
            return True
        time.sleep(0.02)
    sys.exit("timed out waiting for " + text)
wait("Drive : A", 30)
keys("1"); wait("mode : VIEW", 10)
keys("F5"); wait("検索文字列", 10)
keys(pattern, literal=True); keys("Enter"); wait("よろしいですか", 10)
t0 = time.perf_counter()
keys("y"); wait("見つかりません")
print("%.3f" % (time.perf_counter() - t0))
PY
}

median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
for which in disk.img disk.qcow2; do
    search "$work/$which" >/dev/null
    search "$work/$which" > "$work/a"; search "$work/$which" > "$work/b"; search "$work/$which" > "$work/c"
    a=$(cat "$work/a") b=$(cat "$work/b") c=$(cat "$work/c")
    printf '%-12s search of 2 GiB: %s s (runs %s %s %s)\n' "$which" "$(median "$a" "$b" "$c")" "$a" "$b" "$c"
done
