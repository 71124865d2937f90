#!/usr/bin/env bash
# Start-up time to the first drawn menu, and peak memory, of the built torv on
# a 2 GiB FAT16 image (65,517 clusters). Goals: under 50 ms, under 16 MiB.
#   bench/startup_bench.sh [BUILD_DIR]      (default: build)
# The binary runs on a pseudo-terminal of 80x25; the time runs from the start
# of the process to the moment the menu's title has been written, then 'q'
# quits. Each figure is the median of the runs; memory is the editor
# process's peak resident set (wait4), with and without the loader.
set -eu
build=${1:-build}
bin="$build/torv"
[ -x "$bin" ] || { echo "no $bin: build first (make build)"; exit 1; }
command -v mkfs.fat >/dev/null || { echo "mkfs.fat missing (dosfstools): skipped"; exit 0; }
img=$(mktemp "${TMPDIR:-/tmp}/torv-startup-XXXXXX.img")
trap 'rm -f "$img"' EXIT
rm -f "$img"
mkfs.fat -C -F 16 -s 64 -S 512 "$img" 2096896 >/dev/null
python3 - "$bin" "$img" <<'PY'
import fcntl, os, pty, select, statistics, struct, sys, termios, time

binary, image = sys.argv[1], sys.argv[2]
TITLE = b"T O R V"

def run(extra):
    t0 = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        os.execve(binary, [binary] + extra + [image], env)
    seen, out, elapsed = False, b"", None
    deadline = t0 + 10
    while time.perf_counter() < deadline:
        r, _, _ = select.select([fd], [], [], 0.5)
        if not r:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
        # Terminal queries (cursor position, device attributes) get an answer.
        if b"\x1b[6n" in chunk:
            os.write(fd, b"\x1b[25;80R")
        if b"\x1b[c" in chunk or b"\x1b[0c" in chunk:
            os.write(fd, b"\x1b[?62;22c")
        if b"\x1b[?u" in chunk:
            os.write(fd, b"\x1b[?0u")
        if not seen and TITLE in out.replace(b"\x1b[", b"\x1b[").replace(b"  ", b" "):
            elapsed = time.perf_counter() - t0
            seen = True
            os.write(fd, b"q")
    if not seen:
        os.kill(pid, 9)
    _, status, usage = os.wait4(pid, 0)
    # Drain and close.
    try:
        os.close(fd)
    except OSError:
        pass
    return elapsed, usage.ru_maxrss / 1024.0

for label, extra in (("stand-alone (--no-loader)", ["--no-loader"]), ("with the loader", [])):
    times, mems = [], []
    for _ in range(15):
        t, m = run(extra)
        if t is None:
            print(f"{label}: the menu title never appeared")
            sys.exit(1)
        times.append(t * 1000)
        mems.append(m)
    print(f"{label}: start-up to the drawn menu median {statistics.median(times):.1f} ms "
          f"(min {min(times):.1f}, max {max(times):.1f}); peak memory {max(mems):.1f} MiB "
          f"(goals: 50 ms, 16 MiB)")
PY
