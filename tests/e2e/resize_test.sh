#!/usr/bin/env bash
# Following the window: the sector editor in edit mode, its cursor moved, as
# tmux's window goes 80x25 -> 132x50 -> 70x20 -> 100x37. At each size of 80x25
# or more the pane shows what a fresh start at that size shows after the same
# keys; below it, the one line naming the sizes, and the keys typed meanwhile
# are not taken. The captures are kept in E2E_CAPTURES when it is set.
. "$(dirname "$0")/lib.sh"

keys_to_editor() {
    e2e_keys 1
    e2e_wait_for "sector  :" || e2e_fail "the sector editor did not open: $E2E_LAST_PANE"
    e2e_keys F1 Right Right Right Down Down
    e2e_wait_for "EDIT" || e2e_fail "no edit mode"
    sleep 0.5
}

# The pane of a fresh start at W x H after the same keys, with its colours.
fresh_at() {
    e2e_start "$1" "$2"
    e2e_wait_for "Logds" || e2e_fail "fresh start at $1x$2: no menu"
    keys_to_editor
    e2e_capture_colours
    e2e_stop
}

keep() {
    [ -n "${E2E_CAPTURES:-}" ] || return 0
    { printf '=== %s\n' "$1"; printf '%s\n' "$2"; } >> "$E2E_CAPTURES"
}

# Waits until the pane, colours included, equals the one given (the redraw
# reaches tmux); E2E_LAST_PANE then holds its text.
wait_same() {
    local want=$1 i=0 got
    while [ "$i" -lt 50 ]; do
        got=$(e2e_capture_colours)
        E2E_LAST_PANE=$(e2e_capture)
        [ "$got" = "$want" ] && return 0
        sleep 0.1
        i=$((i + 1))
    done
    E2E_LAST_PANE=$got
    return 1
}

declare -A fresh
for size in "132 50" "100 37"; do
    set -- $size
    fresh["$1x$2"]=$(fresh_at "$1" "$2")
done

e2e_start 80 25
e2e_wait_for "Logds" || e2e_fail "no menu at 80x25"
keys_to_editor
keep "80x25" "$(e2e_capture)"

e2e_tmux resize-window -t "$E2E_SESSION" -x 132 -y 50
wait_same "${fresh[132x50]}" ||
    e2e_fail "at 132x50 the pane differs from a fresh start:
$(diff <(printf '%s\n' "${fresh[132x50]}") <(printf '%s\n' "$E2E_LAST_PANE") | cat -v | head -20)"
keep "132x50" "$E2E_LAST_PANE"

e2e_tmux resize-window -t "$E2E_SESSION" -x 70 -y 20
e2e_wait_for "torv needs a terminal of at least 80x25; this one is 70x20" ||
    e2e_fail "no size line at 70x20: $E2E_LAST_PANE"
line=$(printf '%s\n' "$E2E_LAST_PANE" | sed -n 11p)
[ "$line" = "      torv needs a terminal of at least 80x25; this one is 70x20" ] ||
    e2e_fail "the size line is not centred on row 10: '$line'"
keep "70x20" "$E2E_LAST_PANE"
# Neither Quit nor a move is taken meanwhile.
e2e_keys q Escape Right
sleep 0.5
[ -s "$E2E_STATUS" ] && e2e_fail "a key ended the program while the window was too small"

e2e_tmux resize-window -t "$E2E_SESSION" -x 100 -y 37
wait_same "${fresh[100x37]}" ||
    e2e_fail "at 100x37 the pane differs from a fresh start:
$(diff <(printf '%s\n' "${fresh[100x37]}") <(printf '%s\n' "$E2E_LAST_PANE") | cat -v | head -20)"
keep "100x37" "$E2E_LAST_PANE"

e2e_keys F10
e2e_wait_for "Logds" || e2e_fail "the editor did not quit"
e2e_keys q
status=$(e2e_wait_exit 10) || e2e_fail "the program did not end"
[ "$status" = 0 ] || e2e_fail "exit status $status"
exit 0
