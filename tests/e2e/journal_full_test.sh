#!/usr/bin/env bash
# No room for the journal. At start-up (TORV_JOURNAL_FULL_AFTER=0, and a
# full tmpfs): torv says so and opens the image read-only, a page write
# fails with the sector editor's report. During an operation (the switch at
# a few KiB, and a small tmpfs): a Copy onto the drive fails with the
# directory editor's report, nothing of it reaches the image or stays in the
# journal, and a smaller write after it is journaled and can be undone. The
# tmpfs part needs mount (root); where it cannot mount it says so and the
# rest still runs.
. "$(dirname "$0")/lib.sh"

for tool in cmp dd; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done
fixture=$(e2e_test_image journal-floppy.img)
img="$E2E_TMP/f.img"

# start ARGS...: torv on a fresh copy, with E2E_ENV as set by the caller.
# With NOTICE=1 the start is to say in a box that the journal cannot be
# written.
start() {
    cp "$fixture" "$img"
    e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" "$@" f.img) 2>err.txt"
    if [ "${NOTICE:-}" = 1 ]; then
        e2e_wait_for "ジャーナルが書けないので" || e2e_fail "no box about the journal at the start"
        e2e_keys Space
    fi
    e2e_wait_for "Drive : A" || e2e_fail "no main menu"
}

# page_write BYTE REPORT: sector 0's byte 1 written; REPORT is the box
# expected after it ("" for none).
page_write() {
    e2e_keys 1
    e2e_wait_for "SEC VI/ED" || e2e_fail "no sector editor"
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "no EDIT mode"
    e2e_keys Right Enter
    e2e_answer "データを変更します" -l "$1"
    e2e_keys Enter F7
    e2e_answer "Yes = Y" y
    e2e_wait_gone "Yes = Y" || e2e_fail "the write question stayed"
    if [ -n "$2" ]; then
        e2e_wait_for "$2" || e2e_fail "page write: no report '$2'"
        e2e_keys Space
        e2e_wait_gone "$2" || e2e_fail "the report stayed"
        # Leaving asks again about the page that was not written.
        e2e_keys F10
        e2e_answer "Yes = Y" n
    else
        e2e_keys F10
    fi
    e2e_wait_for "ディスク情報の表示" || e2e_fail "the sector editor did not return"
}

copy_fails() {
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "no directory editor"
    e2e_wait_for "BIG" || e2e_fail "the root is not listed"
    e2e_keys Down Down Down
    sleep 0.2
    e2e_keys F3
    e2e_answer "COPY先のディレクトリは" -l 'A:\SUB'
    e2e_keys Enter
    e2e_answer "COPYは失敗しました" Space
    e2e_wait_gone "COPYは失敗しました" || e2e_fail "the copy report stayed"
    e2e_keys F10
    e2e_wait_gone "Filename Ext" || e2e_fail "F10 did not leave the directory editor"
    cmp -s "$img" "$fixture" || e2e_fail "the failed copy changed the image"
}

quit() {
    e2e_keys q
    status=$(e2e_wait_exit 10) || e2e_fail "torv did not end"
    e2e_stop
}

# full_at_start ARGS...: no room at all.
full_at_start() {
    page_write 66 "ディスクに書き込めません"
    quit
    grep -q "journal" "$E2E_TMP/err.txt" || e2e_fail "no word of the journal: $(cat "$E2E_TMP/err.txt")"
    grep -q "A: opened read-only" "$E2E_TMP/err.txt" || e2e_fail "not opened read-only: $(cat "$E2E_TMP/err.txt")"
    cmp -s "$img" "$fixture" || e2e_fail "the image changed without a journal"
}

# full_in_operation ARGS...: room for small writes only.
full_in_operation() {
    copy_fails
    page_write 67 ""
    quit
    [ "$(dd if="$img" bs=1 skip=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' ')" = 67 ] || e2e_fail "the page was not written"
    "$TORV_BIN" "$@" --history f.img > "$E2E_TMP/history" 2>&1 || e2e_fail "--history: $(cat "$E2E_TMP/history")"
    grep -q "Copy onto" "$E2E_TMP/history" && e2e_fail "the failed copy is in the journal: $(cat "$E2E_TMP/history")"
    grep -q "page write at sector 0x0" "$E2E_TMP/history" || e2e_fail "the page write is not in the journal"
    (cd "$E2E_TMP" && "$TORV_BIN" "$@" --undo f.img) >/dev/null 2>&1 || e2e_fail "the page write cannot be undone"
    cmp -s "$img" "$fixture" || e2e_fail "the undo did not bring the image back"
}

# ---- The fault switch ----
E2E_ENV="TORV_JOURNAL_FULL_AFTER=0" NOTICE=1 start
full_at_start
rm -rf "$XDG_STATE_HOME"
E2E_ENV="TORV_JOURNAL_FULL_AFTER=6000" start
cd "$E2E_TMP"
full_in_operation
rm -rf "$XDG_STATE_HOME"
E2E_ENV=""

# ---- A small tmpfs ----
mnt="$E2E_TMP/small"
mkdir -p "$mnt"
if ! mount -t tmpfs -o size=64k,mode=0700 tmpfs "$mnt" 2>/dev/null; then
    echo "journal_full_test: cannot mount a tmpfs here (not root?): its part is left out" >&2
    exit 0
fi
trap 'umount "$mnt" 2>/dev/null; e2e_cleanup' EXIT
# 56 KiB taken: room for the session and a page write, not for the copy.
dd if=/dev/zero of="$mnt/fill" bs=1k count=56 2>/dev/null
start --journal-dir "$mnt/j"
full_in_operation --journal-dir "$mnt/j"
rm -rf "$mnt/j"
dd if=/dev/zero of="$mnt/fill2" bs=1k count=64 2>/dev/null
NOTICE=1 start --journal-dir "$mnt/j"
full_at_start
exit 0
