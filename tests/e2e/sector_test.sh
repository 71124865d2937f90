#!/usr/bin/env bash
# The sector editor in the built binary on a copy of floppy144.img: a byte
# changed in hexadecimal and written, a sector cleared and written, a range
# exported to a host file and imported elsewhere, and the owner of a file's
# data sector, each checked on the image file with dd, cmp, mdir and fsck.fat.
. "$(dirname "$0")/lib.sh"

[ -n "${TORV_FIXTURES:-}" ] && [ -f "$TORV_FIXTURES/floppy144.img" ] || e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
for tool in mdir fsck.fat dd cmp od; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done

img="$E2E_TMP/f.img"

# The byte at OFFSET of the image, as two upper-case hex digits.
byte_at() { dd if="$img" bs=1 skip="$1" count=1 2>/dev/null | od -An -tx1 | tr -d ' \n' | tr a-f A-F; }

# Waits until the image's byte at OFFSET reads HEX.
wait_byte() {
    local i=0
    while [ "$i" -lt 50 ]; do
        [ "$(byte_at "$1")" = "$2" ] && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# Jumps to a decimal sector with F4 and waits for the header to show it.
jump() {
    e2e_keys F4
    e2e_wait_for "Sector :" || e2e_fail "no jump dialog"
    e2e_text "$1"
    e2e_keys Enter
    e2e_wait_for "$(printf 'sector  : %8s' "$1")" || e2e_fail "sector $1 not shown"
}

answer_yes() {
    e2e_wait_for "Yes = Y" || e2e_fail "no question for $1"
    e2e_keys y
    e2e_wait_gone "Yes = Y" || e2e_fail "the question for $1 stayed"
}

run_at() {
    local w=$1 h=$2
    cp "$TORV_FIXTURES/floppy144.img" "$img"
    rm -f "$E2E_TMP/exp.bin"
    e2e_start_command "$w" "$h" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" f.img)"
    e2e_wait_for "Drive : A" || e2e_fail "${w}x$h: no main menu"
    e2e_keys 1
    e2e_wait_for "SEC VI/ED" || e2e_fail "${w}x$h: no sector editor"
    e2e_wait_for "mode : VIEW" || e2e_fail "${w}x$h: no mode word"

    # A typed capital is Shift with its letter: Shift+A switches the text
    # column to the ASCII style, and back.
    e2e_text "A"
    e2e_wait_for "   ASCII  " || e2e_fail "${w}x$h: Shift+A did not switch to ASCII"
    e2e_text "A"
    e2e_wait_for "  STRING  " || e2e_fail "${w}x$h: Shift+A did not switch back"

    # Sector 61 is BIGFILE.BIN's: byte 3 becomes 5A.
    jump 61
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "${w}x$h: F1 did not enter EDIT"
    e2e_keys Right Right Right Enter
    e2e_wait_for "データを変更します" || e2e_fail "${w}x$h: no hexadecimal entry"
    e2e_text "5A"
    e2e_keys Enter
    e2e_wait_gone "データを変更します" || e2e_fail "${w}x$h: the entry stayed"
    e2e_keys F7
    answer_yes F7
    wait_byte $((61 * 512 + 3)) 5A || e2e_fail "${w}x$h: the image does not hold 5A at sector 61, offset 3"
    [ "$(byte_at $((61 * 512 + 2)))" != 5A ] || e2e_fail "${w}x$h: the byte before changed too"

    # The next sector cleared and written: zeros there.
    e2e_keys F2
    e2e_wait_for "$(printf 'sector  : %8s' 62)" || e2e_fail "${w}x$h: F2 did not move"
    e2e_keys C-F10
    answer_yes "the clear"
    e2e_keys F7
    answer_yes "the write after the clear"
    sleep 0.3
    if dd if="$img" bs=512 skip=62 count=1 2>/dev/null | od -An -v -tx1 | grep -q '[1-9a-f]'; then
        e2e_fail "${w}x$h: sector 62 is not all zeros"
    fi

    # Sectors 0x38-0x3F exported to a host file: what dd reads there.
    e2e_keys C-F2
    e2e_wait_for "書き出す先頭の" || e2e_fail "${w}x$h: no first-sector question"
    e2e_text "38"
    e2e_keys Enter
    e2e_wait_for "書き出す最終の" || e2e_fail "${w}x$h: no last-sector question"
    e2e_text "3F"
    e2e_keys Enter
    e2e_wait_for "指定されたｾｸﾀ" || e2e_fail "${w}x$h: no file name question"
    e2e_text "exp.bin"
    e2e_keys Enter
    e2e_wait_gone "指定されたｾｸﾀ" || e2e_fail "${w}x$h: the file name box stayed"
    sleep 0.3
    dd if="$img" bs=512 skip=56 count=8 of="$E2E_TMP/dd.bin" 2>/dev/null
    cmp "$E2E_TMP/dd.bin" "$E2E_TMP/exp.bin" || e2e_fail "${w}x$h: the export differs from dd of sectors 56-63"

    # Imported from sector 2000 on (free clusters): cmp agrees.
    jump 2000
    e2e_keys C-F3
    e2e_wait_for "以降に書き込む" || e2e_fail "${w}x$h: no import question"
    e2e_wait_for "exp.bin" || e2e_fail "${w}x$h: the last file name is not offered"
    e2e_keys Enter
    e2e_wait_gone "以降に書き込む" || e2e_fail "${w}x$h: the import box stayed"
    sleep 0.3
    dd if="$img" bs=512 skip=2000 count=8 of="$E2E_TMP/back.bin" 2>/dev/null
    cmp "$E2E_TMP/back.bin" "$E2E_TMP/exp.bin" || e2e_fail "${w}x$h: sectors 2000-2007 differ from the imported file"
    cmp <(dd if="$img" bs=512 skip=2008 count=1 2>/dev/null) \
        <(dd if="$TORV_FIXTURES/floppy144.img" bs=512 skip=2008 count=1 2>/dev/null) ||
        e2e_fail "${w}x$h: sector 2008 was written too"

    # The owner of HELLO.TXT's data sector (cluster 3, sector 34).
    jump 34
    e2e_keys S-F10
    e2e_wait_for "に属します" || e2e_fail "${w}x$h: no owner report"
    owner=$(printf '%s\n' "$E2E_LAST_PANE" | sed -n 's/.*このｾｸﾀ は\(.*\) (file).*/\1/p' | head -n 1)
    name=$(printf '%s' "$owner" | sed 's/ *\..*//')
    ext=$(printf '%s' "$owner" | sed 's/.*\.//; s/ *$//')
    [ "$name.$ext" = "HELLO.TXT" ] || e2e_fail "${w}x$h: owner shown as '$owner'"
    mdir -b -i "$img" :: 2>/dev/null | grep -q -F "/$name.$ext" || e2e_fail "${w}x$h: mdir does not list $name.$ext"
    e2e_keys Space
    e2e_wait_gone "に属します" || e2e_fail "${w}x$h: the report stayed"

    # Back to the menu and out.
    e2e_keys F10
    e2e_wait_gone "SEC VI/ED" || e2e_fail "${w}x$h: F10 did not leave the editor"
    e2e_keys q
    status=$(e2e_wait_exit 10) || e2e_fail "${w}x$h: torv did not end"
    [ "$status" = 0 ] || e2e_fail "${w}x$h: exit status $status"
    fsck.fat -n "$img" >/dev/null 2>&1 || e2e_fail "${w}x$h: fsck.fat finds the image damaged"
    e2e_stop
}

run_at 80 25
run_at 132 50
echo "ok: sector editor end to end"
