#!/usr/bin/env bash
# The main menu in a real terminal: the built binary in tmux at 80x25 and
# 132x43, its texts and frame as UTF-8, the menu keys, Quit, the drive
# change, a disk that cannot be served, and the start-up refusals of a too
# small screen and of output that is not a terminal.
. "$(dirname "$0")/lib.sh"

command -v python3 >/dev/null || e2e_skip "python3 is not installed"
export LC_ALL=C.UTF-8 LANG=C.UTF-8

# A disk to open: a copy of the fixture floppy.
[ -n "${TORV_FIXTURES:-}" ] && [ -f "$TORV_FIXTURES/floppy144.img" ] ||
    e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
cp "$TORV_FIXTURES/floppy144.img" "$E2E_TMP/disk.img"
DISK=("$E2E_TMP/disk.img")

key() { e2e_keys "$@"; sleep 0.15; }
# Every run gets a tmux server of its own: a server that is still going
# away must not take the next session.
runs=0
fresh() {
    e2e_stop
    runs=$((runs + 1))
    E2E_SOCKET="torv-$$-$runs"
}
# pane_check PYTHON: runs PYTHON with `rows`, the pane's lines; fails the
# script with NAME when it exits non-zero.
pane_check() {
    local name=$1 code=$2
    e2e_capture > "$E2E_TMP/pane"
    python3 - "$E2E_TMP/pane" <<PY || e2e_fail "$name"
import sys
rows = open(sys.argv[1], encoding="utf-8").read().split("\n")
def box(c): return "\u2500" <= c <= "\u257f"
$code
PY
}
# The line holding TEXT must follow a line holding PREVIOUS.
follows() {
    pane_check "'$2' does not follow '$1'" "
i = next((i for i, r in enumerate(rows) if '''$2''' in r), None)
sys.exit(0 if i and '''$1''' in rows[i - 1] else 1)"
}

ITEMS=(
    "ディスク情報の表示" "セクタのＶＩＥＷ／ＥＤＩＴ" "ＦＡＴのＶＩＥＷ／ＥＤＩＴ" "ディレクトリモード"
    "ＦＡＴの最適化      (QAPU.EXE)" "復活可能FORMAT      (QEBI.EXE)" "DISKの復活          (QIRO.EXE)"
    "DISKの検査          (QOSA.EXE)" "FDDのCOPY           (QUMA.EXE)" "HDのBACKUP          (QYLE.EXE)"
    "FILEのCOPY/MOVE  (MOVARIK.EXE)" "その他のコマンド"
)

# ---- 80x25: texts, frame, keys ---------------------------------------------
fresh
e2e_start 80 25 "${DISK[@]}"
e2e_wait_for "T O R V" || e2e_fail "the menu did not come up at 80x25"
pane=$(e2e_capture)
for item in "${ITEMS[@]}"; do
    case "$pane" in *"$item"*) ;; *) e2e_fail "item missing: $item" ;; esac
done
pane_check "frame, title, summary or key bar misplaced" '
ok = box(rows[0][0]) and box(rows[0][79]) and rows[0][29:48] == "  < < T O R V > >  "
for y in (1, 2, 4, 10):
    r = rows[y].rstrip()
    ok = ok and box(r[0]) and box(r[-1])
ok = ok and all(box(c) for c in rows[22][:80])
ok = ok and "Drive : A" in rows[1] and "Total : " in rows[2] and "Free : " in rows[2]
ok = ok and rows[23][2:7] == "Logds" and rows[23][62:67] == "Quit "
sys.exit(0 if ok else 1)'

# Up from item 0 selects item 11, whose Enter opens the command box.
key Up
key Enter
e2e_wait_for "コマンドとパラメータを入力" 5 || e2e_fail "Up from item 0 did not select item 11"
key Escape
e2e_wait_gone "コマンドとパラメータを入力" 5 || e2e_fail "Esc did not close the command box"

# '5' asks the run question of item 5: the item text, then the question.
key 5
e2e_wait_for "を実行しますか。" 5 || e2e_fail "'5' asked nothing"
follows "復活可能FORMAT      (QEBI.EXE)" "を実行しますか。"
key n
e2e_wait_gone "を実行しますか。" 5 || e2e_fail "'n' did not close the question"

# Enter on item 4 asks its question, then offers A: as the parameters.
key Up
key Enter
e2e_wait_for "を実行しますか。" 5 || e2e_fail "Enter on item 4 asked nothing"
follows "ＦＡＴの最適化      (QAPU.EXE)" "を実行しますか。"
key y
e2e_wait_for "パラメータを変更または入力" 5 || e2e_fail "no parameter box after yes"
pane_check "the parameters do not offer A:" '
field = "\u2502A:" + " " * 28 + "\u2502"
sys.exit(0 if any(field in r for r in rows) else 1)'
key Escape

