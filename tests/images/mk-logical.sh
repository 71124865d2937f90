#!/usr/bin/env bash
# Disks with logical drives in an extended partition (a chain of extended
# boot records), made with sfdisk, mkfs.fat and mtools.
#   logical.img        24 MiB: primary 1 FAT16; extended 2 holding the
#                      logical drives 5 FAT12, 6 FAT16, 7 Linux (not FAT),
#                      8 FAT12. Each FAT volume holds a file naming it.
#   logical-loop.img   the same disk, the link of the record of drive 6
#                      pointing back to the first record (the chain loops).
#   logical-past.img   the same disk, that link pointing past the end.
# logical.offsets lists "NUMBER BYTE-OFFSET" of every FAT volume.
. "$(dirname "$0")/lib.sh"
out=${1:?usage: mk-logical.sh OUTDIR}
img="$out/logical.img"
rm -f "$img" "$out/logical-loop.img" "$out/logical-past.img" "$out/logical.offsets"
truncate -s 24M "$img"
sfdisk --quiet --no-reread --no-tell-kernel "$img" <<'TABLE'
label: dos
label-id: 0x1d0c5a7e
unit: sectors
start=2048, size=8192, type=6
start=10240, type=5
start=12288, size=4096, type=1
start=18432, size=8192, type=6
start=28672, size=4096, type=83
start=34816, size=4096, type=1
TABLE
# The starts sfdisk gave, read back from the table.
parts=$(sfdisk --dump "$img" | sed -n 's/^[^ ]*img\([0-9]*\) : start= *\([0-9]*\), size= *\([0-9]*\), type=\([0-9a-f]*\).*/\1 \2 \3 \4/p')
while read -r n start size type; do
  case $type in
    1) fat=12 spc=4 ;;
    6) fat=16 spc=1 ;;
    *) continue ;;
  esac
  mkfs.fat --invariant -i "1A2B00$(printf %02d "$n")" -F $fat -s $spc -n "PART$n" -h "$start" --offset="$start" \
    "$img" $((size / 2)) >/dev/null
  printf 'Partition %s (FAT%s)\r\n' "$n" "$fat" > "$out/.logical-$n.txt"
  mcopy -i "$img@@$((start * 512))" "$out/.logical-$n.txt" "::PART$n.TXT"
  mmd -i "$img@@$((start * 512))" "::DIR$n"
  rm -f "$out/.logical-$n.txt"
  echo "$n $((start * 512))" >> "$out/logical.offsets"
done <<< "$parts"

# The record of drive 6 is the second of the chain; its second entry links
# to the third record, counted from the start of the extended partition.
python3 - "$img" "$out" <<'PY'
import struct, sys
img, out = sys.argv[1], sys.argv[2]
data = bytearray(open(img, "rb").read())
mbr = data[:512]
ext = next(struct.unpack_from("<I", mbr, 446 + 16 * i + 8)[0] for i in range(4) if mbr[446 + 16 * i + 4] == 5)
first = ext
link = struct.unpack_from("<I", data, first * 512 + 446 + 16 + 8)[0]
second = ext + link
def patched(rel):
    d = bytearray(data)
    struct.pack_into("<I", d, second * 512 + 446 + 16 + 8, rel)
    return d
open(out + "/logical-loop.img", "wb").write(patched(0))
open(out + "/logical-past.img", "wb").write(patched(len(data) // 512 + 100 - ext))
PY
