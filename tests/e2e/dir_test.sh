#!/usr/bin/env bash
# The directory editor in the built binary on copies of the fixture images:
# the listing, a subdirectory entered and left with Backspace, the Write
# command on a read-only image (the failure reported, the image unchanged),
# the Fat hand-off coming back to the same record, the external pager with
# and without the loader (the file's contents reach the pager through a
# private host copy that is gone afterwards), and the 2048-byte-sector image.
. "$(dirname "$0")/lib.sh"

[ -n "${TORV_FIXTURES:-}" ] && [ -f "$TORV_FIXTURES/floppy144.img" ] || e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
for tool in mtype cmp; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done

img="$E2E_TMP/f.img"
scratch="$E2E_TMP/tmp"
mkdir -p "$scratch"

# The list row (0-based pane line) showing TEXT first, or nothing.
row_of() { e2e_capture | grep -nF -- "$1" | head -1 | cut -d: -f1; }

# Quit (F10) back to the menu, then the program's end.
quit_all() {
    e2e_keys F10
    e2e_wait_for "M A I N" || e2e_fail "$1: Quit did not return to the menu"
    e2e_keys q
    e2e_wait_exit >/dev/null || e2e_fail "$1: did not end"
}

open_editor() {
    e2e_wait_for "Drive : A" || e2e_fail "$1: no main menu"
    e2e_keys 3
    e2e_wait_for "Filename Ext      Size   Date    Time R H S A  Fat" || e2e_fail "$1: no directory editor"
}

# A plain start (with the loader) at two sizes: listing, Enter, Backspace.
for size in "80 25" "100 40"; do
    set -- $size
    w=$1 h=$2
    cp "$TORV_FIXTURES/floppy144.img" "$img"
    e2e_start_command "$w" "$h" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" f.img)"
    open_editor "${w}x$h"
    e2e_wait_for "README  .TXT       100" || e2e_fail "${w}x$h: README.TXT not listed"
    e2e_wait_for "LFN ENTRY" || e2e_fail "${w}x$h: no INFO panel"
    e2e_wait_for " +[1] Long File Nam" || e2e_fail "${w}x$h: the long-name record not listed"
    # DOC is root record 6.
    e2e_keys Down Down Down Down Down Down Enter
    e2e_wait_for '\DOC\*.*' || e2e_fail "${w}x$h: DOC not entered"
    e2e_wait_for "INDEX   .TXT        44" || e2e_fail "${w}x$h: DOC's files not listed"
    e2e_keys BSpace
    e2e_wait_for "README  .TXT" || e2e_fail "${w}x$h: Backspace did not go back"
    e2e_capture | grep -qF '\DOC\*.*' && e2e_fail "${w}x$h: the path still names DOC"
    quit_all "${w}x$h"
    cmp -s "$img" "$TORV_FIXTURES/floppy144.img" || e2e_fail "${w}x$h: looking changed the image"
done

# --read-only: Write asks, then reports that the directory cannot be
# written; the image stays as it was.
cp "$TORV_FIXTURES/floppy144.img" "$img"
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" --read-only f.img)"
open_editor "read-only"
e2e_keys F7
e2e_wait_for "ディスクに書き込んでいいですか" || e2e_fail "read-only: no Write question"
e2e_keys y
e2e_wait_for "ディレクトリが書き込めません" || e2e_fail "read-only: the failed write was not reported"
e2e_keys Space
e2e_wait_gone "ディレクトリが書き込めません" || e2e_fail "read-only: the report stayed"
quit_all "read-only"
cmp -s "$img" "$TORV_FIXTURES/floppy144.img" || e2e_fail "read-only: the image changed"

# F6 on HELLO.TXT (cluster 3): the FAT editor, and after its Quit the
# directory editor again with HELLO.TXT on the first list row.
cp "$TORV_FIXTURES/floppy144.img" "$img"
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" f.img)"
open_editor "fat"
e2e_keys Down Down F6
e2e_wait_for "FAT VI/ED" || e2e_fail "fat: F6 did not open the FAT editor"
e2e_wait_for "mode : EDIT" || e2e_fail "fat: the FAT editor is not in EDIT mode"
e2e_wait_gone "Filename Ext" || e2e_fail "fat: the directory editor's header stayed"
# F2 shows the cursor's cluster in the FAT editor's panel: HELLO.TXT's 3.
e2e_keys F2
i=0
until e2e_capture | grep -q -E "現在のｸﾗｽﾀ[ 　]+3 │"; do
    i=$((i + 1))
    [ "$i" -lt 30 ] || e2e_fail "fat: the FAT editor's cursor is not on cluster 3"
    sleep 0.1
