#!/usr/bin/env bash
# A qcow2 disk image in the built binary: both volumes of its partition
# table list their roots as mdir lists the raw disk's; the qemu-nbd torv
# starts holds a socket in a private folder under TMPDIR, which is gone
# while the shell (F9) runs and back when the menu returns; a qemu-nbd
# missing from the PATH is named with its package; and killing the editor
# with SIGKILL takes its qemu-nbd with it.
. "$(dirname "$0")/lib.sh"

for tool in mdir qemu-nbd; do
    command -v "$tool" >/dev/null 2>&1 || e2e_fail "$tool is not installed (Debian: mtools, qemu-utils)"
done
e2e_has_text "qemu-nbd is not installed" || e2e_skip "this torv was built without libnbd"
raw=$(e2e_test_image vm.img)
cp "$(e2e_test_image vm.qcow2)" "$E2E_TMP/disk.qcow2"
mkdir -p "$E2E_TMP/t"
export E2E_ENV="TMPDIR=$E2E_TMP/t SHELL=/bin/sh"

sockets() { ls "$E2E_TMP/t" 2>/dev/null | grep -c '^torv-nbd-'; }
listing() { mdir -i "$raw@@$1" :: 2>/dev/null | awk '$2 == "TXT" { printf "%-8s.%-3s %9s\n", $1, $2, $3 } $2 == "<DIR>" { print $1 }'; }

letter=A
for offset in $((2048 * 512)) $((12288 * 512)); do
    e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" disk.qcow2 "$letter:")"
    e2e_wait_for "Drive : $letter" || e2e_fail "drive $letter: no main menu"
    [ "$(sockets)" = 1 ] || e2e_fail "drive $letter: $(sockets) qemu-nbd sockets under TMPDIR, want 1"
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "drive $letter: no directory editor"
    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        e2e_wait_for "$line" 3 || e2e_fail "drive $letter: '$line' not listed"
    done < <(listing "$offset")
    [ "$n" = 2 ] || e2e_fail "drive $letter: mdir lists $n records, want 2"
    e2e_keys F10
    e2e_wait_for "M A I N" || e2e_fail "drive $letter: Quit did not return to the menu"
    if [ "$letter" = A ]; then
        # The shell runs with the image closed: no server, no socket.
        e2e_keys F9
        e2e_wait_gone "M A I N" || e2e_fail "F9 did not leave the menu"
        e2e_text "echo sockets=\$(ls '$E2E_TMP/t' | grep -c torv-nbd-)"
        e2e_keys Enter
        e2e_wait_for "sockets=0" || e2e_fail "qemu-nbd still serves the image while the shell runs"
        e2e_text "exit"
        e2e_keys Enter
        e2e_wait_for "M A I N" || e2e_fail "the menu did not come back after the shell"
        [ "$(sockets)" = 1 ] || e2e_fail "no qemu-nbd after the shell"
    fi
    e2e_keys q
    [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "drive $letter: exit status"
    for _ in $(seq 50); do [ "$(sockets)" = 0 ] && break; sleep 0.1; done
    [ "$(sockets)" = 0 ] || e2e_fail "drive $letter: the socket folder is left after torv ended"
    letter=B
done

# The search finds NOTE.TXT's text at the sector it finds it on the raw
# disk; the image is locked while torv has it open, as a raw image is.
cp "$raw" "$E2E_TMP/raw.img"
found=""
for which in raw.img disk.qcow2; do
    e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" "$which")"
    e2e_wait_for "Drive : A" || e2e_fail "search on $which: no main menu"
    if command -v flock >/dev/null 2>&1; then
        flock -n "$E2E_TMP/$which" true && e2e_fail "$which is not locked while torv has it open"
    fi
    e2e_keys 1
    e2e_wait_for "mode : VIEW" || e2e_fail "search on $which: no sector editor"
    e2e_keys F5
    e2e_wait_for "検索文字列" || e2e_fail "search on $which: no pattern dialog"
    e2e_text "On the disk at sector"
    e2e_keys Enter
    e2e_wait_for "よろしいですか" || e2e_fail "search on $which: no question"
    e2e_keys y
    e2e_wait_for "mode : EDIT" 30 || e2e_fail "search on $which: nothing found"
    sector=$(e2e_capture | sed -n 's/.*sector  : *\([0-9]*\).*/\1/p' | head -1)
    [ -n "$sector" ] || e2e_fail "search on $which: no sector number shown"
    if [ -z "$found" ]; then found=$sector; else [ "$sector" = "$found" ] || e2e_fail "qcow2 search at $sector, raw at $found"; fi
    e2e_keys F10
    e2e_wait_for "M A I N" || e2e_fail "search on $which: Quit did not return to the menu"
    e2e_keys q
    [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "search on $which: exit status"
done

# No qemu-nbd on the PATH: the message names the package, exit status 1.
out=$(cd "$E2E_TMP" && env PATH=/nonexistent "$TORV_BIN" --no-loader disk.qcow2 </dev/null 2>&1); status=$?
[ "$status" = 1 ] || e2e_fail "without qemu-nbd: exit $status, want 1"
case $out in *"qemu-nbd is not installed (Debian: qemu-utils)"*) ;; *) e2e_fail "without qemu-nbd: $out" ;; esac

# SIGTERM to the editor: it stops its qemu-nbd and removes the socket folder.
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" --no-loader disk.qcow2)"
e2e_wait_for "Drive : A" || e2e_fail "term: no main menu"
[ "$(sockets)" = 1 ] || e2e_fail "term: no socket folder"
server=""
for p in /proc/[0-9]*; do
    if tr '\0' ' ' < "$p/cmdline" 2>/dev/null | grep -q -- "--socket=$E2E_TMP/t/torv-nbd-"; then server=${p#/proc/}; fi
done
[ -n "$server" ] || e2e_fail "term: no qemu-nbd serving the image"
kill -TERM "$(awk '{print $4}' "/proc/$server/stat")"
for _ in $(seq 50); do [ -d "/proc/$server" ] || break; sleep 0.1; done
[ -d "/proc/$server" ] && [ "$(awk '{print $3}' "/proc/$server/stat")" != Z ] && e2e_fail "term: qemu-nbd $server outlived the editor"
[ "$(sockets)" = 0 ] || e2e_fail "term: the socket folder is left"

# SIGKILL to the editor ends its qemu-nbd too.
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" disk.qcow2)"
e2e_wait_for "Drive : A" || e2e_fail "kill: no main menu"
server=""
for p in /proc/[0-9]*; do
    if tr '\0' ' ' < "$p/cmdline" 2>/dev/null | grep -q -- "--socket=$E2E_TMP/t/torv-nbd-"; then server=${p#/proc/}; fi
done
[ -n "$server" ] || e2e_fail "kill: no qemu-nbd serving the image"
editor=$(awk '{print $4}' "/proc/$server/stat")
[ "$(readlink -f "/proc/$editor/exe")" = "$(readlink -f "$TORV_BIN")" ] || e2e_fail "kill: the server's parent $editor is not torv"
kill -9 "$editor"
for _ in $(seq 50); do [ -d "/proc/$server" ] || break; sleep 0.1; done
[ -d "/proc/$server" ] && [ "$(awk '{print $3}' "/proc/$server/stat")" != Z ] && e2e_fail "kill: qemu-nbd $server outlived the editor"
echo "ok"
