#!/usr/bin/env bash
# sjisnames.img: a 1.44 MB floppy whose root holds files with Shift-JIS
# short names and no long names, as DOS/V writes them: 日本語.TXT (slot 0),
# 蕁麻疹.TXT (slot 1; its lead byte 0xE5 stored as 0x05) and PLAIN.TXT
# (slot 2), one cluster of data each.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
out=${1:?usage: mk-sjisnames.sh OUTDIR}
img=$(img_path "$out" sjisnames.img)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$img"
mkfs.fat -C --invariant -i 5A15AE00 "$img" 1440 >/dev/null
for n in ONE TWO PLAIN; do
  printf 'data of %s\n' "$n" > "$work/$n.TXT"
  mcopy -i "$img" "$work/$n.TXT" "::/$n.TXT"
done
# The first two names become Shift-JIS bytes in place.
python3 - "$img" <<'PY'
import sys
path = sys.argv[1]
d = bytearray(open(path, 'rb').read())
root = 19 * 512
names = {b'ONE     TXT': '日本語'.encode('cp932'), b'TWO     TXT': '蕁麻疹'.encode('cp932')}
for i in range(16):
    at = root + 32 * i
    key = bytes(d[at:at + 11])
    if key in names:
        n = names[key].ljust(8, b' ')
        if n[0] == 0xE5:
            n = b'\x05' + n[1:]
        d[at:at + 8] = n
open(path, 'wb').write(d)
PY
fsck.fat -n "$img" >/dev/null