# 'q' quits with status 0 and leaves the normal screen with its cursor.
key q
status=$(e2e_wait_exit 5) || e2e_fail "'q' did not end the program"
[ "$status" = 0 ] || e2e_fail "quit ended with status $status"
[ "$(e2e_tmux display -p -t "$E2E_SESSION" '#{alternate_on}')" = 0 ] || e2e_fail "still on the alternate screen"
[ "$(e2e_tmux display -p -t "$E2E_SESSION" '#{cursor_flag}')" = 1 ] || e2e_fail "the cursor was left hidden"
case "$(e2e_capture)" in *"T O R V"*) e2e_fail "the menu is still on the screen after quit" ;; esac

# ---- the drive change: a letter with no drive is refused ---------------------
fresh
e2e_start 80 25 "${DISK[@]}"
e2e_wait_for "T O R V" || e2e_fail "the menu did not come up for the drive change"
key F1
e2e_wait_for "変更したいドライブを入力して下" 5 || e2e_fail "F1 did not ask for a drive"
key z Enter
e2e_wait_for "指定が不正です。" 5 || e2e_fail "'z' was not refused"
key Space
e2e_wait_gone "指定が不正です。" 5 || e2e_fail "the refusal stayed"
e2e_wait_for "Drive : A" 2 || e2e_fail "the drive changed after a refused letter"
key l
e2e_wait_for "変更したいドライブを入力して下" 5 || e2e_fail "'l' did not ask for a drive"
key a Enter
e2e_wait_gone "変更したいドライブを入力して下" 5 || e2e_fail "the drive prompt stayed"
e2e_wait_for "Drive : A" 2 || e2e_fail "changing to A: lost the drive"
key Escape
status=$(e2e_wait_exit 5) || e2e_fail "Esc did not end the program"
[ "$status" = 0 ] || e2e_fail "Esc ended with status $status"

# ---- a disk that cannot be served: the disk message, then status 1 ---------
python3 -c "open('$E2E_TMP/garbage.img', 'wb').write(bytes([0xF6]) * 1474560)"
fresh
e2e_start 80 25 "$E2E_TMP/garbage.img"
e2e_wait_for "ディスクがセットされていないか" || e2e_fail "invalid disk: no message"
follows "ディスクがセットされていないか" "、不正なディスクです。"
key Space
status=$(e2e_wait_exit 5) || e2e_fail "invalid disk: the program did not end after the key"
[ "$status" = 1 ] || e2e_fail "invalid disk: status $status, expected 1"

# ---- 132x43: the design area is centred ------------------------------------
fresh
e2e_start 132 43 "${DISK[@]}"
e2e_wait_for "T O R V" || e2e_fail "the menu did not come up at 132x43"
pane_check "132x43 layout is wrong" '
ok = rows[0][45:64] == "  < < T O R V > >  " and rows[41][18:23] == "Logds" and box(rows[39][16])
sys.exit(0 if ok else 1)'
key Escape
status=$(e2e_wait_exit 5) || e2e_fail "Esc did not end the program at 132x43"
[ "$status" = 0 ] || e2e_fail "Esc at 132x43 ended with status $status"

# ---- refusals -----------------------------------------------------------------
for size in "79 25" "80 24"; do
    set -- $size
    fresh
    e2e_start_command "$1" "$2" "$(e2e_quote "$TORV_BIN" "${DISK[@]}") 2> '$E2E_TMP/err'"
    status=$(e2e_wait_exit 10) || e2e_fail "$1x$2: the program did not end"
    [ "$status" = 0 ] || e2e_fail "$1x$2: status $status"
    grep -qF "Sorry,too small screen size for TORV." "$E2E_TMP/err" || e2e_fail "$1x$2: no too-small message"
    grep -qxF "torv needs a terminal of at least 80x25; this one is $1x$2" "$E2E_TMP/err" ||
        e2e_fail "$1x$2: the refusal does not name the sizes"
done

"$TORV_BIN" "${DISK[@]}" > "$E2E_TMP/out.txt" 2> "$E2E_TMP/err.txt" < /dev/null
status=$?
[ "$status" = 0 ] || e2e_fail "output to a file: status $status"
grep -qF "Sorry,not supported current video mode." "$E2E_TMP/err.txt" || e2e_fail "output to a file: no video-mode message"

echo "menu e2e: all checks passed"
