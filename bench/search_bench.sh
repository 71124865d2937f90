#!/usr/bin/env bash
# The sector editor's search over a whole 2 GiB FAT16 volume for a pattern it
# does not hold, against grep on the same file in the same run.
#   bench/search_bench.sh [BUILD_DIR]      (default: build)
# The image is made with mkfs.fat (65,517 clusters of 32 KiB) and its data
# area filled with random bytes. torv runs on a pseudo-terminal of 80x25
# through its own drive layer, twice: as it starts (the image file scanned
# in place through its mapping) and with TORV_NO_MAP=1 (every run of sectors
# read with pread into an aligned buffer, as for block devices). A search's
# time runs from the "y" that starts it to the "not found" report on the
# screen. grep is LC_ALL=C grep -c -F -a PATTERN IMAGE, timed between torv's
# searches. The image is read once before, so the page cache is warm for
# both. Each figure is the median of three runs; the goals are torv/grep
# <= 0.4 mapped and <= 0.5 read. Then a key is pressed while a search runs,
# and the time until the "stopped" report shows is measured (goal: within
# 50 ms).
# TORV_SEARCH_IMAGE=path keeps the generated image there for later runs.
set -eu
build=${1:-build}
bin="$build/torv"
[ -x "$bin" ] || { echo "no $bin: build first (make build)"; exit 1; }
command -v mkfs.fat >/dev/null || { echo "mkfs.fat missing (dosfstools): skipped"; exit 0; }

img=${TORV_SEARCH_IMAGE:-}
if [ -z "$img" ]; then
    img=$(mktemp "${TMPDIR:-/tmp}/torv-search-XXXXXX.img")
    trap 'rm -f "$img"' EXIT
    rm -f "$img"
