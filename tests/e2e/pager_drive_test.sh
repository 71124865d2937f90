#!/usr/bin/env bash
# The pager (F11) opens files on the mounted image through the file
# services: A:\README.TXT, and Shift-JIS paths whose trail bytes are 0x5C.
. "$(dirname "$0")/lib.sh"

[ -n "${TORV_FIXTURES:-}" ] && [ -f "$TORV_FIXTURES/floppy144.img" ] || e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"

# Opens PATH in the pager and waits for TEXT; leaves the pager with Q.
page() {
    local path=$1 text=$2 what=$3
    e2e_keys F11
    e2e_wait_for "表示したいファイル名は？" || e2e_fail "$what: F11 did not ask for a file"
    e2e_text "$path"
    e2e_keys Enter
    e2e_wait_for "$text" || e2e_fail "$what: '$text' not shown"
    e2e_wait_for "$path" 2 || e2e_fail "$what: the name '$path' is not on the top line"
    e2e_keys q
    e2e_wait_gone "$text" || e2e_fail "$what: Q did not close the pager"
}

for size in "80 25" "132 40"; do
    set -- $size
    cp "$TORV_FIXTURES/floppy144.img" "$E2E_TMP/floppy.img"
    cp "$TORV_FIXTURES/sjis-5c.img" "$E2E_TMP/sjis.img"
    e2e_start "$1" "$2" "$E2E_TMP/floppy.img" "$E2E_TMP/sjis.img" A
    e2e_wait_for "ディスク情報の表示" || e2e_fail "menu did not come up at ${1}x$2"
    page 'A:\README.TXT' "FLOPPY144 fixture image" "README at ${1}x$2"
    page 'a:\doc\sub\..\index.txt' "CHAPTER1.TXT" "a relative path with .. at ${1}x$2"
    page 'B:\予定表.TXT' "予定表: 0x97 0x5C 0x92 0xE8 0x95 0x5C" "0x5C trail bytes at ${1}x$2"
    page 'B:/表/FILE.TXT' "this file sits in that directory" "a 0x5C directory at ${1}x$2"
    # A drive that is not mounted: the file is not found.
    e2e_keys F11
    e2e_wait_for "表示したいファイル名は？" || e2e_fail "F11 did not ask"
    e2e_text 'Q:\README.TXT'
    e2e_keys Enter
    e2e_wait_for "ファイルが見つかりません" || e2e_fail "an unmounted drive must not open"
    e2e_keys Enter
    e2e_stop
done
echo "pager on drives: ok"
