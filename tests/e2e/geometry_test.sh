#!/usr/bin/env bash
# Volumes with their boot sector zeroed (tests/images/mk-geometry.sh) in the
# built binary: a DOS 1.x floppy opens without options (the notice names
# the format), a hard-disk volume with the first --find-geometry candidate,
# and each lists its root as mdir lists the original; without a geometry
# the zeroed volume is the invalid disk it was.
. "$(dirname "$0")/lib.sh"

command -v mdir >/dev/null 2>&1 || e2e_fail "mdir is not installed (mtools)"

# The root's files and directories as the directory editor shows them.
listing() { mdir -i "$1" :: 2>/dev/null | awk '$2 == "TXT" || $2 == "BIN" { printf "%-8s.%-3s %9s\n", $1, $2, $3 } $2 == "<DIR>" { print $1 }'; }

check_listing() {  # ORIGINAL WHAT
    local line n=0
    while IFS= read -r line; do
        n=$((n + 1))
        e2e_wait_for "$line" 3 || e2e_fail "$2: '$line' not listed"
    done < <(listing "$1")
    [ "$n" -ge 4 ] || e2e_fail "$2: mdir lists only $n records"
}

open_and_list() {  # ORIGINAL WHAT ARGS...
    local original=$1 what=$2
    shift 2
    e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" --read-only "$@") 2> notice.txt"
    e2e_wait_for "Drive : A" || e2e_fail "$what: no main menu"
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "$what: no directory editor"
    check_listing "$original" "$what"
    e2e_keys F10
    e2e_wait_for "M A I N" || e2e_fail "$what: Quit did not return to the menu"
    e2e_keys q
    [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "$what: exit status"
}

for name in 160k 360k; do
    orig=$(e2e_test_image "geo-$name.img")
    cp "$(e2e_test_image "geo-$name-zeroed.img")" "$E2E_TMP/z.img"
    open_and_list "$orig" "$name without options" z.img
    upper=${name%k}K
    grep -q "z.img: no parameter block in its boot sector: read as a $upper floppy" "$E2E_TMP/notice.txt" ||
        e2e_fail "$name: notice: $(cat "$E2E_TMP/notice.txt")"
done

orig=$(e2e_test_image geo-fat16.img)
cp "$(e2e_test_image geo-fat16-zeroed.img)" "$E2E_TMP/z.img"
report=$(cd "$E2E_TMP" && "$TORV_BIN" --find-geometry z.img) || e2e_fail "--find-geometry failed: $report"
geometry=$(printf '%s\n' "$report" | sed -n 's/^1\. --geometry \([^ ]*\).*/\1/p')
[ -n "$geometry" ] || e2e_fail "--find-geometry printed no first candidate: $report"
open_and_list "$orig" "fat16 with --geometry $geometry" --geometry "$geometry" z.img
grep -q "z.img: read with the geometry $geometry (--geometry)" "$E2E_TMP/notice.txt" ||
    e2e_fail "fat16: notice: $(cat "$E2E_TMP/notice.txt")"
open_and_list "$orig" "fat16 as --drive A=z.img --geometry" --drive A=z.img --geometry "$geometry"

# Without a geometry: the invalid-disk message, exit status 1.
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" --read-only z.img)"
e2e_wait_for "不正なディスクです" || e2e_fail "fat16 zeroed without a geometry: no invalid-disk message"
e2e_keys Space
[ "$(e2e_wait_exit)" = 1 ] || e2e_fail "fat16 zeroed without a geometry: exit status"
echo "ok"
