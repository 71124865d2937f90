#!/usr/bin/env bash
# Volumes at the edge of the FAT12/FAT16 widths: 4084, 4085, 4086 and 4087
# data clusters of one 512-byte sector, written directly (mkfs.fat makes no
# FAT16 below 4087 clusters). 4084 is a FAT12 volume; 4085, 4086 and 4087 are
# FAT16 volumes that name "FAT16   " in their boot sector. Each holds
# A.TXT (one cluster), then B.BIN (three clusters) behind a freed gap, so its
# chain is not a straight run:
#   fatwidth-NNNN.img
. "$(dirname "$0")/lib.sh"
out=${1:?usage: mk-fatwidth.sh OUTDIR}
for n in 4084 4085 4086 4087; do
  img=$(img_path "$out" "fatwidth-$n.img")
  rm -f "$img"
  python3 - "$img" "$n" <<'PY'
import struct, sys
path, n = sys.argv[1], int(sys.argv[2])
fat16 = n >= 4085
fatbytes = (n + 2) * 2 if fat16 else ((n + 2) * 3 + 1) // 2
spf = (fatbytes + 511) // 512
root = 512
total = 1 + 2 * spf + root * 32 // 512 + n
b = bytearray(512)
b[0:3] = b'\xEB\x3C\x90'
b[3:11] = b'TORVTEST'
struct.pack_into('<HBHBHHBHHHII', b, 11, 512, 1, 1, 2, root, total, 0xF8, spf, 32, 2, 0, 0)
b[36] = 0x80
b[38] = 0x29
struct.pack_into('<I', b, 39, 0x20010000 + n)
b[43:54] = b'NO NAME    '
b[54:62] = b'FAT16   ' if fat16 else b'FAT12   '
b[510:512] = b'\x55\xAA'
fat = bytearray(spf * 512)
if fat16:
    fat[0:4] = b'\xF8\xFF\xFF\xFF'
else:
    fat[0:3] = b'\xF8\xFF\xFF'
img = bytearray(total * 512)
img[0:512] = b
for k in range(2):
    off = 512 * (1 + k * spf)
    img[off:off + len(fat)] = fat
open(path, 'wb').write(img)
PY
  # A.TXT, a gap and B.BIN: the gap's file is removed again, so B.BIN's
  # chain jumps over it.
  printf 'alpha\n' > "$out/.fw-a"
  head -c 700 /dev/zero | tr '\0' 'g' > "$out/.fw-g"
  python3 -c "import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) & 0xFF for i in range(1400)))" > "$out/.fw-b"
  mcopy -i "$img" "$out/.fw-a" ::A.TXT
  mcopy -i "$img" "$out/.fw-g" ::GAP.TXT
  mcopy -i "$img" "$out/.fw-a" ::C.TXT
  mdel -i "$img" ::GAP.TXT
  mcopy -i "$img" "$out/.fw-b" ::B.BIN
  rm -f "$out/.fw-a" "$out/.fw-g" "$out/.fw-b"
done
