#!/usr/bin/env bash
# Logical drives in the built binary: a disk with a primary FAT16 and an
# extended partition of FAT12, FAT16 and Linux logical drives shows every
# FAT volume on the next letter, each one's drive summary and root listing
# as mdir reads it at the volume's offset; a wrong @N names what exists
# (exit 2); a looping chain is reported and what came before stays.
. "$(dirname "$0")/lib.sh"

command -v mdir >/dev/null 2>&1 || e2e_fail "mdir is not installed (mtools)"
src=$(e2e_test_image logical.img)
offsets=$(e2e_test_image logical.offsets)
img="$E2E_TMP/disk.img"
cp "$src" "$img"

# The root records mdir lists at an offset, as the directory editor shows
# them ("PART5   .TXT        21", "DIR5         <DIR>").
listing() { mdir -i "$img@@$1" :: 2>/dev/null | awk '$2 == "TXT" { printf "%-8s.%-3s %9s\n", $1, $2, $3 } $2 == "<DIR>" { print $1 }'; }
freeK() { mdir -i "$img@@$1" :: 2>/dev/null | sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' | tr -d ' ' | awk '{print int($1/1000)}'; }

letter_of=(A B C D E F)
i=0
for size in "80 25" "100 40"; do
  set -- $size
  i=0
  while read -r number offset; do
    l=${letter_of[$i]}
    i=$((i + 1))
    e2e_start_command "$1" "$2" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" --read-only disk.img "$l:")"
    e2e_wait_for "Drive : $l" || e2e_fail "partition $number at $1x$2: drive $l: not shown"
    e2e_wait_for "Free : $(freeK "$offset")K" || e2e_fail "partition $number at $1x$2: free space differs from mdir"
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "partition $number at $1x$2: no directory editor"
    while IFS= read -r line; do
      e2e_wait_for "$line" 3 || e2e_fail "partition $number on $l: at $1x$2: '$line' not listed"
    done < <(listing "$offset")
    e2e_wait_for "PART$number" 1 || e2e_fail "partition $number on $l: its own file is not listed"
    e2e_keys F10
    e2e_wait_for "M A I N" || e2e_fail "partition $number: Quit did not return to the menu"
    e2e_keys q
    [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "partition $number: exit status"
  done < "$offsets"
done
[ "$i" = 4 ] || e2e_fail "logical.offsets lists $i FAT volumes, want 4"

# A logical drive by its number on the letter asked for.
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" --read-only --drive D=disk.img@6 D:)"
e2e_wait_for "Drive : D" || e2e_fail "@6: drive D: not shown"
e2e_keys 3
e2e_wait_for "PART6   .TXT" || e2e_fail "@6: drive D: does not list PART6.TXT"
e2e_keys F10
e2e_wait_for "M A I N" || e2e_fail "@6: Quit did not return to the menu"
e2e_keys q
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "@6: exit status"

# A partition the disk lacks: the numbers there are, exit status 2.
out=$(cd "$E2E_TMP" && "$TORV_BIN" --drive D=disk.img@3 </dev/null 2>&1); status=$?
[ "$status" = 2 ] || e2e_fail "@3 (an empty slot): exit $status, want 2"
case $out in *"disk.img has partitions 1, 5, 6, 7, 8"*) ;; *) e2e_fail "@3 message: $out" ;; esac
out=$(cd "$E2E_TMP" && "$TORV_BIN" --drive D=disk.img@9 </dev/null 2>&1); status=$?
[ "$status" = 2 ] || e2e_fail "@9: exit $status, want 2"
case $out in *"no partition 9"*"partitions 1, 5, 6, 7, 8"*) ;; *) e2e_fail "@9 message: $out" ;; esac

# A looping chain: the notice names the image and the link; drive C: (the
# logical drive 6, before the loop) still opens.
cp "$(e2e_test_image logical-loop.img)" "$E2E_TMP/loop.img"
e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" --read-only loop.img C:) 2> notice.txt"
e2e_wait_for "Drive : C" || e2e_fail "loop: drive C: not shown"
e2e_keys q
e2e_wait_exit >/dev/null || e2e_fail "loop: did not end"
grep -q "loop.img: extended boot record 3 at sector 10240.*loops" "$E2E_TMP/notice.txt" ||
  e2e_fail "loop notice: $(cat "$E2E_TMP/notice.txt")"
echo "PASS: logical drives"
