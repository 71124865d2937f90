#!/usr/bin/env bash
# The FAT editor in the built binary on the chains tests/images/mk-fatmends.sh
# bends, each result checked with mtools and fsck.fat -n: Temp of X.BIN's
# chain onto A:\X.BIN itself refused with M25 (the image unchanged, X.BIN
# still reads A, C, B); Owner on a cluster of L.BIN's loop names L.BIN;
# Trace on the last cluster of a chain ended by 0xFF8 shows the whole chain;
# the check of a cluster two files link to repairs both (fsck.fat -n then
# sees a cross-link, not a link to a bad cluster); the check's report beside
# the dump panel stops above its separator; maKfil refuses a device name and
# stamps the record it makes with today's date.
. "$(dirname "$0")/lib.sh"

for tool in mdir mtype fsck.fat cmp; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done
export MTOOLS_SKIP_CHECK=1

img="$E2E_TMP/f.img"

# open_fat IMAGE [W H]: torv on a copy of the project-built image, in the
# FAT editor's edit mode. E2E_PREFIX holds extra assignments.
open_fat() {
    cp "$(e2e_test_image "$1")" "$img"
    e2e_start_command "${2:-80}" "${3:-25}" "cd '$E2E_TMP' && ${E2E_PREFIX:-} $(e2e_quote "$TORV_BIN" f.img)"
    e2e_wait_for "Drive : A" || e2e_fail "$1: no main menu"
    e2e_keys 2
    e2e_wait_for "FAT VI/ED" || e2e_fail "$1: no FAT editor"
    e2e_wait_for "mode : VIEW" || e2e_fail "$1: not in view mode"
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "$1: F1 did not enter edit mode"
}

jump() {
    e2e_keys F4
    e2e_wait_for "ジャンプしたいクラスタ" || e2e_fail "no jump box"
    e2e_text "$1"
    e2e_keys Enter
    e2e_wait_gone "ジャンプしたいクラスタ" || e2e_fail "the jump box stayed"
}

# quit_fat [ANSWER]: F10, answering the write question when one is given.
quit_fat() {
    e2e_keys F10
    [ -n "${1:-}" ] && e2e_answer "変更された内容をディスクに" "$1"
    e2e_wait_gone "FAT VI/ED" || e2e_fail "F10 did not leave the editor"
    e2e_keys q
    e2e_wait_exit 10 >/dev/null || e2e_fail "torv did not end"
    e2e_stop
}

