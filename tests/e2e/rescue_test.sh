#!/usr/bin/env bash
# Rescue and Audit in the built binary: a deleted file and a deleted
# directory tree of rescue-12.img copied out with Copy into a host
# directory, byte for byte, the image's sha256 and fsck.fat's verdict the
# same afterwards; the INFO panel's long names (Japanese, katakana, ASCII);
# the FAT editor's Audit list (Ctrl+F7) on check-12-lost.img
# with Enter to a lost chain's cluster; at 80x25 and 100x30.
. "$(dirname "$0")/lib.sh"

for tool in fsck.fat sha256sum cmp python3; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done

img="$E2E_TMP/r.img"

# slot NAME11: the root slot of the record with those 11 name bytes (a
# leading '?' stands for the deletion mark 0xE5).
slot() {
    python3 - "$img" "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
want = sys.argv[2].encode().replace(b'?', b'\xe5', 1)
bps, fats, spf = struct.unpack_from('<H', b, 11)[0], b[16], struct.unpack_from('<H', b, 22)[0]
root = (struct.unpack_from('<H', b, 14)[0] + fats * spf) * bps
for i in range(struct.unpack_from('<H', b, 17)[0]):
    r = b[root + 32 * i:root + 32 * i + 32]
    if r[11] & 0x0F != 0x0F and r[:11] == want:
        print(i)
        break
PY
}

open_dir() {
    local w=$1 h=$2
    cp "$(e2e_test_image rescue-12.img)" "$img"
    rm -rf "$E2E_TMP/out"
    mkdir -p "$E2E_TMP/out"
    e2e_start_command "$w" "$h" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" r.img)"
    e2e_wait_for "Drive : A" || e2e_fail "${w}x$h: no main menu"
    e2e_keys 3
    e2e_wait_for "DIRECTORY" || e2e_fail "${w}x$h: no directory editor"
}

# rescue NAME11: Copy on that deleted record into out/.
rescue() {
    local n
    n=$(slot "$1")
    [ -n "$n" ] || e2e_fail "no record $1"
    local i=0
    while [ "$i" -lt "$n" ]; do e2e_keys Down; i=$((i + 1)); done
    sleep 0.2
    e2e_keys F3
    e2e_wait_for "COPY先のディレクトリは" || e2e_fail "$1: no destination box"
    e2e_text out
    e2e_keys Enter
    e2e_wait_for "COPYは終了しました" || e2e_fail "$1: no report (pane: $E2E_LAST_PANE)"
    e2e_keys Enter
    e2e_wait_gone "COPYは終了しました" || e2e_fail "$1: the report stayed"
    while [ "$i" -gt 0 ]; do e2e_keys Up; i=$((i - 1)); done
}

quit_dir() {
    e2e_keys F10
    e2e_wait_gone "DIRECTORY" || e2e_fail "F10 did not leave the editor"
    e2e_keys q
    e2e_wait_exit 10 >/dev/null || e2e_fail "torv did not end"
    e2e_stop
}

rescue_files() {
    local w=$1 h=$2
    open_dir "$w" "$h"
    local before fsck_before
    before=$(sha256sum < "$img")
    fsck.fat -n "$img" >/dev/null 2>&1 && fsck_before=0 || fsck_before=$?
    rescue "?EL1    BIN"
    rescue "?LD        "
    quit_dir
    cmp "$E2E_TMP/out/_EL1.BIN" "$(e2e_test_image rescue-DEL1.bin)" || e2e_fail "${w}x$h: DEL1.BIN differs"
    cmp "$E2E_TMP/out/_LD/_LPHA.TXT" "$(e2e_test_image rescue-ALPHA.bin)" || e2e_fail "${w}x$h: ALPHA.TXT differs"
    cmp "$E2E_TMP/out/_LD/DEEPNO~1.TXT" "$(e2e_test_image rescue-DEEP.bin)" || e2e_fail "${w}x$h: Deep Note differs"
    cmp "$E2E_TMP/out/_LD/_UB/_ETA.TXT" "$(e2e_test_image rescue-BETA.bin)" || e2e_fail "${w}x$h: BETA.TXT differs"
    [ "$(sha256sum < "$img")" = "$before" ] || e2e_fail "${w}x$h: the rescue changed the image"
    local fsck_after
    fsck.fat -n "$img" >/dev/null 2>&1 && fsck_after=0 || fsck_after=$?
    [ "$fsck_after" = "$fsck_before" ] || e2e_fail "${w}x$h: fsck.fat's verdict changed"
}

# The INFO panel shows the cursor record's long name as the terminal's text.
long_names() {
    local w=$1 h=$2
    open_dir "$w" "$h"
    local n want
    for pair in "___     TXT:日本語.txt" "________TXT:カタカナのなまえ.txt" "ASCIIL~1TXT:ASCII long name.txt"; do
        n=$(slot "${pair%%:*}")
        want=${pair#*:}
        local i=0
        while [ "$i" -lt "$n" ]; do e2e_keys Down; i=$((i + 1)); done
        e2e_wait_for "$want" || e2e_fail "${w}x$h: the INFO panel does not show $want (pane: $E2E_LAST_PANE)"
        while [ "$i" -gt 0 ]; do e2e_keys Up; i=$((i - 1)); done
        e2e_wait_gone "$want" || e2e_fail "${w}x$h: $want stayed on another record"
    done
    quit_dir
}

audit() {
    local w=$1 h=$2
    cp "$(e2e_test_image check-12-lost.img)" "$img"
    e2e_start_command "$w" "$h" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" r.img)"
    e2e_wait_for "Drive : A" || e2e_fail "${w}x$h: no main menu"
    e2e_keys 2
    e2e_wait_for "FAT VI/ED" || e2e_fail "${w}x$h: no FAT editor"
    e2e_keys C-F7
    e2e_wait_for "0B0D lost  len 1" || e2e_fail "${w}x$h: no Audit list (pane: $E2E_LAST_PANE)"
    e2e_wait_for "0B15 lost  len 4" || e2e_fail "${w}x$h: the second lost chain is not listed"
    e2e_keys Down Enter
    e2e_wait_for "mode : EDIT" || e2e_fail "${w}x$h: Enter did not close the list"
    e2e_wait_gone "lost  len" || e2e_fail "${w}x$h: the list stayed"
    # The cursor on 0B15: its row label 0B10 is shown.
    e2e_wait_for "0B10" || e2e_fail "${w}x$h: the cursor is not on the chain's row"
    e2e_keys F10
    e2e_wait_gone "FAT VI/ED" || e2e_fail "F10 did not leave the editor"
    e2e_keys q
    e2e_wait_exit 10 >/dev/null || e2e_fail "torv did not end"
    e2e_stop
    cmp "$img" "$(e2e_test_image check-12-lost.img)" || e2e_fail "${w}x$h: the Audit list changed the image"
}

rescue_files 80 25
rescue_files 100 30
long_names 80 25
long_names 100 30
audit 80 25
audit 100 30
echo "rescue: ok"
