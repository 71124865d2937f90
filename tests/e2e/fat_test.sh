#!/usr/bin/env bash
# The FAT editor in the built binary, opened from the main menu on copies of
# the fixture images (two FATs, one FAT, 2048-byte sectors, a partitioned
# disk): a free cluster's entry is marked bad and written, and the image
# then differs from the original in exactly that entry of each FAT copy
# (cmp), mdir shows one cluster less free and fsck.fat -n finds it clean. A
# chain built by hand with Shift+Enter in both terminal encodings, then
# taken back with Esc. The trace panel at 132x50 on a file's chain and on a
# loop. With --read-only, Write reports the failure and the image stays as
# it was.
. "$(dirname "$0")/lib.sh"

[ -n "${TORV_FIXTURES:-}" ] && [ -f "$TORV_FIXTURES/floppy144.img" ] || e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
for tool in mdir fsck.fat cmp; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done

img="$E2E_TMP/f.img"

answer() {
    e2e_wait_for "Yes = Y" || e2e_fail "no question for $2"
    e2e_keys "$1"
    e2e_wait_gone "Yes = Y" || e2e_fail "the question for $2 stayed"
}

# panel_shows CAPTION VALUE: a line of the pane holds the caption and then
# the value at the right edge of the panel (within 3 s).
panel_shows() {
    local i=0
    while [ "$i" -lt 30 ]; do
        e2e_capture | grep -q -E "$1[ 　]+$2 │" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

free_bytes() { mdir -i "$1" :: 2>/dev/null | sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' | tr -d ' '; }

# open_fat W H IMAGE-ARGS...: torv on the copy, the menu's FAT item.
open_fat() {
    local w=$1 h=$2
    shift 2
    e2e_start_command "$w" "$h" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" "$@")"
    e2e_wait_for "Drive : A" || e2e_fail "${w}x$h: no main menu"
    e2e_keys 2
    e2e_wait_for "FAT VI/ED" || e2e_fail "${w}x$h: the menu did not open the FAT editor"
    e2e_wait_for "mode : VIEW" || e2e_fail "${w}x$h: no VIEW mode word"
}

# jump_edit CLUSTER VALUE: EDIT mode, jump to the cluster, type the value.
jump_edit() {
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "F1 did not enter EDIT"
    e2e_keys F4
    e2e_wait_for "ジャンプしたい" || e2e_fail "no jump prompt"
    e2e_text "$1"
    e2e_keys Enter
    e2e_wait_gone "ジャンプしたい" || e2e_fail "the jump prompt stayed"
    e2e_keys Enter
    e2e_wait_for "データを変更します" || e2e_fail "no entry box"
    e2e_keys DC DC DC DC
    e2e_text "$2"
    e2e_keys Enter
    e2e_wait_gone "データを変更します" || e2e_fail "the entry box stayed"
    e2e_wait_for " $2 " || e2e_fail "the grid does not show $2"
}

quit_to_shell() {
    e2e_keys F10
    e2e_wait_gone "FAT VI/ED" || e2e_fail "F10 did not leave the editor"
    e2e_keys q
    status=$(e2e_wait_exit 10) || e2e_fail "torv did not end"
    [ "$status" = 0 ] || e2e_fail "exit status $status"
}

# fsck_clean TARGET: fsck.fat -n on the image, or on the partition that an
# mtools target IMAGE@@1M names (copied out, as fsck.fat takes no offset).
fsck_clean() {
    case "$1" in
    *@@1M)
        dd if="${1%@@1M}" of="$E2E_TMP/part.img" bs=512 skip=2048 2>/dev/null
        fsck.fat -n "$E2E_TMP/part.img" >/dev/null 2>&1
        ;;
    *) fsck.fat -n "$1" >/dev/null 2>&1 ;;
    esac
}

