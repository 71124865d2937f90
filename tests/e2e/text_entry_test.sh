#!/usr/bin/env bash
# Typed text in the real binary, in tmux: a cluster-number prompt stops at
# its field's width (the rest beeps, the box's border stays), and the line
# editor takes Japanese typed at the terminal as whole characters (the main
# menu's command box runs "echo 表あ" as typed).
. "$(dirname "$0")/lib.sh"

img=$(e2e_test_image hostdest.img)
cp "$img" "$E2E_TMP/d.img"

for size in "80 25" "120 40"; do
    set -- $size
    W=$1 H=$2
    e2e_start_command "$W" "$H" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" d.img)"
    e2e_wait_for "Drive : A" || e2e_fail "${W}x$H: no main menu"

    # ---- Jump on a floppy: three digits ---------------------------------
    e2e_keys 2
    e2e_wait_for "FAT VI/ED" || e2e_fail "${W}x$H: no FAT editor"
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "${W}x$H: F1 did not enter edit mode"
    e2e_keys F4
    e2e_wait_for "ジャンプしたいクラスタ" || e2e_fail "${W}x$H: no jump box"
    e2e_text "00A0F"
    sleep 0.3
    # The field holds "00A"; the row ends in the box's border.
    e2e_wait_for "│入力 :00A                     │" ||
        e2e_fail "${W}x$H: the jump field does not hold just 00A inside the box"
    e2e_keys Enter
    e2e_wait_gone "ジャンプしたいクラスタ" || e2e_fail "${W}x$H: the jump box stayed"
    e2e_keys F2
    e2e_wait_for "ＴＲＡＣＥ情報" || e2e_fail "${W}x$H: no trace panel"
    printf '%s\n' "$E2E_LAST_PANE" | grep -q -E "現在のｸﾗｽﾀ.* a │" ||
        e2e_fail "${W}x$H: the cursor is not on cluster 0x00A"
    e2e_keys F10
    e2e_wait_gone "ＴＲＡＣＥ情報" || e2e_fail "${W}x$H: F10 did not end the trace"
    if ! e2e_wait_gone "FAT VI/ED" 1; then
        e2e_keys F10
        e2e_wait_gone "FAT VI/ED" || e2e_fail "${W}x$H: F10 did not leave the FAT editor"
    fi
    e2e_wait_for "M A I N" || e2e_fail "${W}x$H: no main menu after the FAT editor"

    # ---- The command box: echo 表あ ---------------------------------------
    e2e_keys b
    e2e_wait_for "コマンドとパラメータを入力して" || e2e_fail "${W}x$H: no command box"
    e2e_text "echo 表あ-end"
    e2e_wait_for "echo 表あ-end" || e2e_fail "${W}x$H: the command box does not show what was typed"
    e2e_keys Enter
    e2e_wait_for "何かキーを押して下さい" || e2e_fail "${W}x$H: the command did not run"
    printf '%s\n' "$E2E_LAST_PANE" | grep -q '^表あ-end$' || e2e_fail "${W}x$H: echo did not print 表あ-end"
    e2e_keys Space
    e2e_wait_for "Drive : A" || e2e_fail "${W}x$H: no menu after the command"
    e2e_keys q
    status=$(e2e_wait_exit) || e2e_fail "${W}x$H: did not end"
    [ "$status" = 0 ] || e2e_fail "${W}x$H: exit status $status"
    e2e_stop
done
echo "text entry checks passed"
