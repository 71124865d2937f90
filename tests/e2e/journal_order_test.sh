#!/usr/bin/env bash
# The order of the journal's writes, seen with strace: before torv writes
# the image, what it appended to the journal is flushed (fdatasync), once
# per operation, not once per sector or write call. A kill cannot show a
# missing flush (the page cache outlives the process), the system calls
# can. A sector page write and a FAT Write (one changed sector in each copy) in one
# session.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/journal_steps.sh"

for tool in strace python3; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done
strace -f -o /dev/null true >/dev/null 2>&1 || e2e_skip "strace cannot trace here (ptrace not allowed)"
fixture=$(e2e_test_image journal-floppy.img)
img="$E2E_TMP/f.img"
cp "$fixture" "$img"

# The sanitizers' leak check does not run under ptrace.
E2E_ENV="ASAN_OPTIONS=detect_leaks=0" e2e_start_command 80 25 \
    "cd '$E2E_TMP' && strace -f -y -e trace=fdatasync,pwrite64 -o trace.txt $(e2e_quote "$TORV_BIN" f.img)"
e2e_wait_for "Drive : A" 20 || e2e_fail "no main menu"
e2e_keys 1
e2e_wait_for "SEC VI/ED" || e2e_fail "no sector editor"
e2e_keys F1
e2e_wait_for "mode : EDIT" || e2e_fail "no EDIT mode"
e2e_keys Enter
e2e_answer "データを変更します" -l 11
e2e_keys Enter F7
e2e_answer "Yes = Y" y
e2e_wait_gone "Yes = Y" || e2e_fail "the write question stayed"
e2e_keys F10
e2e_wait_for "ディスク情報の表示" || e2e_fail "the sector editor did not return"
fat_write
e2e_wait_gone "ディスクに書き込んでいいですか" || e2e_fail "the FAT write question stayed"
e2e_keys F10
e2e_wait_gone "FAT VI/ED" || e2e_fail "F10 did not leave the FAT editor"
e2e_keys q
status=$(e2e_wait_exit 20) || e2e_fail "torv did not end"
[ "$status" = 0 ] || e2e_fail "exit status $status"

python3 - "$E2E_TMP/trace.txt" <<'PY' || e2e_fail "the journal is not flushed before the image is written (trace in the log)"
import re, sys
events = []
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.match(r"\d+\s+(pwrite64|fdatasync)\(\d+<([^>]*)>", line)
    if not m:
        continue
    call, path = m.groups()
    kind = "journal" if path.endswith(".journal") else "image" if path.endswith("/f.img") else None
    if kind:
        events.append((call, kind))
runs = []  # per run of image writes: the journal flushes since the previous run
flushes, appended, unflushed = 0, False, False
image_runs = 0
in_run = False
for call, kind in events:
    if kind == "journal" and call == "pwrite64":
        unflushed = True
        in_run = False
    elif kind == "journal" and call == "fdatasync":
        if unflushed:
            flushes += 1
        unflushed = False
        in_run = False
    elif kind == "image" and call == "pwrite64":
        if unflushed:
            print("an image write follows a journal append that was not flushed")
            sys.exit(1)
        if not in_run:
            runs.append(flushes)
            flushes = 0
            in_run = True
if len(runs) != 2:
    print("expected two operations reaching the image, saw", len(runs), events)
    sys.exit(1)
# The session header's flush, then one per operation.
if runs != [2, 1]:
    print("journal flushes before each operation's image writes:", runs, "(one each, and the header's)")
    sys.exit(1)
# The FAT Write asks for a disk reset: the image is flushed once its
# writes are applied, not before.
last_write = max(i for i, (c, k) in enumerate(events) if k == "image" and c == "pwrite64")
if ("fdatasync", "image") not in events[last_write + 1:]:
    print("the image is not flushed after the FAT Write reached it")
    sys.exit(1)
image_writes = sum(1 for c, k in events if k == "image" and c == "pwrite64")
if image_writes != 1 + 2:
    print("image writes:", image_writes)
    sys.exit(1)
PY
exit 0
