#!/usr/bin/env bash
# Alt+Enter in tmux with its default settings (which turn Shift+Enter into
# Enter): on a menu item it runs the item's command at once, with no
# question and no parameter box, as Shift+Enter does; Enter still asks.
. "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_TMP/bin"
cat > "$E2E_TMP/bin/QAPU" <<SCRIPT
#!/bin/sh
echo "\$@" > "$E2E_TMP/ran"
SCRIPT
chmod +x "$E2E_TMP/bin/QAPU"
export E2E_ENV="PATH=$E2E_TMP/bin:$PATH"

# Enter asks first.
e2e_start 80 25
e2e_wait_for "Logds" || e2e_fail "no menu"
e2e_keys Down Down Down Down Enter
e2e_wait_for "Yes = Y" || e2e_fail "Enter on item 4 did not ask: $E2E_LAST_PANE"
e2e_keys n
e2e_wait_gone "Yes = Y" || e2e_fail "the question stayed"
[ -e "$E2E_TMP/ran" ] && e2e_fail "the command ran after No"

# Alt+Enter (tmux sends Esc and Enter) runs it at once.
e2e_keys M-Enter
i=0
while [ ! -s "$E2E_TMP/ran" ] && [ "$i" -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$E2E_TMP/ran" ] || e2e_fail "Alt+Enter did not run the item's command: $(e2e_capture)"
grep -qx "A:" "$E2E_TMP/ran" || e2e_fail "the command got '$(cat "$E2E_TMP/ran")', expected A:"
# The item pauses after its command; then the menu comes back.
e2e_wait_for "TORV.EXE" || e2e_fail "no return message: $E2E_LAST_PANE"
e2e_keys Space
e2e_wait_for "Logds" || e2e_fail "the menu did not come back"
case "$E2E_LAST_PANE" in *"Yes = Y"*) e2e_fail "Alt+Enter asked the question" ;; esac
e2e_keys q
status=$(e2e_wait_exit 10) || e2e_fail "the program did not end"
[ "$status" = 0 ] || e2e_fail "exit status $status"
exit 0
