#!/usr/bin/env bash
# The drive summary in the real binary, in tmux: a 2 GiB volume's Total and
# Free in M, each inside its seven cells; Free counted again from the FAT in
# memory after Delete in the directory editor (its header at once, the menu
# after the write-back) and after Delete and Write in the FAT editor
# (checked with mdir); the path line through a deleted directory shows its
# 0xE5 as '?'.
. "$(dirname "$0")/lib.sh"
command -v mdir >/dev/null 2>&1 || e2e_skip "mtools is not installed"

big=$(e2e_test_image bigvol-2g.img)
small=$(e2e_test_image hostdest.img)

for size in "80 25" "120 40"; do
    set -- $size
    W=$1 H=$2
    # ---- 2 GiB: 2,147,090,432 bytes ------------------------------------------
    e2e_start "$W" "$H" --read-only "$big"
    e2e_wait_for "Drive : A" || e2e_fail "${W}x$H: no main menu on the 2 GiB volume"
    e2e_wait_for "Total : 2147M  Free : 2147M  │" || e2e_fail "${W}x$H: Total and Free are not 2147M in their fields"
    e2e_keys q
    e2e_wait_exit >/dev/null || e2e_fail "${W}x$H: did not end"
    e2e_stop

    # ---- The path line through a deleted directory ------------------------
    cp "$small" "$E2E_TMP/d.img"
    e2e_start "$W" "$H" "$E2E_TMP/d.img"
    e2e_wait_for "Drive : A" || e2e_fail "${W}x$H: no main menu"
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "${W}x$H: no directory editor"
    e2e_keys Down Down Down Down
    sleep 0.2
    e2e_keys Enter
    e2e_wait_for "Path : \\?LD\\*.*  " || e2e_fail "${W}x$H: the path line does not show \\?LD\\*.*"
    e2e_keys F10
    e2e_wait_gone "Filename Ext" || e2e_fail "${W}x$H: F10 did not leave the directory editor"
    e2e_keys q
    e2e_wait_exit >/dev/null || e2e_fail "${W}x$H: did not end"
    e2e_stop

    # ---- Delete in the directory editor -----------------------------------
    cp "$small" "$E2E_TMP/d.img"
    e2e_start "$W" "$H" "$E2E_TMP/d.img"
    e2e_wait_for "Free : 1454K" || e2e_fail "${W}x$H: no Free 1454K at the start"
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "${W}x$H: no directory editor"
    e2e_keys Down Down
    sleep 0.2
    e2e_keys F2
    e2e_wait_for "を削除していいで" || e2e_fail "${W}x$H: no delete question"
    e2e_keys y
    e2e_wait_for "Free : 1456K" || e2e_fail "${W}x$H: the header's Free did not follow Delete"
    e2e_keys F10
    e2e_wait_for "変更された内容を" || e2e_fail "${W}x$H: no write-back question"
    e2e_keys y
    e2e_wait_for "M A I N" || e2e_fail "${W}x$H: no main menu after the directory editor"
    e2e_wait_for "Free : 1456K" || e2e_fail "${W}x$H: the menu's Free did not follow Delete"

    # ---- Delete and Write in the FAT editor ------------------------------
    e2e_keys 2
    e2e_wait_for "FAT VI/ED" || e2e_fail "${W}x$H: no FAT editor"
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "${W}x$H: F1 did not enter edit mode"
    e2e_keys F4
    e2e_wait_for "ジャンプしたいクラスタ" || e2e_fail "${W}x$H: no jump box"
    e2e_text 6
    e2e_keys Enter
    e2e_wait_gone "ジャンプしたいクラスタ" || e2e_fail "${W}x$H: the jump box stayed"
    e2e_keys S-F4
    e2e_wait_for "Yes = Y" || e2e_fail "${W}x$H: no chain delete question"
    e2e_keys y
    e2e_wait_gone "Yes = Y" || e2e_fail "${W}x$H: the delete question stayed"
    e2e_keys F7
    e2e_wait_for "ディスクに書き込んでいいですか" || e2e_fail "${W}x$H: no write question"
    e2e_keys y
    e2e_wait_gone "ディスクに書き込んでいいですか" || e2e_fail "${W}x$H: the write question stayed"
    e2e_keys F10
    e2e_wait_gone "FAT VI/ED" || e2e_fail "${W}x$H: F10 did not leave the FAT editor"
    # SUB's cluster 6 and X.BIN's three: 1,456,640 bytes.
    e2e_wait_for "Free : 1456K" || e2e_fail "${W}x$H: the menu's Free did not follow the FAT editor"
    e2e_keys q
    e2e_wait_exit >/dev/null || e2e_fail "${W}x$H: did not end"
    e2e_stop
    free=$(MTOOLS_SKIP_CHECK=1 mdir -i "$E2E_TMP/d.img" :: 2>/dev/null | sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' | tr -d ' ')
    [ "$free" = 1456640 ] || e2e_fail "${W}x$H: mdir finds $free bytes free, want 1456640"
done
echo "summary checks passed"
