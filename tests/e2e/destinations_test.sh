#!/usr/bin/env bash
# Where Copy, Temp and export write, in the real binary in tmux: an answer
# that begins with '\' is a path on the drive being edited (checked with
# mtools and fsck.fat); a host path that names the image being edited,
# directly, as "." with the image named like the file, or through a link, is
# refused with the command's failure text and the image is left as it was.
. "$(dirname "$0")/lib.sh"
command -v mdir >/dev/null 2>&1 || e2e_skip "mtools is not installed"
command -v fsck.fat >/dev/null 2>&1 || e2e_skip "fsck.fat is not installed"

source_img=$(e2e_test_image hostdest.img)
cd "$E2E_TMP" || e2e_fail "no temporary directory"

# start IMAGE W H: torv on IMAGE (in the temporary directory), main menu up.
start() {
    e2e_start_command "$2" "$3" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" "$1")"
    e2e_wait_for "Drive : A" || e2e_fail "$1: no main menu"
}
finish() {
    e2e_keys F10
    e2e_wait_gone "$1" || e2e_fail "F10 did not leave the editor"
    e2e_keys q
    e2e_wait_exit 10 >/dev/null || e2e_fail "torv did not end"
    e2e_stop
}
answer() {
    e2e_wait_for "$1" || e2e_fail "no box '$1'"
    e2e_keys "$2"
    e2e_wait_gone "$1" || e2e_fail "the box '$1' stayed"
}
# copy ANSWER REPORT: Copy (F3) of the record under the cursor.
copy() {
    e2e_keys F3
    e2e_wait_for "COPY先のディレクトリは" || e2e_fail "copy: no destination box"
    e2e_text "$1"
    e2e_keys Enter
    answer "$2" Space
}

for size in "80 25" "120 40"; do
    set -- $size
    W=$1 H=$2

    # ---- Copy -----------------------------------------------------------
    # README.TXT (slot 1) into \SUB\ of the same drive; then onto the image:
    # "." with the image named README.TXT, the image's own name, a link.
    cp "$source_img" README.TXT
    ln -sf README.TXT link.img
    sum=$(sha256sum < README.TXT)
    start README.TXT "$W" "$H"
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "no directory editor"
    e2e_keys Down
    sleep 0.2
    copy '\SUB\' "COPYは終了しました"
    [ -e "$E2E_TMP/SUB/README.TXT" ] && e2e_fail "${W}x$H: '\\SUB\\' went to the host"
    for dest in . "$E2E_TMP" "./"; do
        copy "$dest" "COPYは失敗しました"
    done
    finish "Filename Ext"
    mtype -i README.TXT ::SUB/README.TXT 2>/dev/null | cmp -s - <(mtype -i "$source_img" ::README.TXT) ||
        e2e_fail "${W}x$H: SUB/README.TXT is not the copy"
    fsck.fat -n README.TXT >/dev/null 2>&1 || e2e_fail "${W}x$H: fsck.fat finds the image damaged after Copy"
    [ "$(mdir -b -/ -i README.TXT :: | wc -l)" = 5 ] || e2e_fail "${W}x$H: the image's files changed: $(mdir -b -/ -i README.TXT ::)"
    [ "$(stat -c %s README.TXT)" = 1474560 ] || e2e_fail "${W}x$H: the image was replaced"

    # ---- Temp -----------------------------------------------------------
    # X.BIN's chain (clusters 3-5) onto the image by name and by a link:
    # refused with M25; then into \CHAIN.TMP on the drive.
    cp "$source_img" d.img
    ln -sf d.img link.img
    sum=$(sha256sum < d.img)
    start d.img "$W" "$H"
    e2e_keys 2
    e2e_wait_for "FAT VI/ED" || e2e_fail "no FAT editor"
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "F1 did not enter edit mode"
    e2e_keys F4
    e2e_wait_for "ジャンプしたいクラスタ" || e2e_fail "no jump box"
    e2e_text 3
    e2e_keys Enter
    e2e_wait_gone "ジャンプしたいクラスタ" || e2e_fail "the jump box stayed"
    for dest in d.img link.img; do
        e2e_keys S-F2
        e2e_wait_for "テンポラリファイル名を" || e2e_fail "no Temp name box"
        e2e_text "$dest"
        e2e_keys Enter
        answer "テンポラリファイルがオープンで" Space
        [ "$(sha256sum < d.img)" = "$sum" ] || e2e_fail "${W}x$H: Temp to $dest changed the image"
    done
    e2e_keys S-F2
    e2e_wait_for "テンポラリファイル名を" || e2e_fail "no Temp name box"
    e2e_text '\CHAIN.TMP'
    e2e_keys Enter
    e2e_wait_gone "テンポラリファイル名を" || e2e_fail "the Temp name box stayed"
    sleep 0.3
    finish "FAT VI/ED"
    [ -e '\CHAIN.TMP' ] && e2e_fail "${W}x$H: '\\CHAIN.TMP' went to the host"
    mtype -i d.img ::CHAIN.TMP 2>/dev/null | head -c 1300 | cmp -s - <(mtype -i "$source_img" ::X.BIN) ||
        e2e_fail "${W}x$H: CHAIN.TMP does not begin with X.BIN's bytes"
    [ "$(mdir -i d.img ::CHAIN.TMP 2>/dev/null | awk '/^CHAIN/ {print $3}')" = 1536 ] ||
        e2e_fail "${W}x$H: CHAIN.TMP is not three clusters long"
    fsck.fat -n d.img >/dev/null 2>&1 || e2e_fail "${W}x$H: fsck.fat finds the image damaged after Temp"

    # ---- Export ---------------------------------------------------------
    # Sector 0 onto the image and through the link: refused; into \EXP.BIN.
    cp "$source_img" d.img
    sum=$(sha256sum < d.img)
    start d.img "$W" "$H"
    e2e_keys 1
    e2e_wait_for "SEC VI/ED" || e2e_fail "no sector editor"
    for dest in d.img link.img; do
        e2e_keys C-F1
        e2e_wait_for "このｾｸﾀ を書き出す" || e2e_fail "no export name box"
        for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do e2e_keys DC; done
        e2e_text "$dest"
        e2e_keys Enter
        answer "ｾｸﾀ の書き出しに失敗しました" Space
        [ "$(sha256sum < d.img)" = "$sum" ] || e2e_fail "${W}x$H: export to $dest changed the image"
    done
    e2e_keys C-F1
    e2e_wait_for "このｾｸﾀ を書き出す" || e2e_fail "no export name box"
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do e2e_keys DC; done
    e2e_text '\EXP.BIN'
    e2e_keys Enter
    e2e_wait_gone "このｾｸﾀ を書き出す" || e2e_fail "the export name box stayed"
    sleep 0.3
    finish "SEC VI/ED"
    mtype -i d.img ::EXP.BIN 2>/dev/null | cmp -s - <(head -c 512 "$source_img") ||
        e2e_fail "${W}x$H: EXP.BIN is not sector 0"
    fsck.fat -n d.img >/dev/null 2>&1 || e2e_fail "${W}x$H: fsck.fat finds the image damaged after export"
    rm -f d.img README.TXT link.img
done
echo "destination checks passed"
