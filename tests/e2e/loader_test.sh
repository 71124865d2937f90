#!/usr/bin/env bash
# The loader in a real terminal: the shell (F9), a command with its pause,
# the run question of a menu item, a restart on a drive that went bad,
# Ctrl+C inside the shell, and the editor killed with SIGKILL.
set -u

. "$(dirname "$0")/lib.sh"
fixtures=${TORV_FIXTURES:-}
[ -f "$fixtures/floppy144.img" ] || e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
work=$E2E_TMP

# fail WHY: ends the script, showing the pane as it is now.
fail() {
  e2e_capture >/dev/null
  e2e_fail "$@"
}
capture() { e2e_capture; }
keys() { e2e_keys "$@"; }
# Waits until the pane shows a text (fixed string); fails after a timeout.
wait_for() { e2e_wait_for "$1" || fail "timed out waiting for: ${2:-$1}"; }
wait_gone() { e2e_wait_gone "$1" || fail "still showing: $1"; }
# A login shell of our own in the pane, so the terminal's state can be read
# after torv ends.
start_pane() {
  e2e_start_command "$1" "$2" \
    "env -i PATH=/usr/bin:/bin HOME='$work' TERM=xterm-256color LANG=C.UTF-8 SHELL=/bin/sh PS1='pane\$ ' /bin/sh"
  wait_for 'pane$' "the pane's prompt"
}
# The process id of the pane's shell, as the shell itself tells it.
shell_pid() {
  keys 'echo "shell""-pid=$$"' Enter
  wait_for 'shell-pid=' "the shell's process id"
  capture | sed -n 's/^shell-pid=\([0-9][0-9]*\)$/\1/p' | tail -1
}
menu_up() { wait_for 'M A I N' "the main menu"; }

cp "$fixtures/floppy144.img" "$work/a.img"
cp "$fixtures/floppy720.img" "$work/b.img"
cd "$work" || exit 1
run="PS1='sub\$ ' $TORV_BIN a.img b.img"

for size in 80x25 100x32; do
  start_pane "${size%x*}" "${size#*x}"

  # F9: the user's shell on the normal screen; exit brings the menu back on
  # the drive it left (B after F1).
  keys "$run" Enter
  menu_up
  keys F1
  wait_for '変更したいドライブ'
  keys b Enter
  wait_for 'Drive : B' "drive B in the summary"
  keys F9
  wait_for 'sub$' "the shell's prompt"
  capture | grep -qF 'M A I N' && fail "the menu is still on screen under the shell"
  # Ctrl+C in the shell and in a command run there: the loader lives on.
  keys 'sleep 30' Enter
  sleep 0.3
  keys C-c
  keys 'echo "sleep-ended=$?"' Enter
  wait_for 'sleep-ended=130' "sleep ended by Ctrl+C"
  keys C-c
  sleep 0.2
  keys 'echo "still"-here' Enter
  wait_for 'still-here'
  # No image is held locked while the shell runs (mtools takes the same lock).
  keys 'flock -n -x a.img true && flock -n -x b.img true && echo "locks"-free' Enter
  wait_for 'locks-free' "the images unlocked while the shell runs"
  keys 'exit' Enter
  menu_up
  wait_for 'Drive : B' "drive B after the shell"

  # Item 11 ('b' selects it and opens the command box): the output, the
  # return message, a key, and the menu again.
  keys b
  wait_for 'コマンドとパラメータを入力して' 'the command box'
  keys 'echo hello' Enter
  wait_for 'TORV.EXEに戻ります。'
  wait_for '何かキーを押して下さい'
  out=$(capture)
  hello_line=$(grep -n 'hello$' <<<"$out" | head -1 | cut -d: -f1)
  back_line=$(grep -nF 'TORV.EXEに戻ります。' <<<"$out" | head -1 | cut -d: -f1)
  [ -n "$hello_line" ] || fail "no line 'hello' from the command"
  [ "$hello_line" -lt "$back_line" ] || fail "the return message is not under the command's output"
  keys Space
  menu_up
  wait_for 'Drive : B' "drive B after the command"

  # Item 4 with Enter: the run question, then the drive in the parameter box.
  keys F1
  wait_for '変更したいドライブ'
  keys a Enter
  wait_for 'Drive : A'
  keys 4
  wait_for 'を実行しますか。' "the run question"
  capture | grep -qF '│ＦＡＴの最適化      (QAPU.EXE)│' || fail "the run question does not name the item"
  keys y
  wait_for 'パラメータを変更または入力して' 'the parameter box'
  capture | grep -qE '│A: +│' || fail "the parameter box does not offer A:"
  keys Escape
  wait_gone 'パラメータを変更または入力して'

  # Quit: the pane's shell with a sane terminal.
  keys F10
  wait_for 'pane$' "the pane's prompt after quitting"
  keys 'clear; stty -a | tr " " "\n" | grep -x -e icanon -e echo -e -icanon -e -echo | tr "\n" " "; echo' Enter
  wait_for 'icanon echo' "icanon and echo after quitting"