done
e2e_keys F10
e2e_wait_for "Filename Ext" || e2e_fail "fat: the directory editor did not come back"
e2e_wait_gone "FAT VI/ED" || e2e_fail "fat: the FAT editor stayed"
e2e_wait_for "HELLO   .TXT" || e2e_fail "fat: HELLO.TXT not listed after the hand-off"
first=$(e2e_capture | sed -n 6p)
case "$first" in *"HELLO   .TXT"*) ;; *) e2e_fail "fat: the cursor's record is not on the first list row" ;; esac
quit_all "fat"

# The pager: PAGER names a script that keeps what it was given.
pager="$E2E_TMP/pager.sh"
cat >"$pager" <<EOF
#!/bin/sh
cp "\$1" "$E2E_TMP/paged.txt"
echo "\$1" > "$E2E_TMP/paged.path"
EOF
chmod +x "$pager"
mtype -i "$TORV_FIXTURES/floppy144.img" ::HELLO.TXT >"$E2E_TMP/hello.txt" || e2e_fail "mtype HELLO.TXT"
for mode in loader no-loader; do
    cp "$TORV_FIXTURES/floppy144.img" "$img"
    rm -f "$E2E_TMP/paged.txt" "$E2E_TMP/paged.path"
    args=(f.img)
    [ "$mode" = no-loader ] && args=(--no-loader f.img)
    E2E_ENV="TMPDIR=$scratch PAGER=$pager" \
        e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" "${args[@]}")"
    open_editor "pager $mode"
    e2e_keys Down Down F9
    if [ "$mode" = loader ]; then
        e2e_wait_for '何かキーを押して下さい' || e2e_fail "pager $mode: no return message"
        [ -f "$E2E_TMP/paged.path" ] || e2e_fail "pager $mode: the pager did not run"
        copy=$(cat "$E2E_TMP/paged.path")
        [ -f "$copy" ] || e2e_fail "pager $mode: the copy is gone before the restart"
        e2e_keys Space
    fi
    e2e_wait_for "Filename Ext" || e2e_fail "pager $mode: the directory editor did not come back"
    e2e_wait_for "HELLO   .TXT" || e2e_fail "pager $mode: HELLO.TXT not listed"
    [ -f "$E2E_TMP/paged.txt" ] || e2e_fail "pager $mode: the pager did not run"
    cmp -s "$E2E_TMP/paged.txt" "$E2E_TMP/hello.txt" || e2e_fail "pager $mode: the pager saw other contents"
    copy=$(cat "$E2E_TMP/paged.path")
    case "$copy" in "$scratch"/torv-*/HELLO.TXT) ;; *) e2e_fail "pager $mode: the copy was at $copy" ;; esac
    [ -e "$copy" ] && e2e_fail "pager $mode: the copy is still there"
    [ -e "$(dirname "$copy")" ] && e2e_fail "pager $mode: the scratch directory is still there"
    quit_all "pager $mode"
done

# The 2048-byte-sector FAT16 image lists and enters its directories.
big="$TORV_FIXTURES/fat16-big-sector.img"
[ -f "$big" ] || e2e_fail "fixture image fat16-big-sector.img not built"
cp "$big" "$img"
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" f.img)"
open_editor "2048"
e2e_wait_for "BIG     .BIN     40000" || e2e_fail "2048: BIG.BIN not listed"
# DIR is root record 3.
e2e_keys Down Down Down Enter
e2e_wait_for '\DIR\*.*' || e2e_fail "2048: DIR not entered"
e2e_wait_for "NESTED  .TXT      5000" || e2e_fail "2048: DIR's files not listed"
e2e_keys BSpace
e2e_wait_for "BIG     .BIN" || e2e_fail "2048: Backspace did not go back"
quit_all "2048"
cmp -s "$img" "$big" || e2e_fail "2048: the image changed"

echo "ok"
