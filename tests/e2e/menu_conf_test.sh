#!/usr/bin/env bash
# The menu file end to end: its items replace the tools of the main menu,
# one of them runs its command on the current image through the loader
# (mdir on %i@@%o, with the image released meanwhile) and torv comes back
# to the menu; a bad file is reported with its line and the built-in menu
# stays.
. "$(dirname "$0")/lib.sh"

command -v mdir >/dev/null || e2e_fail "mtools is not installed"
image=$(e2e_test_image menu-floppy.img) || exit 1
cp "$image" "$E2E_TMP/disk img.img"

mkdir -p "$E2E_TMP/cfg/torv"
cat > "$E2E_TMP/cfg/torv/menu.conf" <<'CONF'
# a listing of the current drive and a check
ファイルの一覧 (mdir) | !mdir -/ -i %i@@%o ::
ディスクの検査        | !fsck.fat -n %i
CONF
export E2E_ENV="XDG_CONFIG_HOME=$E2E_TMP/cfg MTOOLS_SKIP_CHECK=1"

e2e_start 80 25 "$E2E_TMP/disk img.img"
e2e_wait_for "Logds" || e2e_fail "no menu"
e2e_wait_for "ファイルの一覧 (mdir)" || e2e_fail "the file's item is not in the menu: $E2E_LAST_PANE"
e2e_wait_for "その他のコマンド" || e2e_fail "no other-commands item after the file's"
case "$E2E_LAST_PANE" in *QAPU*) e2e_fail "a built-in tool is still there" ;; esac

# Item 4: the question, the parameters as expanded, then the listing.
e2e_keys 4
e2e_wait_for "を実行しますか" || e2e_fail "no run question: $E2E_LAST_PANE"
e2e_keys y
e2e_wait_for "パラメータを変更" || e2e_fail "no parameter box"
e2e_keys Enter
e2e_wait_for "HELLO    TXT" 15 || e2e_fail "mdir did not list the image: $E2E_LAST_PANE"
e2e_wait_for "MENUDISK" || e2e_fail "no volume label in the listing"
e2e_wait_for "TORV.EXE" || e2e_fail "no return message"
e2e_keys Space
e2e_wait_for "Logds" || e2e_fail "torv did not come back: $E2E_LAST_PANE"
e2e_wait_for "ファイルの一覧 (mdir)" || e2e_fail "the file's items are gone after the restart"

# Item 5 at once with Alt+Enter: fsck.fat on the image finds it clean.
e2e_keys 5
e2e_wait_for "を実行しますか" || e2e_fail "no question for item 5"
e2e_keys n
e2e_wait_gone "を実行しますか" || e2e_fail "the question stayed"
e2e_keys M-Enter
e2e_wait_for "1/2847 clusters" 15 || e2e_fail "fsck.fat did not check the image: $E2E_LAST_PANE"
e2e_keys Space
e2e_wait_for "Logds" || e2e_fail "torv did not come back after fsck.fat"
e2e_keys q
status=$(e2e_wait_exit 10) || e2e_fail "the program did not end"
[ "$status" = 0 ] || e2e_fail "exit status $status"
fsck.fat -n "$E2E_TMP/disk img.img" >/dev/null || e2e_fail "the image is not clean afterwards"

# A bad file: the line is named on the standard error stream, the built-in menu stays.
printf 'Good | !true\nBad %%q | !mdir %%q\n' > "$E2E_TMP/cfg/torv/menu.conf"
e2e_start_command 80 25 "$(e2e_quote "$TORV_BIN" "$E2E_TMP/disk img.img") 2> '$E2E_TMP/err'"
e2e_wait_for "QAPU.EXE" || e2e_fail "the built-in menu is not there: $E2E_LAST_PANE"
e2e_keys q
e2e_wait_exit 10 >/dev/null || e2e_fail "the program did not end"
grep -qxF "torv: $E2E_TMP/cfg/torv/menu.conf:2: unknown placeholder %q; the built-in menu is used" "$E2E_TMP/err" ||
    e2e_fail "the bad line was not reported: $(cat "$E2E_TMP/err")"
exit 0
