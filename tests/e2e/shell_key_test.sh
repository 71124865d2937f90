#!/usr/bin/env bash
# F9 in a real terminal: one line says how to come back, then the shell's
# prompt; exit brings the menu back.
. "$(dirname "$0")/lib.sh"

export E2E_ENV="SHELL=/bin/sh PS1=torv-shell\$ "
e2e_start 80 25
e2e_wait_for "Logds" || e2e_fail "no menu"
e2e_keys F9
e2e_wait_for "torv-shell" || e2e_fail "no shell prompt: $E2E_LAST_PANE"
first=$(printf '%s\n' "$E2E_LAST_PANE" | sed -n 1p)
[ "$first" = "exit で TORV に戻ります。 / type exit to return to torv" ] ||
    e2e_fail "the first line is '$first'"
e2e_text "exit"
e2e_keys Enter
e2e_wait_for "Logds" || e2e_fail "exit did not bring the menu back: $E2E_LAST_PANE"
e2e_keys q
status=$(e2e_wait_exit 10) || e2e_fail "the program did not end"
[ "$status" = 0 ] || e2e_fail "exit status $status"
exit 0
