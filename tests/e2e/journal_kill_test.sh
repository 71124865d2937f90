#!/usr/bin/env bash
# torv killed (SIGKILL) inside an operation, at the points the test switch
# TORV_JOURNAL_KILL_AT names: after the journal's flush before the image is
# written ("synced"), and after N of the operation's writes reached the
# image ("applied:N": between FAT copy 1 and copy 2, in the middle of a Copy
# onto the drive). Each time --history shows the operation and --undo brings
# the image back byte for byte to its state before it. Last, an image that
# mtools changed after torv wrote it: --undo refuses and names the sector,
# --force restores it.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/journal_steps.sh"

for tool in sha256sum cmp mcopy dd; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done
fixture=$(e2e_test_image journal-floppy.img)
img="$E2E_TMP/f.img"

start() {
    cp "$fixture" "$img"
    E2E_ENV="TORV_JOURNAL_KILL_AT=$1" e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" f.img)"
    e2e_wait_for "Drive : A" || e2e_fail "$1: no main menu"
}

page_write() {
    e2e_keys 1
    e2e_wait_for "SEC VI/ED" || e2e_fail "no sector editor"
    e2e_keys F2 F2
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "no EDIT mode"
    e2e_keys Enter
    e2e_answer "データを変更します" -l 99
    e2e_keys Enter F7
    e2e_answer "Yes = Y" y
}

copy_onto_drive() {
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "no directory editor"
    e2e_wait_for "BIG" || e2e_fail "the root is not listed"
    e2e_keys Down Down Down
    sleep 0.2
    e2e_keys F3
    e2e_answer "COPY先のディレクトリは" -l 'A:\SUB'
    e2e_keys Enter
}

# kill_case ACTION POINT LABEL
kill_case() {
    local action=$1 point=$2 label=$3
    start "$point"
    "$action"
    status=$(e2e_wait_exit 15) || e2e_fail "$action at $point: torv was not killed"
    [ "$status" = 137 ] || e2e_fail "$action at $point: exit status $status, not 137 (SIGKILL)"
    e2e_stop
    "$TORV_BIN" --history "$img" > "$E2E_TMP/history" 2>&1 || e2e_fail "$action at $point: --history failed: $(cat "$E2E_TMP/history")"
    grep -q -F "$label" "$E2E_TMP/history" || e2e_fail "$action at $point: --history does not show '$label': $(cat "$E2E_TMP/history")"
    "$TORV_BIN" --undo "$img" > "$E2E_TMP/undo" 2>&1 || e2e_fail "$action at $point: --undo failed: $(cat "$E2E_TMP/undo")"
    cmp -s "$img" "$fixture" || e2e_fail "$action at $point: the image is not as before the operation after --undo"
    rm -rf "$XDG_STATE_HOME"
}

kill_case page_write synced "sector editor: page write at sector 0x2"
kill_case page_write applied:1 "sector editor: page write at sector 0x2"
kill_case fat_write synced "FAT editor: Write"
# One changed FAT sector: copy 1's is applied, copy 2's not yet.
kill_case fat_write applied:1 "FAT editor: Write"
kill_case copy_onto_drive synced 'directory editor: Copy onto A:\SUB\BIG.BIN'
for n in 1 4 11 19; do
    kill_case copy_onto_drive "applied:$n" 'directory editor: Copy onto A:\SUB\BIG.BIN'
done

# After applied:1 of the FAT Write, copy 1 differs from copy 2 on the image;
# undo makes them equal again (checked above byte for byte), and the image
# between shows it.
start applied:1
fat_write
e2e_wait_exit 15 >/dev/null || e2e_fail "the FAT Write was not killed"
e2e_stop
cmp -s <(dd if="$img" bs=512 skip=1 count=9 2>/dev/null) <(dd if="$img" bs=512 skip=10 count=9 2>/dev/null) &&
    e2e_fail "applied:1 left both FAT copies alike: the kill did not fall between them"
"$TORV_BIN" --undo --dry-run "$img" > "$E2E_TMP/dry" 2>&1 || e2e_fail "--dry-run failed: $(cat "$E2E_TMP/dry")"
grep -q "would undo of 1 (FAT editor: Write): 1 sectors restored (0x1), 1 held their old bytes" "$E2E_TMP/dry" ||
    e2e_fail "--dry-run: $(cat "$E2E_TMP/dry")"
"$TORV_BIN" --undo "$img" >/dev/null 2>&1 || e2e_fail "--undo after the FAT kill failed"
cmp -s "$img" "$fixture" || e2e_fail "the FAT kill was not undone byte for byte"
# An image changed by mtools after torv wrote it: --undo names the sector
# and writes nothing; --force restores it.
rm -rf "$XDG_STATE_HOME"
start ""
fat_write
e2e_wait_gone "ディスクに書き込んでいいですか" || e2e_fail "the write question stayed"
e2e_keys F10
e2e_wait_gone "FAT VI/ED" || e2e_fail "F10 did not leave the FAT editor"
e2e_keys q
e2e_wait_exit 10 >/dev/null || e2e_fail "torv did not end"
e2e_stop
printf 'written by mtools\r\n' > "$E2E_TMP/m.txt"
MTOOLS_SKIP_CHECK=1 mcopy -i "$img" "$E2E_TMP/m.txt" ::/M.TXT || e2e_fail "mcopy failed"
cp "$img" "$E2E_TMP/changed.img"
"$TORV_BIN" --undo "$img" > "$E2E_TMP/undo" 2>&1 && e2e_fail "--undo over mtools' change did not refuse"
grep -q "sector 1 (0x1) was changed since operation 1 (FAT editor: Write)" "$E2E_TMP/undo" ||
    e2e_fail "--undo does not name the sector: $(cat "$E2E_TMP/undo")"
cmp -s "$img" "$E2E_TMP/changed.img" || e2e_fail "the refused --undo wrote"
"$TORV_BIN" --undo --force "$img" > "$E2E_TMP/undo" 2>&1 || e2e_fail "--force failed: $(cat "$E2E_TMP/undo")"
cmp -s <(dd if="$img" bs=512 count=19 2>/dev/null) <(dd if="$fixture" bs=512 count=19 2>/dev/null) ||
    e2e_fail "--force did not restore the FAT"
exit 0
