#!/usr/bin/env bash
# The FAT editor's surface check of a whole 2 GiB FAT16 volume on a block
# device, against `dd iflag=direct bs=1M` and `badblocks -sv` of the same
# device. Goal: torv's check takes at most 1.5 times as long as dd.
#   bench/check_device_bench.sh [BUILD_DIR]      (default: build)
# Needs root and a loop device: the image is attached read-only with
# `losetup -f --show -r`; without root, or where losetup fails, the script
# says so and stops. TORV_BAD_SECTORS names a few sectors of the device (a
# cluster's first and last sector, a range across two clusters, the last
# cluster): the findings the check lists in a tmux pane of 80x25 must be
# exactly the clusters of those sectors. The time is taken on a
# pseudo-terminal of 80x25, from the Enter that starts the check of clusters
# 2 .. highest to the box "チェックは終了しました。", with those bad sectors
# and without. Each figure is the median of three runs.
set -eu
build=${1:-build}
bin="$build/torv"
[ -x "$bin" ] || { echo "no $bin: build first (make build)"; exit 1; }
for tool in mkfs.fat losetup tmux dd badblocks python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing: skipped"; exit 0; }
done
if [ "$(id -u)" != 0 ]; then
    echo "needs root for a loop device (losetup): skipped"
    exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/torv-checkdev-XXXXXX")
dev=""
sock="$work/tmux.sock"
cleanup() {
    tmux -S "$sock" kill-server >/dev/null 2>&1 || true
    [ -n "$dev" ] && losetup -d "$dev" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
img="$work/vol.img"
mkfs.fat -C -F 16 -s 64 -S 512 "$img" 2096896 >/dev/null
if ! dev=$(losetup -f --show -r "$img" 2>"$work/losetup.err"); then
    dev=""
    echo "losetup failed: $(cat "$work/losetup.err"); skipped"
    exit 0
fi

# The volume's geometry from its boot sector: the first data sector, the
# sectors per cluster and the highest cluster.
read -r first spc highest < <(python3 - "$img" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read(512)
bps, spc, res, nfat, roots, tot16 = struct.unpack_from("<HBHBHH", b, 11)
fatsz = struct.unpack_from("<H", b, 22)[0]
tot = tot16 or struct.unpack_from("<I", b, 32)[0]
first = res + nfat * fatsz + (roots * 32 + bps - 1) // bps
print(first, spc, (tot - first) // spc + 1)
PY
)
sector() { echo $((first + ($1 - 2) * spc + $2)); }
# The bad sectors and the clusters they fall in.
bad="A:$(sector 2 0),A:$(sector 1000 $((spc - 1))),A:$(sector 33000 17),A:$(sector 50000 $((spc - 1)))-$(sector 50001 0),A:$(sector "$highest" 5)"
want=$(printf '%04X\n' 2 1000 33000 50000 50001 "$highest" | sort)

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s.%N; }

dd_runs=""
for _ in 1 2 3; do
    t0=$(now)
    dd if="$dev" of=/dev/null iflag=direct bs=1M status=none
    dd_runs="$dd_runs $(echo "$(now) - $t0" | bc -l)"
done
dd_time=$(echo $dd_runs | tr ' ' '\n' | median)
t0=$(now)
badblocks -sv "$dev" >/dev/null 2>&1
bb_time=$(echo "$(now) - $t0" | bc -l)

# The time of one check of clusters 2 .. highest, torv on a pseudo-terminal
# of 80x25 read by this script (a terminal multiplexer reading the screen
# would take part in the figure): from the Enter that starts it to the
# moment the box "チェックは終了しました。" has been written.
check_time() {
    python3 - "$bin" "$dev" "$(printf '%x' "$highest")" "$1" <<'PY'
import fcntl, os, pty, select, struct, sys, termios, time
binary, dev, last, bad = sys.argv[1:5]
pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    env.pop("TORV_BAD_SECTORS", None)
    if bad:
        env["TORV_BAD_SECTORS"] = bad
    os.execve(binary, [binary, dev], env)
seen = b""
def until(text, timeout):
    global seen
    end = time.time() + timeout
    while time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                seen += os.read(fd, 1 << 20)
            except OSError:
                return False
            if text and text.encode() in seen:
                seen = b""
                return True
    seen = b""
    return not text
if not until("T O R V", 10):
    sys.exit("torv did not start")
for keys in (b"2", b"\x1b[20~", b"2\r", last.encode()):  # FAT editor, F9, first, last
    os.write(fd, keys)
    until("", 0.4)
t0 = time.perf_counter()
os.write(fd, b"\r")
if not until("チェックは終了", 300):
    sys.exit("the check did not end")
print(f"{time.perf_counter() - t0:.4f}")
for keys in (b"\r", b"q", b"q"):
    os.write(fd, keys)
    until("", 0.2)
os.kill(pid, 15)
os.waitpid(pid, 0)
PY
}

# The findings the report lists, read from a tmux pane after a check.
list_findings() {
    tmux -S "$sock" kill-server >/dev/null 2>&1 || true
    tmux -S "$sock" new-session -d -x 80 -y 25 "env TERM=xterm-256color LANG=C.UTF-8 TORV_BAD_SECTORS=$bad '$bin' '$dev'; sleep 60"
    for keys in 2 F9 "2 Enter" "$(printf '%x' "$highest")"; do
        sleep 0.4
        # shellcheck disable=SC2086
        tmux -S "$sock" send-keys $keys
    done
    sleep 0.2
    tmux -S "$sock" send-keys Enter
    local i=0
    while ! tmux -S "$sock" capture-pane -p | grep -q -F "チェックは終了しました"; do
        i=$((i + 1))
        [ "$i" -lt 600 ] || { echo "the check in tmux did not end" >&2; break; }
        sleep 0.1
    done
    tmux -S "$sock" capture-pane -p | sed -n 's/.*│ *\([0-9A-F]\{4\}\) 未使用.*/\1/p' | sort
    tmux -S "$sock" send-keys Enter q q
    sleep 0.3
    tmux -S "$sock" kill-server >/dev/null 2>&1 || true
}

findings=$(list_findings)
if [ "$findings" != "$want" ]; then
    echo "FINDINGS DIFFER: TORV_BAD_SECTORS gives $(echo $want), the check listed $(echo $findings)"
    exit 1
fi
torv_runs=""
plain_runs=""
for _ in 1 2 3; do
    torv_runs="$torv_runs $(check_time "$bad")"
    plain_runs="$plain_runs $(check_time "")"
done
torv_time=$(echo $torv_runs | tr ' ' '\n' | median)
plain_time=$(echo $plain_runs | tr ' ' '\n' | median)

echo "device $dev: $(blockdev --getsize64 "$dev") bytes, FAT16, $spc sectors per cluster, clusters 2 .. $(printf '%x' "$highest")"
echo "processor: $(lscpu | sed -n 's/^Model name: *//p' | head -1)"
printf 'dd iflag=direct bs=1M   %.3f s\n' "$dd_time"
printf 'badblocks -sv           %.3f s\n' "$bb_time"
printf 'torv check, 6 bad spots %.3f s  (%.2f x dd; findings as TORV_BAD_SECTORS: %s)\n' "$torv_time" \
    "$(echo "$torv_time / $dd_time" | bc -l)" "$(echo $want)"
printf 'torv check, no bad spot %.3f s  (%.2f x dd)\n' "$plain_time" "$(echo "$plain_time / $dd_time" | bc -l)"
printf 'goal: at most 1.5 x dd: %s\n' "$(echo "$torv_time <= 1.5 * $dd_time" | bc -l | sed 's/1/met/;s/0/MISSED/')"
