#!/usr/bin/env bash
# The sector search in the built binary on a copy of fat16-32m.img with
# "NEEDLE" put into two data sectors: F5 finds the first, F6 the second,
# Shift+F6 the first again, the next F6 reports nothing more; the same with
# the image read instead of mapped (TORV_NO_MAP=1), and with the first
# sector made unreadable (TORV_BAD_SECTORS), which the search passes over.
. "$(dirname "$0")/lib.sh"

[ -n "${TORV_FIXTURES:-}" ] && [ -f "$TORV_FIXTURES/fat16-32m.img" ] || e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
command -v dd >/dev/null 2>&1 || e2e_skip "dd is not installed"

img="$E2E_TMP/s.img"
first=20000   # NEEDLE at offset 300
second=30000  # NEEDLE at offset 0

make_image() {
    cp "$TORV_FIXTURES/fat16-32m.img" "$img"
    printf 'NEEDLE' | dd of="$img" bs=1 seek=$((first * 512 + 300)) conv=notrunc status=none
    printf 'NEEDLE' | dd of="$img" bs=1 seek=$((second * 512)) conv=notrunc status=none
    [ "$(LC_ALL=C grep -a -o -F NEEDLE "$img" | wc -l)" -eq 2 ] || e2e_fail "the image holds NEEDLE elsewhere"
}

shows_sector() {
    e2e_wait_for "$(printf 'sector  : %8s' "$1")" || e2e_fail "$2: sector $1 not shown"
    e2e_wait_for "mode : EDIT" || e2e_fail "$2: no EDIT mode at the match"
}

run_at() {
    local w=$1 h=$2 env=$3 bad=$4
    make_image
    E2E_ENV="$env" e2e_start_command "$w" "$h" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" s.img)"
    local name="${w}x$h ${env:-mapped}"
    e2e_wait_for "Drive : A" || e2e_fail "$name: no main menu"
    e2e_keys 1
    e2e_wait_for "mode : VIEW" || e2e_fail "$name: no sector editor"

    e2e_keys F5
    e2e_wait_for "検索文字列" || e2e_fail "$name: no pattern dialog"
    e2e_text NEEDLE
    e2e_keys Enter
    e2e_wait_for "よろしいですか" || e2e_fail "$name: no question"
    e2e_keys y
    if [ "$bad" = 0 ]; then
        shows_sector "$first" "$name F5"
        e2e_keys F6
    fi
    shows_sector "$second" "$name F6"
    e2e_keys S-F6
    if [ "$bad" = 0 ]; then
        shows_sector "$first" "$name Shift+F6"
        e2e_keys F6
        shows_sector "$second" "$name F6 again"
    else
        e2e_wait_for "見つかりません" || e2e_fail "$name: Shift+F6 found the unreadable sector"
        e2e_keys Space
        e2e_wait_gone "見つかりません" || e2e_fail "$name: the report stayed"
        # The search that found nothing started below the current sector:
        # F6 starts at the current one and finds its NEEDLE again.
        e2e_keys F6
        shows_sector "$second" "$name F6 after nothing found"
    fi
    e2e_keys F6
    e2e_wait_for "見つかりません" || e2e_fail "$name: no report at the end"
    e2e_keys Space
    e2e_wait_gone "見つかりません" || e2e_fail "$name: the report stayed"
    e2e_wait_for "$(printf 'sector  : %8s' "$second")" || e2e_fail "$name: not back at the last match"
    e2e_stop
}

run_at 80 25 "" 0
run_at 100 37 "" 0
run_at 80 25 "TORV_NO_MAP=1" 0
run_at 80 25 "TORV_BAD_SECTORS=A:$first" 1
echo "ok"
