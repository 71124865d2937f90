#!/usr/bin/env bash
# longsets.img: a 1.44 MB floppy whose root holds three files with long
# names of 15, 16 and 20 long-name records (194, 207 and 255 characters:
# "a", "b" and "c" repeated, then ".txt"), each with a cluster of data, in
# this order behind a volume label.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
out=${1:?usage: mk-longsets.sh OUTDIR}
img=$(img_path "$out" longsets.img)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$img"
mkfs.fat -C --invariant -i 10A65E75 -n LONGSETS "$img" 1440 >/dev/null
name() { printf "%$2s" '' | tr ' ' "$1"; printf '.txt'; }
for entry in a:190 b:203 c:251; do
  n=$(name "${entry%%:*}" "${entry##*:}")
  printf 'data of %s\n' "${entry%%:*}" > "$work/f"
  mcopy -i "$img" "$work/f" "::/$n"
done
fsck.fat -n "$img" >/dev/null
