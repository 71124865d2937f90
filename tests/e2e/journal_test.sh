#!/usr/bin/env bash
# The journal end to end, on a copy of journal-floppy.img: one session
# writes a sector page, edits and writes the FAT, registers the chain with
# maKfil, deletes and undeletes a file, wipes one and copies one onto the
# drive, each operation's image kept; then repeated --undo walks the image
# back to its first sha256 through every one of those states, --redo goes
# forward again, and mdir and fsck.fat -n agree with the kept state at every
# step. --history names each operation, newest first. Run at 80x25 and at
# 120x40 (the screens' layout changes, the journal does not).
. "$(dirname "$0")/lib.sh"

for tool in mdir fsck.fat sha256sum cmp; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done
export MTOOLS_SKIP_CHECK=1
fixture=$(e2e_test_image journal-floppy.img)
img="$E2E_TMP/f.img"

sha() { sha256sum "$1" | cut -d' ' -f1; }

# keep N: the image as it is after operation N: once it differs from the
# image after N - 1 and has stayed the same for a moment (the write follows
# the screen's answer; a loaded machine may take its time).
keep() {
    local n=$1 i=0 a b
    if [ "$n" -gt 0 ]; then
        while cmp -s "$img" "$E2E_TMP/state$((n - 1)).img" && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
        a=$(sha "$img")
        while sleep 0.3; b=$(sha "$img"); [ "$a" != "$b" ]; do a=$b; done
    fi
    cp "$img" "$E2E_TMP/state$n.img"
}

# The listing and the checker's verdict of an image, to compare two images.
view() {
    mdir -/ -a -i "$1" :: 2>&1 | sed 's/^Directory for.*//'
    fsck.fat -n "$1" 2>&1 | tail -n +2 | sed "s|$1||"
}

down() {
    local i=0
    while [ "$i" -lt "$1" ]; do e2e_keys Down; i=$((i + 1)); done
    sleep 0.2
}