fi
if [ ! -s "$img" ]; then
    mkfs.fat -C -F 16 -s 64 -S 512 "$img" 2096896 >/dev/null
    # The data area starts behind the reserved sectors, the FATs and the root.
    data=$(python3 -c '
import struct, sys
b = open(sys.argv[1], "rb").read(512)
bps, res, fats, root, spf = struct.unpack_from("<H", b, 11)[0], struct.unpack_from("<H", b, 14)[0], b[16], struct.unpack_from("<H", b, 17)[0], struct.unpack_from("<H", b, 22)[0]
print((res + fats * spf + (root * 32 + bps - 1) // bps) * bps)' "$img")
    size=$(stat -c %s "$img")
    dd if=/dev/urandom of="$img" bs=4M seek="$data" oflag=seek_bytes conv=notrunc iflag=fullblock \
        count=$(((size - data) / 4194304)) status=none
fi

pattern='zQ9#kV2!mX7@pL4$wR8&'
cat "$img" > /dev/null
if [ "$(LC_ALL=C grep -c -F -a "$pattern" "$img" || true)" != 0 ]; then
    echo "the random data holds the pattern: run again"
    exit 1
fi

python3 - "$bin" "$img" "$pattern" <<'PY'
import fcntl, os, pty, re, select, statistics, struct, subprocess, sys, termios, time

binary, image, pattern = sys.argv[1], sys.argv[2], sys.argv[3]
CSI = re.compile(rb"\x1b\[[0-9;?<=>]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78]")

grep_cpu = []

def grep_time():
    r0 = os.times()
    t0 = time.perf_counter()
    subprocess.run(["grep", "-c", "-F", "-a", pattern, image], env=dict(os.environ, LC_ALL="C"),
                   stdout=subprocess.DEVNULL, check=False)
    t1 = time.perf_counter()
    r1 = os.times()
    grep_cpu.append(r1.children_user + r1.children_system - r0.children_user - r0.children_system)
    return t1 - t0

def cpu_seconds(pid):
    # user + system time of the program's processes (the loader and the
    # editor it starts), from /proc
    try:
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        children = open("/proc/%d/task/%d/children" % (pid, pid)).read().split()
    except OSError:
        return 0.0
    own = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return own + sum(cpu_seconds(int(c)) for c in children)

class Torv:
    def __init__(self):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
            os.execve(binary, [binary, image], env)
        self.seen = b""

    def pump(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return
        chunk = os.read(self.fd, 1 << 20)
        # Terminal queries get an answer.
        if b"\x1b[6n" in chunk:
            os.write(self.fd, b"\x1b[25;80R")
        if b"\x1b[c" in chunk or b"\x1b[0c" in chunk:
            os.write(self.fd, b"\x1b[?62;22c")
        if b"\x1b[?u" in chunk:
            os.write(self.fd, b"\x1b[?0u")
        self.seen += chunk

    def wait_for(self, text, limit=120):
        want = text.encode()
        deadline = time.perf_counter() + limit
        while time.perf_counter() < deadline:
            if want in CSI.sub(b"", self.seen):
                return time.perf_counter()
            self.pump(0.002)
        raise SystemExit("torv never showed %r" % text)

    def send(self, data):
        self.seen = b""
        os.write(self.fd, data)

    def quit(self):
        # The loader and the editor it started: both go, so that the next
        # start finds the image unlocked.
        def tree(pid):
            try:
                kids = open("/proc/%d/task/%d/children" % (pid, pid)).read().split()
            except OSError:
                kids = []
            return [pid] + [p for k in kids for p in tree(int(k))]
        pids = tree(self.pid)
        for p in pids:
            try:
                os.kill(p, 9)
            except OSError:
                pass
        os.waitpid(self.pid, 0)
        for p in pids[1:]:
            while os.path.exists("/proc/%d" % p):
                time.sleep(0.01)

F5 = b"\x1b[15~"

def measure(extra_env):
    os.environ.pop("TORV_NO_MAP", None)
    os.environ.update(extra_env)
    t = Torv()
    t.wait_for("T O R V", 10)
    t.send(b"1")
    t.wait_for("sector  : ", 10)
    grep_runs, torv_runs, torv_cpu = [], [], []
    for run in range(3):
        grep_runs.append(grep_time())
        t.send(F5)
        t.wait_for("検索文字列", 10)
        t.send(pattern.encode() if run == 0 else b"")
        time.sleep(0.05)
        t.send(b"\r")
        t.wait_for("よろしいですか", 10)
        cpu0 = cpu_seconds(t.pid)
        t.send(b"y")
        start = time.perf_counter()
        end = t.wait_for("見つかりません")
        torv_runs.append(end - start)
        torv_cpu.append(cpu_seconds(t.pid) - cpu0)
        t.send(b" ")
        time.sleep(0.2)

    stops = []
    delay = 0.05
    while len(stops) < 3 and delay > 0.001:
        # Back to sector 0 (F4, then 0 in the sector field), so that each
        # search starts at the data area's start and runs long enough to be
        # stopped; a search that ends first is made again with the key sooner.
        t.send(b"\x1b[14~")
        time.sleep(0.3)
        t.send(b"0")
        time.sleep(0.05)
        t.send(b"\r")
        time.sleep(0.3)
        t.send(F5)
        t.wait_for("検索文字列", 10)
        t.send(b"\r")
        t.wait_for("よろしいですか", 10)
        t.send(b"y")
        time.sleep(delay)
        t.send(b"x")
        start = time.perf_counter()
        deadline = start + 10
        while True:
            shown = CSI.sub(b"", t.seen)
            if "検索を中止します".encode() in shown:
                stops.append(time.perf_counter() - start)
                break
            if "見つかりません".encode() in shown:
                delay /= 2
                break
            if time.perf_counter() > deadline:
                raise SystemExit("torv never showed the end of the search")
            t.pump(0.002)
        t.send(b" ")
        time.sleep(0.2)
    t.quit()
    return grep_runs, torv_runs, torv_cpu, stops

sectors = os.path.getsize(image) // 512
print("search of %d sectors for an absent pattern (median of 3):" % sectors)
for name, env, goal in (("mapped", {}, 0.4), ("pread", {"TORV_NO_MAP": "1"}, 0.5)):
    grep_cpu.clear()
    grep_runs, torv_runs, torv_cpu, stops = measure(env)
    tm, gm = statistics.median(torv_runs), statistics.median(grep_runs)
    print("%s (the image %s):" % (name, "scanned in its mapping" if not env else "read with pread"))
    print("  torv  %.3f s  (%s)" % (tm, ", ".join("%.3f" % x for x in torv_runs)))
    print("  grep  %.3f s  (%s)" % (gm, ", ".join("%.3f" % x for x in grep_runs)))
    print("  ratio torv/grep %.2f (goal <= %.1f)" % (tm / gm, goal))
    print("  processor time (user + system, median): torv %.2f s, grep %.2f s"
          % (statistics.median(torv_cpu), statistics.median(grep_cpu)))
    if stops:
        print("  a key during the search: stopped report after %.1f ms (median; runs %s; goal <= 50 ms)"
              % (statistics.median(stops) * 1000, ", ".join("%.1f" % (x * 1000) for x in stops)))
    else:
        print("  a key during the search: every search ended before the key came")
PY
