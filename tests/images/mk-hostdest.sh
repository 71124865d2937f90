#!/usr/bin/env bash
# A 1.44 MB floppy for the destination, summary and prompt tests:
#   hostdest.img  README.TXT (100 bytes), X.BIN (1,300 bytes, three
#                 clusters), SUB\INNER.TXT, and OLD, a directory removed with
#                 its file (its record reads 0xE5 "OLD", its cluster still
#                 holds ".", ".." and FILE.TXT, deleted too)
. "$(dirname "$0")/lib.sh"
out=${1:?usage: mk-hostdest.sh OUTDIR}
img=$(img_path "$out" hostdest.img)
rm -f "$img"
mkfs.fat -C -F 12 -f 2 -r 224 -s 1 -S 512 -M 0xF0 -n HOSTDEST -i 20010001 --invariant "$img" 1440 >/dev/null
tmp="$out/.hostdest"
rm -rf "$tmp"
mkdir -p "$tmp"
python3 -c "import sys; sys.stdout.buffer.write(b'R' * 99 + b'\n')" > "$tmp/readme"
python3 -c "import sys; sys.stdout.buffer.write(bytes((i * 5 + 1) & 0xFF for i in range(1300)))" > "$tmp/x"
printf 'inner\n' > "$tmp/inner"
printf 'old file\n' > "$tmp/old"
mcopy -i "$img" "$tmp/readme" ::README.TXT
mcopy -i "$img" "$tmp/x" ::X.BIN
mmd -i "$img" ::SUB
mcopy -i "$img" "$tmp/inner" ::SUB/INNER.TXT
mmd -i "$img" ::OLD
mcopy -i "$img" "$tmp/old" ::OLD/FILE.TXT
mdeltree -i "$img" ::OLD
rm -rf "$tmp"
