#!/usr/bin/env bash
# The help viewer (F12), the text-file pager (F11) and the disk information
# screen (item 0) of the built binary, in tmux at 80x25 and 132x40.
set -u

. "$(dirname "$0")/lib.sh"
WORK=$E2E_TMP

fail() { e2e_capture >/dev/null; e2e_fail "$@"; }
screen_text() { e2e_capture; }
keys() { e2e_keys "$@"; }
# Waits until the screen shows the text (fixed string), up to $2 seconds
# (default 10 seconds: the sanitizer build under a parallel test run is slow).
wait_for() { e2e_wait_for "$1" "${2:-10}"; }
expect() { wait_for "$1" || fail "$2: '$1' not shown"; }
# Waits until the whole screen equals the given capture, up to 10 seconds.
expect_screen() {
    local i
    for i in $(seq 1 100); do
        [ "$(screen_text)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2"
}
expect_not() {
    sleep 0.3
    if screen_text | grep -qF -- "$1"; then fail "$2: '$1' still shown"; fi
}

start() {  # columns rows
    # The binary's own directory holds torv.hlp; no TORV variable.
    e2e_start_command "$1" "$2" \
        "cd $(e2e_quote "$WORK") && env -u TORV $(e2e_quote "$TORV_BIN" --sample "$WORK/sample-$1.img")"
    wait_for "ディスク情報の表示" 30 || fail "menu did not come up at $1x$2"
}

# A text file with a tab and two lines per page marker.
printf 'alpha\tbeta\n' > "$WORK/page.txt"
for i in $(seq 1 60); do printf 'row %d of the file\n' "$i" >> "$WORK/page.txt"; done

run_size() {
    local cols=$1 rows=$2
    start "$cols" "$rows"

    local menu
    menu="$(screen_text)"

    # F12: the "main" topic with its counter; Up and Down move between topics.
    keys F12
    expect "HELP" "F12 at ${cols}x${rows}"
    expect "メインメニュー" "main topic"
    expect "[ 1/ 8]" "topic counter"
    keys Down
    expect "[ 2/ 8]" "Down to the next topic"
    expect "セクタエディタ（VIEW モード）" "second topic"
    keys Up
    expect "[ 1/ 8]" "Up to the first topic"
    keys Escape
    expect_screen "$menu" "Esc did not restore the menu cell for cell"

    # F11: the pager asks for a file and shows it with the tab expanded.
    keys F11
    expect "表示したいファイル名は？" "F11 question"
    keys -l "page.txt"  # the name box takes 24 bytes: a path relative to the working directory
    keys Enter
    expect "alpha   beta" "tab expanded"
    expect "page :" "page number"
    keys Down
    expect "row $((rows - 2)) of the file" "second page"
    keys Escape
    expect_screen "$menu" "Esc did not restore the menu after the pager"
    keys F11
    expect "row $((rows - 2)) of the file" "F11 again returns to the same page"
    expect_not "表示したいファイル名は？" "F11 again must not ask"
    keys q
    expect_screen "$menu" "Q did not restore the menu"
    keys F11
    expect "表示したいファイル名は？" "after Q the pager asks again"
    keys Escape
    expect_screen "$menu" "Esc on the file question"

    # Item 0: the disk information of the sample floppy.
    keys 0
    expect "Disk Information" "item 0"
    expect "１セクタあたりのバイト数    =" "bytes per sector row"
    expect "Media Descriptor            =" "media descriptor row"
    expect "Hit any key" "prompt"
    local line
    line="$(screen_text | grep -F "１セクタあたりのバイト数")"
    case "$line" in *"=      512"*) ;; *) fail "bytes per sector value: $line" ;; esac
    keys Escape
    sleep 0.3
    keys q
}

run_size 80 25
run_size 132 40

echo "viewers e2e: ok"
