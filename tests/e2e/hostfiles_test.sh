#!/usr/bin/env bash
# Host files that are not regular files, named where torv asks for one: a
# FIFO in the pager's box (F11), as the export file (Ctrl+F1, Ctrl+F2) and as
# the import file (Ctrl+F3) gets the failure box of that command at once, and
# the keys go on working. As an image (also with --read-only), a FIFO or a
# character device is refused before the screen starts.
. "$(dirname "$0")/lib.sh"

[ -n "${TORV_FIXTURES:-}" ] && [ -f "$TORV_FIXTURES/floppy144.img" ] || e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
command -v mkfifo >/dev/null 2>&1 || e2e_skip "mkfifo is not installed"

cp "$TORV_FIXTURES/floppy144.img" "$E2E_TMP/f.img"
mkfifo "$E2E_TMP/fifo"

# Types NAME into the box that shows PROMPT and waits for the failure box
# FAILURE; Enter closes it.
refused() {
    local prompt=$1 name=$2 failure=$3 what=$4
    e2e_wait_for "$prompt" || e2e_fail "$what: no box asking '$prompt'"
    # The export and import boxes offer the last name: delete it first.
    [ "${5:-}" = clear ] && for _ in $(seq 24); do e2e_keys DC; done
    e2e_text "$name"
    e2e_keys Enter
    e2e_wait_for "$failure" 5 || e2e_fail "$what: no '$failure' (blocked on the FIFO?)"
    e2e_keys Enter
    e2e_wait_gone "$failure" || e2e_fail "$what: the failure box stayed"
}

for size in "80 25" "120 40"; do
    set -- $size
    e2e_start_command "$1" "$2" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" f.img)"
    e2e_wait_for "ディスク情報の表示" || e2e_fail "menu did not come up at ${1}x$2"

    e2e_keys F11
    refused "表示したいファイル名は？" fifo "ファイルが見つかりません" "pager at ${1}x$2"

    e2e_keys 1
    e2e_wait_for "$(printf 'sector  : %8s' 0)" || e2e_fail "the sector editor did not open at ${1}x$2"
    e2e_keys C-F1
    refused "書き出すﾌｧｲﾙ名" fifo "ｾｸﾀ の書き出しに失敗しました" "export of one sector at ${1}x$2" clear
    e2e_keys C-F2
    e2e_wait_for "書き出す先頭の" || e2e_fail "no first-sector question at ${1}x$2"
    e2e_text "0"
    e2e_keys Enter
    e2e_wait_for "書き出す最終の" || e2e_fail "no last-sector question at ${1}x$2"
    e2e_text "1"
    e2e_keys Enter
    refused "指定されたｾｸﾀ" fifo "ｾｸﾀ の書き出しに失敗しました" "export of a range at ${1}x$2" clear
    e2e_keys C-F3
    refused "以降に書き込む" fifo "ｾｸﾀ への書き込みに失敗しました" "import at ${1}x$2" clear
    # /dev/zero as the import file would never end: refused the same way.
    e2e_keys C-F3
    refused "以降に書き込む" /dev/zero "ｾｸﾀ への書き込みに失敗しました" "import of /dev/zero at ${1}x$2" clear

    # Still alive: back to the menu and out.
    e2e_keys F10
    e2e_wait_for "ディスク情報の表示" || e2e_fail "F10 did not leave the sector editor at ${1}x$2"
    e2e_keys F10
    status=$(e2e_wait_exit) || e2e_fail "torv did not end at ${1}x$2"
    [ "$status" = 0 ] || e2e_fail "exit status $status at ${1}x$2"
    e2e_stop
done
cmp "$E2E_TMP/f.img" "$TORV_FIXTURES/floppy144.img" || e2e_fail "the image changed"

# Images that are not disk images: refused at mount time with exit status 1,
# read-only or not, before the screen starts.
for args in "--read-only fifo" "fifo" "--read-only /dev/zero" "/dev/null" "--read-only /dev/tty"; do
    name=${args##* }
    e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN") $args 2>&1"
    status=$(e2e_wait_exit 5) || e2e_fail "torv $args did not end (blocked in open?)"
    [ "$status" = 1 ] || e2e_fail "torv $args: exit status $status"
    e2e_capture >/dev/null
    case "$E2E_LAST_PANE" in
        *"torv: cannot open $name: not a disk image"*) ;;
        *) e2e_fail "torv $args: no 'cannot open $name: not a disk image'" ;;
    esac
    e2e_stop
done
echo "host files that are not regular files: ok"
