#!/usr/bin/env bash
# The directory editor in the built binary on the project's own images,
# each result checked with mtools, cmp and fsck.fat:
# - a directory of 1,107 records (bigdir-1100.img, MDIR): all counted, the
#   last one reached by paging, Clean and Write keep every live file;
# - long names of 16 and 20 records (longsets.img): the end record shows
#   '-', Delete and Write leave no orphaned long-name records;
# - Shift-JIS short names (sjisnames.img): Rename answered with the name as
#   shown changes nothing, a blank answer is refused;
# - an unreadable cluster of MDIR (TORV_BAD_SECTORS): its records are
#   marked <ERR>, counted nowhere, and Write refuses the directory.
. "$(dirname "$0")/lib.sh"

for tool in mdir fsck.fat cmp; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done
export MTOOLS_SKIP_CHECK=1

bigdir=$(e2e_test_image bigdir-1100.img)
longsets=$(e2e_test_image longsets.img)
sjisnames=$(e2e_test_image sjisnames.img)
img="$E2E_TMP/f.img"

fsck_clean() { fsck.fat -n "$img" >/dev/null 2>&1 || e2e_fail "${W}x$H $1: fsck.fat finds the image damaged"; }

# open_editor IMAGE FIRST [ENV]: the directory editor on a fresh copy of
# IMAGE, waiting for FIRST in its listing.
open_editor() {
    cp "$1" "$img"
    e2e_start_command "$W" "$H" "cd '$E2E_TMP' && ${3:-} $(e2e_quote "$TORV_BIN" f.img)"
    e2e_wait_for "Drive : A" || e2e_fail "no main menu"
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "no directory editor"
    e2e_wait_for "$2" || e2e_fail "the listing shows no $2"
}

close_editor() {
    e2e_keys F10
    if [ -n "${1:-}" ]; then
        e2e_wait_for "変更された内容を" || e2e_fail "no write-back question on leaving"
        e2e_keys "$1"
    fi
    e2e_wait_gone "Filename Ext" || e2e_fail "F10 did not leave the editor"
    e2e_keys q
    e2e_wait_exit 10 >/dev/null || e2e_fail "torv did not end"
    e2e_stop
}

answer() {
    e2e_wait_for "$1" || e2e_fail "no question '$1'"
    e2e_keys "$2"
    e2e_wait_gone "$1" || e2e_fail "the question '$1' stayed"
}

write_now() {
    e2e_keys F7
    answer "ディスクに書き込んでいいですか" y
    sleep 0.3
}

# keys_times N KEY: KEY pressed N times.
keys_times() {
    local i=0
    while [ "$i" -lt "$1" ]; do
        e2e_keys "$2"
        i=$((i + 1))
    done
    sleep 0.3
}

# The INFO panel's line of LABEL ends in COUNT.
info_shows() {
    e2e_capture | grep -q -E "$1 +$2([^0-9]|\$)" ||
        e2e_fail "${W}x$H: the INFO panel does not show $1 $2"
}

run_at() {
    W=$1
    H=$2

    # ---- 1,107 records: counts, paging to the end, Clean ------------------------
    open_editor "$bigdir" "MDIR"
    e2e_keys Enter
    e2e_wait_for "\\MDIR\\" || e2e_fail "${W}x$H: MDIR was not entered"
    info_shows "USER'S FILE" 1100
    info_shows "削除FILE" 5
    keys_times 70 NPage
    e2e_wait_for "?AST    .TXT" || e2e_fail "${W}x$H: paging did not reach the last record"
    e2e_text "l"
    answer "ディレクトリの掃除をしますか" y
    write_now
    close_editor
    [ "$(mdir -i "$img" ::/MDIR 2>/dev/null | grep -c ' TXT ')" = 1100 ] ||
        e2e_fail "${W}x$H clean: mdir does not list the 1,100 files of MDIR"
    fsck_clean clean

    # ---- Long names of 16 and 20 records -----------------------------------------
    open_editor "$longsets" "AAAAAA~1"
    keys_times 33 Down
    e2e_wait_for "-[0] bbbbbbbb.txt" || e2e_fail "${W}x$H: the end record 0x50 does not show '-'"
    e2e_keys F2
    answer "を削除して" y
    keys_times 21 Down
    e2e_keys F2
    answer "を削除して" y
    write_now
    close_editor
    mdir -i "$img" :: 2>/dev/null | grep -q -e BBBBBB -e CCCCCC && e2e_fail "${W}x$H long names: mdir still lists a deleted file"
    mdir -i "$img" :: 2>/dev/null | grep -q AAAAAA || e2e_fail "${W}x$H long names: AAAAAA~1.TXT is gone"
    fsck_clean "long names"

    # ---- Rename of Shift-JIS names -------------------------------------------------
    open_editor "$sjisnames" "PLAIN"
    e2e_keys F1
    answer "ファイル名を変更します" Enter
    e2e_keys Down F1
    answer "ファイル名を変更します" Enter
    e2e_keys F1
    e2e_wait_for "ファイル名を変更します" || e2e_fail "${W}x$H rename: no edit box"
    keys_times 12 DC
    e2e_keys Enter
    e2e_wait_for "ファイル名が不正です。" || e2e_fail "${W}x$H rename: a blank name is not refused"
    e2e_keys Space
    e2e_wait_gone "ファイル名が不正です。" || e2e_fail "${W}x$H rename: the report stayed"
    close_editor
    cmp -s "$img" "$sjisnames" || e2e_fail "${W}x$H rename: the image changed"
    fsck_clean rename

    # ---- An unreadable cluster of MDIR -----------------------------------------------
    # MDIR's second cluster (3) starts at sector 264: records 64-127.
    open_editor "$bigdir" "MDIR" "TORV_BAD_SECTORS=A:265"
    e2e_keys Enter
    e2e_wait_for "\\MDIR\\" || e2e_fail "${W}x$H: MDIR was not entered"
    info_shows "USER'S FILE" 1036
    keys_times $((72 / (H - 7))) NPage  # a page that starts inside 64-127
    e2e_wait_for "<ERR>" || e2e_fail "${W}x$H: the unreadable records are not marked"
    write_now
    e2e_wait_for "ディレクトリが書き込めません" || e2e_fail "${W}x$H: Write did not refuse the directory"
    e2e_keys Space
    close_editor
    cmp -s "$img" "$bigdir" || e2e_fail "${W}x$H unreadable: the image changed"
}

run_at 80 25
run_at 100 40
echo "PASS"