# mark_bad NAME MTOOLS-TARGET W H CLUSTER VALUE CLUSTER-BYTES OFFSET...: the
# cluster's entry set to the bad mark and written; OFFSET... are the 1-based
# byte positions (as cmp -l counts) that may change, every FAT copy's.
mark_bad() {
    local name=$1 target=$2 w=$3 h=$4 cluster=$5 value=$6 bytes=$7
    shift 7
    cp "$TORV_FIXTURES/$name" "$img"
    local before
    before=$(free_bytes "$target")
    [ -n "$before" ] || e2e_fail "$name: mdir gives no free space"
    open_fat "$w" "$h" f.img
    jump_edit "$cluster" "$value"
    e2e_keys F7
    answer y "$name: Write"
    quit_to_shell
    local changed expected
    changed=$(cmp -l "$TORV_FIXTURES/$name" "$img" | awk '{print $1}' | tr '\n' ' ')
    expected="$* "
    [ "$changed" = "$expected" ] || e2e_fail "$name: changed bytes at '$changed', expected '$expected'"
    local after
    after=$(free_bytes "$target")
    [ "$after" = $((before - bytes)) ] || e2e_fail "$name: mdir shows $after bytes free, expected $((before - bytes))"
    fsck_clean "$target" || e2e_fail "$name: fsck.fat finds the image damaged"
    e2e_stop
}

# Two 12-bit FATs: entry 0x100 at bytes 384-385 of each copy (sector 1 and 10).
mark_bad floppy144.img "$img" 80 25 100 FF7 512 \
    $((512 + 384 + 1)) $((512 + 385 + 1)) $((5120 + 384 + 1)) $((5120 + 385 + 1))
# One 16-bit FAT at sector 4: only that copy changes.
mark_bad fat16-1fat.img "$img" 80 25 100 FFF7 2048 $((2048 + 512 + 1)) $((2048 + 513 + 1))
# 2048-byte sectors: FATs at sectors 2 and 10.
mark_bad fat16-big-sector.img "$img" 120 40 100 FFF7 4096 \
    $((4096 + 512 + 1)) $((4096 + 513 + 1)) $((20480 + 512 + 1)) $((20480 + 513 + 1))
# The partition at 1 MiB: FATs at its sectors 4 and 132.
[ -f "$TORV_FIXTURES/hdd-mbr.img" ] || e2e_fail "fixture image hdd-mbr.img not built"
base=1048576
mark_bad hdd-mbr.img "$img@@1M" 80 25 100 FFF7 2048 \
    $((base + 2048 + 512 + 1)) $((base + 2048 + 513 + 1)) $((base + 67584 + 512 + 1)) $((base + 67584 + 513 + 1))

# A chain built by hand: Shift+Enter arrives as CSI 13;2u (kitty) and as
# CSI 27;2;13~ (xterm's modifyOtherKeys); Esc takes it all back.
cp "$TORV_FIXTURES/floppy144.img" "$img"
open_fat 80 25 f.img
e2e_keys F1
e2e_wait_for "mode : EDIT" || e2e_fail "chain: F1 did not enter EDIT"
e2e_keys F4
e2e_wait_for "ジャンプしたい" || e2e_fail "chain: no jump prompt"
e2e_text "200"
e2e_keys Enter
e2e_wait_gone "ジャンプしたい" || e2e_fail "chain: the jump prompt stayed"
e2e_keys F3
e2e_wait_for "CHAIN" || e2e_fail "chain: F3 did not start a chain"
e2e_wait_for "<ESC>CANCEL" || e2e_fail "chain: no chain panel"
e2e_keys Right Right
sleep 0.2
e2e_tmux send-keys -t "$E2E_SESSION" -H 1b 5b 31 33 3b 32 75
e2e_wait_for "<ESC>CANCEL" || e2e_fail "chain: the panel went"
e2e_keys Right Right
sleep 0.2
e2e_tmux send-keys -t "$E2E_SESSION" -H 1b 5b 32 37 3b 32 3b 31 33 7e
sleep 0.5
panel_shows "総ｸﾗｽﾀ数" 5 || e2e_fail "chain: the panel does not count 5 clusters"
e2e_keys Escape
e2e_wait_gone "<ESC>CANCEL" || e2e_fail "chain: Esc did not cancel"
quit_to_shell
cmp -s "$TORV_FIXTURES/floppy144.img" "$img" || e2e_fail "chain: the image changed"

