#!/usr/bin/env bash
# torv on a pseudo-terminal that answers none of the start-up queries (no
# cursor position report, no device attributes), as some terminals do: the
# first Ctrl+F3, which xterm sends as CSI 1;5R (the form of a position
# report), opens the import box of the sector editor, and the first Shift+F3
# (CSI 1;2R, which reads like an answer) moves back along the chain. tmux answers the queries itself, so this one
# drives the pty from Python.
. "$(dirname "$0")/lib.sh"

[ -n "${TORV_FIXTURES:-}" ] && [ -f "$TORV_FIXTURES/floppy144.img" ] || e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
command -v python3 >/dev/null 2>&1 || e2e_skip "python3 is not installed"
cp "$TORV_FIXTURES/floppy144.img" "$E2E_TMP/f.img"

for first in ctrl shift; do
python3 - "$TORV_BIN" "$E2E_TMP" "$first" <<'PY' || e2e_fail "the first $first+F3 (see above)"
import fcntl, os, pty, re, select, struct, sys, termios, time, unicodedata

binary, work, first = sys.argv[1], sys.argv[2], sys.argv[3]
pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.chdir(work)
    env = {"PATH": "/usr/bin:/bin", "HOME": work, "TERM": "xterm-256color", "LANG": "C.UTF-8"}
    os.execve(binary, [binary, "f.img"], env)

# A small model of the screen: enough of what the renderer sends (absolute
# moves, clears, colours, UTF-8 text) to read the rows back.
rows = [[" "] * 80 for _ in range(25)]
cy = cx = 0
pending = b""
queries = 0
asked = None  # when the position was first asked for

def width(ch):
    return 2 if unicodedata.east_asian_width(ch) in "WF" else 1

def apply(data):
    global cy, cx, pending, queries, rows, asked
    data = pending + data
    pending = b""
    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x1B:
            m = re.match(rb"\x1b\[([0-?]*)([ -/]*)([@-~])", data[i:])
            if not m:
                if len(data) - i < 32:
                    pending = data[i:]
                    return
                i += 2
                continue
            params, final = m.group(1), m.group(3)
            nums = [int(n) if n.isdigit() else 0 for n in params.split(b";")] if params and params[:1].isdigit() else []
            if final == b"H":
                cy = (nums[0] if nums else 1) - 1
                cx = (nums[1] if len(nums) > 1 else 1) - 1
            elif final == b"G":
                cx = (nums[0] if nums else 1) - 1
            elif final == b"J" and nums[:1] == [2]:
                rows = [[" "] * 80 for _ in range(25)]
            elif final == b"n" and params == b"6":
                queries += 1
                if asked is None:
                    asked = time.monotonic()
            i += m.end()
            continue
        if b < 0x20:
            i += 1
            continue
        n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
        if i + n > len(data):
            pending = data[i:]
            return
        ch = data[i:i + n].decode("utf-8", "replace")
        i += n
        if 0 <= cy < 25 and 0 <= cx < 80:
            rows[cy][cx] = ch
            if width(ch) == 2 and cx + 1 < 80:
                rows[cy][cx + 1] = ""
        cx += width(ch)

def pump(seconds):
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        r, _, _ = select.select([fd], [], [], left)
        if not r:
            return
        try:
            data = os.read(fd, 65536)
        except OSError:
            return
        if not data:
            return
        apply(data)

def screen():
    return "\n".join("".join(r) for r in rows)

def wait_for(text, what, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if text in screen():
            return
        pump(0.1)
    print("FAIL: %s: '%s' never shown" % (what, text))
    print(screen())
    os.kill(pid, 9)
    sys.exit(1)

wait_for("ディスク情報の表示", "the main menu")
if queries == 0:
    print("FAIL: no cursor position query was sent")
    sys.exit(1)
os.write(fd, b"1")
wait_for("sector  :", "the sector editor")
if first == "ctrl":
    # Ctrl+F3 as xterm sends it, as the first key of its form.
    os.write(fd, b"\x1b[1;5R")
    wait_for("以降に書き込む", "the import box after the first Ctrl+F3")
    os.write(fd, b"\x1b")
else:
    # Shift+F3 as the first key of its form: from sector 126 (the first of
    # the second cluster of /DOC, cluster 95) to the last sector of cluster 5.
    os.write(fd, b"\x1bOS")
    wait_for("Sector :", "the jump box")
    os.write(fd, b"126\r")
    wait_for("sector  :      126", "sector 126")
    # Past the time an answer is awaited: from then on the form is a key.
    pump(max(0.0, asked + 0.4 - time.monotonic()))
    os.write(fd, b"\x1b[1;2R")
    wait_for("sector  :       36", "sector 36 after the first Shift+F3")
pump(0.2)
os.write(fd, b"\x1b[21~")
wait_for("ディスク情報の表示", "the menu after F10")
os.write(fd, b"\x1b[21~")
end = time.monotonic() + 10
while time.monotonic() < end:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            print("FAIL: exit status %d" % code)
            sys.exit(1)
        sys.exit(0)
    pump(0.1)
print("FAIL: torv did not end after F10")
os.kill(pid, 9)
sys.exit(1)
PY
done
echo "a terminal that answers no query: ok"