session() {
    local w=$1 h=$2
    cp "$fixture" "$img"
    keep 0
    e2e_start_command "$w" "$h" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" f.img) 2>err.txt"
    e2e_wait_for "Drive : A" || e2e_fail "${w}x$h: no main menu"

    # 1: a page of the sector editor (sector 0, byte 3).
    e2e_keys 1
    e2e_wait_for "SEC VI/ED" || e2e_fail "${w}x$h: no sector editor"
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "${w}x$h: no EDIT mode"
    e2e_keys Right Right Right Enter
    e2e_answer "データを変更します" -l 5A
    e2e_keys Enter
    e2e_keys F7
    e2e_answer "Yes = Y" y
    e2e_wait_gone "Yes = Y" || e2e_fail "${w}x$h: the write question stayed"
    keep 1
    e2e_keys F10
    e2e_wait_for "ディスク情報の表示" || e2e_fail "${w}x$h: the sector editor did not return"

    # 2: the FAT edited (a chain 0x40 -> 0x41 -> 0x42) and written; 3: maKfil.
    e2e_keys 2
    e2e_wait_for "FAT VI/ED" || e2e_fail "${w}x$h: no FAT editor"
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "${w}x$h: no EDIT mode in the FAT editor"
    e2e_keys F4
    e2e_answer "ジャンプしたいクラスタ" -l 40
    e2e_keys Enter
    e2e_wait_gone "ジャンプしたいクラスタ" || e2e_fail "${w}x$h: the jump box stayed"
    e2e_keys F3
    e2e_wait_for "ＣＨＡＩＮ情報" || e2e_fail "${w}x$h: F3 did not start a chain"
    e2e_keys Right Enter Right F3
    e2e_wait_for "ＴＲＡＣＥ情報" || e2e_fail "${w}x$h: F3 did not end the chain"
    e2e_keys F5
    e2e_answer "変更された内容をディスクに" y
    e2e_wait_for "ディレクトリに登録したい" || e2e_fail "${w}x$h: no name box"
    keep 2
    e2e_text "hand.bin"
    e2e_keys Enter
    e2e_answer "ファイルの場合Yes" y
    e2e_answer "ディレクトリへ登録しました" Space
    e2e_wait_gone "ディレクトリへ登録しました" || e2e_fail "${w}x$h: the maKfil report stayed"
    keep 3
    e2e_keys F10
    e2e_wait_for "ディスク情報の表示" || e2e_fail "${w}x$h: the FAT editor did not return"

    # The root: 0 the label, 1 DOC, 2 SUB, 3 BIG.BIN, 4 A.TXT, 5 B.TXT, 6 HAND.BIN.
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "${w}x$h: no directory editor"
    e2e_wait_for "BIG" || e2e_fail "${w}x$h: the root is not listed"
    # 4: Delete of A.TXT, written with F7.
    down 4
    e2e_keys F2
    e2e_answer "を削除して" y
    e2e_keys F7
    e2e_answer "ディスクに書き込んでいいですか" y
    e2e_wait_gone "ディスクに書き込んでいいですか" || e2e_fail "${w}x$h: the write question stayed"
    keep 4
    # 5: Undel of it.
    e2e_text "U"
    e2e_answer "を復活して" y
    e2e_answer "最初の１文字" -l A
    e2e_keys Enter
    e2e_wait_gone "最初の１文字" || e2e_fail "${w}x$h: the first-character box stayed"
    e2e_keys F7
    e2e_answer "ディスクに書き込んでいいですか" y
    e2e_wait_gone "ディスクに書き込んでいいですか" || e2e_fail "${w}x$h: the second write question stayed"
    keep 5
    # 6: Wipe of B.TXT.
    down 1
    e2e_text "W"
    e2e_answer "ファイルを痕跡なく消します" y
    e2e_answer "ただちにファイルは復活不能" y
    e2e_wait_gone "ただちにファイルは復活不能" || e2e_fail "${w}x$h: the wipe question stayed"
    keep 6
    # 7: Copy of BIG.BIN onto the drive, into SUB.
    e2e_keys Up Up
    sleep 0.2
    e2e_keys F3
    e2e_answer "COPY先のディレクトリは" -l 'A:\SUB'
    e2e_keys Enter
    e2e_answer "COPYは終了しました" Space
    keep 7
    e2e_keys F10
    e2e_wait_gone "Filename Ext" || e2e_fail "${w}x$h: F10 did not leave the directory editor"
    e2e_keys q
    status=$(e2e_wait_exit 10) || e2e_fail "${w}x$h: torv did not end"
    [ "$status" = 0 ] || e2e_fail "${w}x$h: exit status $status"
    e2e_stop

    # Each operation changed the image, and the session ended as the last one left it.
    local n
    for n in 1 2 3 4 5 6 7; do
        cmp -s "$E2E_TMP/state$((n - 1)).img" "$E2E_TMP/state$n.img" && e2e_fail "${w}x$h: operation $n changed nothing"
    done
    cmp -s "$img" "$E2E_TMP/state7.img" || e2e_fail "${w}x$h: the image is not as the last operation left it"
    mdir -i "$img" ::/SUB 2>/dev/null | grep -q "^BIG *BIN" || e2e_fail "${w}x$h: the copy is not in SUB"
    mdir -i "$img" :: 2>/dev/null | grep -q "^HAND *BIN" || e2e_fail "${w}x$h: maKfil's HAND.BIN is not listed"

    # --history: newest first, with the labels of the screens.
    "$TORV_BIN" --history "$img" > "$E2E_TMP/history" 2>&1 || e2e_fail "${w}x$h: --history failed: $(cat "$E2E_TMP/history")"
    local expect=(
        "directory editor: Copy onto A:\\SUB\\BIG.BIN"
        "directory editor: Wipe of A:\\B.TXT"
        "directory editor: Undel of A:\\A.TXT"
        "directory editor: Delete of A:\\A.TXT"
        "FAT editor: maKfil of A:\\HAND.BIN at cluster 0x40"
        "FAT editor: Write"
        "sector editor: page write at sector 0x0"
    )
    local i=0 line
    for line in "${expect[@]}"; do
        i=$((i + 1))
        got=$(sed -n "$((i + 1))p" "$E2E_TMP/history")
        case "$got" in
        *" $((8 - i))  "*"$line") ;;
        *) e2e_fail "${w}x$h: --history line $((i + 1)) is '$got', not operation $((8 - i)) '$line'" ;;
        esac
        # The newest can be undone; the FAT and the root that later ones wrote
        # again no longer hold what the older ones wrote.
        case "$i:$got" in 1:*"can undo"* | [2-7]:*"changed"* | [2-7]:*"can undo"*) ;; *) e2e_fail "${w}x$h: '$got'" ;; esac
    done

    # Undo, operation by operation, back to the first image.
    for n in 7 6 5 4 3 2 1; do
        "$TORV_BIN" --undo "$img" > "$E2E_TMP/undo" 2>&1 || e2e_fail "${w}x$h: --undo of $n failed: $(cat "$E2E_TMP/undo")"
        grep -q "^undo of $n " "$E2E_TMP/undo" || e2e_fail "${w}x$h: --undo did not undo $n: $(cat "$E2E_TMP/undo")"
        [ "$(sha "$img")" = "$(sha "$E2E_TMP/state$((n - 1)).img")" ] ||
            e2e_fail "${w}x$h: after undoing $n the image is not as after operation $((n - 1))"
        [ "$(view "$img")" = "$(view "$E2E_TMP/state$((n - 1)).img")" ] ||
            e2e_fail "${w}x$h: mdir or fsck.fat disagree after undoing $n"
    done
    [ "$(sha "$img")" = "$(sha "$fixture")" ] || e2e_fail "${w}x$h: the walk did not end at the first sha256"
    "$TORV_BIN" --undo "$img" > "$E2E_TMP/undo" 2>&1 && e2e_fail "${w}x$h: an undo past the first operation"
    grep -q "nothing to undo" "$E2E_TMP/undo" || e2e_fail "${w}x$h: $(cat "$E2E_TMP/undo")"

    # Redo goes forward again, state by state.
    for n in 1 2 3; do
        "$TORV_BIN" --redo "$img" > "$E2E_TMP/redo" 2>&1 || e2e_fail "${w}x$h: --redo of $n failed: $(cat "$E2E_TMP/redo")"
        [ "$(sha "$img")" = "$(sha "$E2E_TMP/state$n.img")" ] || e2e_fail "${w}x$h: after redoing $n the image differs"
        [ "$(view "$img")" = "$(view "$E2E_TMP/state$n.img")" ] || e2e_fail "${w}x$h: mdir or fsck.fat disagree after redo $n"
    done
    "$TORV_BIN" --history "$img" > "$E2E_TMP/history" 2>&1 || e2e_fail "${w}x$h: --history failed"
    grep -q "redo of 3 (FAT editor: maKfil" "$E2E_TMP/history" || e2e_fail "${w}x$h: the redo is not in --history"
    grep -E -q " 4  .* undone .*Delete of A:" "$E2E_TMP/history" || e2e_fail "${w}x$h: Delete is not shown undone"

    # The journal is where it belongs, private.
    local dir="$XDG_STATE_HOME/torv/journal"
    [ "$(stat -c %a "$dir")" = 700 ] || e2e_fail "${w}x$h: the journal folder is not 0700"
    for f in "$dir"/*.journal; do
        [ "$(stat -c %a "$f")" = 600 ] || e2e_fail "${w}x$h: $f is not 0600"
    done
    rm -rf "$XDG_STATE_HOME"
}

session 80 25
session 120 40

# A read-only open and --no-journal write no journal.
cp "$fixture" "$img"
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" --read-only f.img)"
e2e_wait_for "Drive : A" || e2e_fail "read-only: no main menu"
e2e_keys q
e2e_wait_exit 10 >/dev/null || e2e_fail "read-only: torv did not end"
[ -e "$XDG_STATE_HOME/torv/journal" ] && [ -n "$(ls -A "$XDG_STATE_HOME/torv/journal")" ] &&
    e2e_fail "a read-only open wrote a journal"
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" --no-journal f.img)"
e2e_wait_for "Drive : A" || e2e_fail "--no-journal: no main menu"
e2e_keys 1
e2e_wait_for "SEC VI/ED" || e2e_fail "--no-journal: no sector editor"
e2e_keys F1 Right Enter
e2e_answer "データを変更します" -l 77
e2e_keys Enter F7
e2e_answer "Yes = Y" y
e2e_wait_gone "Yes = Y" || e2e_fail "--no-journal: the write question stayed"
e2e_keys F10
e2e_wait_for "ディスク情報の表示" || e2e_fail "--no-journal: the sector editor did not return"
e2e_keys q
e2e_wait_exit 10 >/dev/null || e2e_fail "--no-journal: torv did not end"
[ "$(dd if="$img" bs=1 skip=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' ')" = 77 ] || e2e_fail "--no-journal: the page was not written"
[ -e "$XDG_STATE_HOME/torv/journal" ] && [ -n "$(ls -A "$XDG_STATE_HOME/torv/journal")" ] &&
    e2e_fail "--no-journal wrote a journal"
exit 0