# The trace panel at 132x50: CHAPTER2.TXT's chain 10-14 from its middle,
# then BIGFILE.BIN on corrupt-loop.img (25 -> 26 -> 27 -> 25) as LOOP.
trace_at() {
    e2e_keys F4
    e2e_wait_for "ジャンプしたい" || e2e_fail "trace: no jump prompt"
    e2e_text "$1"
    e2e_keys Enter
    e2e_wait_gone "ジャンプしたい" || e2e_fail "trace: the jump prompt stayed"
}
cp "$TORV_FIXTURES/floppy144.img" "$img"
open_fat 132 50 f.img
e2e_keys F2
e2e_wait_for "ＴＲＡＣＥ情報" || e2e_fail "trace: F2 did not start the trace"
e2e_wait_for "mode : EDIT" || e2e_fail "trace: F2 did not switch to EDIT"
trace_at C
panel_shows "現在のｸﾗｽﾀ" c || e2e_fail "trace: current cluster c not shown"
panel_shows "先頭のｸﾗｽﾀ" a || e2e_fail "trace: first cluster a not shown"
panel_shows "最後のｸﾗｽﾀ" e || e2e_fail "trace: last cluster e not shown"
panel_shows "総ｸﾗｽﾀ数" 5 || e2e_fail "trace: 5 clusters not shown"
quit_to_shell
cmp -s "$TORV_FIXTURES/floppy144.img" "$img" || e2e_fail "trace: the image changed"
[ -f "$TORV_FIXTURES/corrupt-loop.img" ] || e2e_fail "fixture image corrupt-loop.img not built"
cp "$TORV_FIXTURES/corrupt-loop.img" "$img"
open_fat 132 50 f.img
e2e_keys F2
e2e_wait_for "ＴＲＡＣＥ情報" || e2e_fail "loop: F2 did not start the trace"
trace_at 1A
e2e_wait_for "LOOP" || e2e_fail "loop: the trace of 25 -> 26 -> 27 -> 25 does not say LOOP"
quit_to_shell
e2e_stop

# From the directory editor: HELLO.TXT's first cluster (3) handed over
# with F6 opens the FAT editor in EDIT mode on cluster 3; F10 goes back to
# the directory editor.
cp "$TORV_FIXTURES/floppy144.img" "$img"
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" f.img)"
e2e_wait_for "Drive : A" || e2e_fail "dir: no main menu"
e2e_keys 3
e2e_wait_for "HELLO   .TXT" || e2e_fail "dir: no directory editor"
e2e_keys Down Down F6
e2e_wait_for "─ FAT VI/ED ─" || e2e_fail "dir: F6 did not open the FAT editor (or its title is not on the frame line)"
e2e_wait_for "mode : EDIT" || e2e_fail "dir: the FAT editor is not in EDIT mode"
e2e_keys F2
panel_shows "現在のｸﾗｽﾀ" 3 || e2e_fail "dir: the cursor is not on cluster 3"
e2e_keys F10
e2e_wait_for "HELLO   .TXT" || e2e_fail "dir: F10 did not go back to the directory editor"
e2e_wait_gone "FAT VI/ED" || e2e_fail "dir: the FAT editor's title stayed"
e2e_stop

# --read-only: Write reports the failure, Quit asks again, the image stays.
cp "$TORV_FIXTURES/floppy144.img" "$img"
open_fat 80 25 --read-only f.img
jump_edit 100 FF7
e2e_keys F7
answer y "read-only Write"
e2e_wait_for "ディスクに書き込めません" || e2e_fail "read-only: no failure report"
e2e_keys Space
e2e_wait_gone "ディスクに書き込めません" || e2e_fail "read-only: the report stayed"
e2e_keys F10
answer n "read-only Quit"
e2e_wait_gone "FAT VI/ED" || e2e_fail "read-only: F10 did not leave the editor"
e2e_keys q
status=$(e2e_wait_exit 10) || e2e_fail "read-only: torv did not end"
cmp -s "$TORV_FIXTURES/floppy144.img" "$img" || e2e_fail "read-only: the image changed"
e2e_stop

echo "ok: FAT editor end to end"