# panel_shows CAPTION VALUE: the trace panel's line holds the value at its
# right edge (within 3 s).
panel_shows() {
    local i=0
    while [ "$i" -lt 30 ]; do
        e2e_capture | grep -q -E "$1[ 　]+$2 │" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# ---- Temp onto the file that owns the chain ----
open_fat fatmends-order.img
before="$E2E_TMP/before.img"
cp "$img" "$before"
jump 3
e2e_keys S-F2
e2e_answer "テンポラリファイル名を" -l 'A:\X.BIN'
e2e_keys Enter
e2e_wait_for "テンポラリファイルがオープン" || e2e_fail "Temp onto X.BIN itself was not refused"
e2e_keys Space
e2e_wait_gone "テンポラリファイルがオープン" || e2e_fail "the report stayed"
quit_fat
cmp -s "$img" "$before" || e2e_fail "the refused Temp changed the image"
[ "$(mtype -i "$img" ::X.BIN | tr -s 'A-Z')" = "ACB" ] || e2e_fail "X.BIN no longer reads A, C, B"
fsck.fat -n "$img" >/dev/null 2>&1 || e2e_fail "fsck.fat finds the image faulty after the refused Temp"

# ---- Owner inside a loop ----
open_fat fatmends-loop.img
for k in 3 4 2; do
    jump "$k"
    e2e_keys S-F10
    e2e_wait_for "L       .BIN (file)" || e2e_fail "Owner on cluster $k of the loop did not name L.BIN"
    e2e_keys Space
    e2e_wait_gone "L       .BIN (file)" || e2e_fail "the owner box stayed"
done
quit_fat

# ---- Trace on a chain ended by 0xFF8 ----
open_fat fatmends-ends.img
jump 4
e2e_keys F2
panel_shows "先頭のｸﾗｽﾀ" 2 || e2e_fail "the trace on 0xFF8's cluster does not start at 2"
panel_shows "最後のｸﾗｽﾀ" 4 || e2e_fail "the trace on 0xFF8's cluster does not end at 4"
panel_shows "総ｸﾗｽﾀ数" 3 || e2e_fail "the trace on 0xFF8's cluster does not count 3"
quit_fat

# ---- The check of a cluster two files link to (sector 31 + 3) ----
E2E_PREFIX="TORV_BAD_SECTORS=A:34" open_fat fatmends-cross.img
e2e_keys F9
e2e_answer "スタートのクラスタ" -l 2
e2e_keys Enter
e2e_answer "終わりのクラスタ" -l 10
e2e_keys Enter
e2e_wait_for "チェックは終了しました" 30 || e2e_fail "the check did not finish"
for line in "0003 使用中　登録＆修復" "0005 使用中　修復"; do
    printf '%s\n' "$E2E_LAST_PANE" | grep -q -F "$line" || e2e_fail "no report line '$line'"
done
e2e_keys Space
e2e_wait_gone "チェックは終了しました" || e2e_fail "the end report stayed"
e2e_keys F7
e2e_answer "ディスクに書き込んでいいですか" y
e2e_wait_gone "ディスクに書き込んでいいですか" || e2e_fail "the write question stayed"
quit_fat
out=$(fsck.fat -n "$img" 2>&1) && e2e_fail "fsck.fat finds no cross-link"
printf '%s\n' "$out" | grep -q "bad cluster" && e2e_fail "a link to the bad cluster is left: $out"
printf '%s\n' "$out" | grep -q "share clusters" || e2e_fail "fsck.fat does not read the repaired chains: $out"
[ "$(mtype -i "$img" ::Q.BIN | head -c 512 | tr -s 'A-Z')" = "S" ] || e2e_fail "Q.BIN lost its first cluster"

# ---- The check's report beside the dump panel (80x25: rows 4 .. 16) ----
# 19 free clusters 7 .. 25 unreadable (sectors 38 .. 56).
E2E_PREFIX="TORV_BAD_SECTORS=A:38-56" open_fat fatmends-order.img
e2e_keys F8
e2e_wait_for "0123456789ABCDEF" || e2e_fail "no dump panel"
e2e_keys F9
e2e_answer "スタートのクラスタ" -l 2
e2e_keys Enter
e2e_answer "終わりのクラスタ" -l 20
e2e_keys Enter
e2e_wait_for "チェックは終了しました" 30 || e2e_fail "the check did not finish"
pane=$E2E_LAST_PANE
row() { printf '%s\n' "$pane" | sed -n "$(($1 + 1))p"; }
row 4 | grep -q "0014 未使用" || e2e_fail "the 14th finding is not on row 4: $(row 4)"
row 16 | grep -q "0013 未使用" || e2e_fail "the 13th finding is not on row 16: $(row 16)"
row 17 | grep -q "┼─*┤$" || e2e_fail "the dump panel's separator was written over: $(row 17)"
row 18 | grep -q "0123456789ABCDEF" || e2e_fail "the dump header was written over: $(row 18)"
for y in 19 20 21; do
    row "$y" | grep -q "未使用" && e2e_fail "a finding on dump row $y"
done
e2e_keys Space
e2e_wait_gone "チェックは終了しました" || e2e_fail "the end report stayed"
quit_fat n

# ---- maKfil: a device name refused, the record dated today ----
open_fat fatmends-order.img
jump a
e2e_keys F3 F3  # a one-cluster chain on free cluster 10
e2e_keys F5
e2e_answer "変更された内容をディスクに" y
e2e_answer "ディレクトリに登録したい" -l con
e2e_keys Enter
e2e_wait_for "ディレクトリへの登録は失敗" || e2e_fail "maKfil took the device name CON"
e2e_keys Space
e2e_wait_gone "ディレクトリへの登録は失敗" || e2e_fail "the failure report stayed"
e2e_keys F5
e2e_answer "ディレクトリに登録したい" -l new.bin
e2e_keys Enter
e2e_answer "ファイルの場合Yes" y
e2e_wait_for "ディレクトリへ登録しました" || e2e_fail "maKfil did not make NEW.BIN"
e2e_keys Space
quit_fat
today=$(date +%Y-%m-%d)
mdir -i "$img" :: | grep -q "^NEW      BIN       512 $today" || e2e_fail "NEW.BIN is not dated today: $(mdir -i "$img" ::)"
mdir -i "$img" :: | grep -q "^CON " && e2e_fail "a record CON was made"
fsck.fat -n "$img" >/dev/null 2>&1 || e2e_fail "fsck.fat finds the image faulty after maKfil"
exit 0