done

# The editor killed with SIGKILL: the loader puts the terminal back and
# ends non-zero.
start_pane 80 25
shell=$(shell_pid)
[ -n "$shell" ] || fail "the pane's shell did not tell its process id"
keys "$run; echo rc=\$?" Enter
menu_up
loader=$(pgrep -P "$shell" | head -1)
[ -n "$loader" ] || fail "no loader process under the pane's shell"
editor=$(pgrep -P "$loader" | head -1)
[ -n "$editor" ] || fail "no editor process under the loader"
kill -9 "$editor"
wait_for 'rc=137' "the loader's status after the editor was killed"
keys 'clear; stty -a | tr " " "\n" | grep -x -e icanon -e echo -e -icanon -e -echo | tr "\n" " "; echo' Enter
wait_for 'icanon echo' "icanon and echo after SIGKILL"

# restart_after COMMAND WHAT: item 11 runs COMMAND on drive B; the restart
# finds B no longer valid: the start-up disk message, then status 1.
restart_after() {
  start_pane 80 25
  keys "$run; echo rc=\$?" Enter
  menu_up
  keys F1
  wait_for '変更したいドライブ'
  keys b Enter
  wait_for 'Drive : B'
  keys b
  wait_for 'コマンドとパラメータを入力して' 'the command box'
  keys "$1" Enter
  wait_for 'ディスクがセットされていないか' "the start-up disk message ($2)"
  capture | grep -qF 'cannot open' && fail "the host error was shown instead ($2)"
  keys Space
  wait_for 'rc=1' "exit status 1 ($2)"
}
# B's boot sector wiped by the command, and its FAT's media byte with it (a
# 720K image whose FAT still starts with F9 FF FF reads as that floppy).
restart_after "dd if=/dev/zero of=b.img bs=512 count=2 conv=notrunc" "boot sector wiped"
# B's image moved away by the command (not the host's "cannot open").
cp "$fixtures/floppy720.img" b.img
restart_after "mv b.img b2.img" "image moved away"
mv b2.img b.img

# The sample disk lives in the loader's memory: what a command does to it
# is what the next start sees (here its boot sector is wiped through the
# loader's descriptor, so the restart finds no valid disk).
cat > wipe-sample.sh <<'SH'
fd=$(ls -l /proc/$1/fd | grep -F 'torv-sample' | awk '{print $9}')
[ -n "$fd" ] && dd if=/dev/zero of=/proc/$1/fd/$fd bs=512 count=1 conv=notrunc 2>/dev/null && echo wiped
SH
start_pane 80 25
keys "PS1='sub\$ ' $TORV_BIN; echo rc=\$?" Enter
menu_up
wait_for 'Total : 1457K' "the sample floppy"
keys F9
wait_for 'sub$' "the shell's prompt"
keys 'sh wipe-sample.sh $PPID' Enter
wait_for 'wiped'
keys 'exit' Enter
wait_for 'ディスクがセットされていないか' 'the start-up disk message on the wiped sample'
keys Space
wait_for 'rc=1' "exit status 1"

# Without the loader the shell is the editor's own child; it comes back to
# the menu, and the images are unlocked meanwhile too.
start_pane 80 25
keys "PS1='sub\$ ' $TORV_BIN --no-loader a.img; echo rc=\$?" Enter
menu_up
keys F9
wait_for 'sub$' "the shell's prompt"
keys 'sleep 30' Enter
sleep 0.3
keys C-c
keys 'flock -n -x a.img true && echo "lock"-free' Enter
wait_for 'lock-free' "the image unlocked while the shell runs"
keys 'exit' Enter
menu_up
keys F10
wait_for 'rc=0' "exit status 0"

echo "PASS"
