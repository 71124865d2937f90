#!/usr/bin/env bash
# Volumes whose boot sector is gone, each beside the original:
#   geo-NAME.img         made with mkfs.fat and filled with mtools (files,
#                        a subdirectory with files, a second subdirectory)
#   geo-NAME-zeroed.img  the same with its first sector all zeros
# NAME: the floppy formats 160k 180k 320k 360k 720k 1200k 1440k 2880k (the
# DOS 1.x ones have no parameter block: they are read from the media byte),
# fat16 (32 MiB, 4 sectors a cluster, 4 reserved), onefat (one FAT copy),
# s2048 (2048-byte sectors), c32k (32 KiB clusters).
# geometry.list: "NAME --geometry-argument" of every volume, from its
# original boot sector.
. "$(dirname "$0")/lib.sh"
out=${1:?usage: mk-geometry.sh OUTDIR}
list="$out/geometry.list"
rm -f "$out"/geo-*.img "$list"
fill() {
  local img=$1 i
  printf 'The first file\r\n' > "$out/.geo-a"
  head -c 5000 /dev/zero | tr '\0' 'x' > "$out/.geo-b"
  mcopy -i "$img" "$out/.geo-a" ::README.TXT
  mmd -i "$img" ::DOCS
  for i in 1 2 3; do mcopy -i "$img" "$out/.geo-b" "::DOCS/PART$i.TXT"; done
  mcopy -i "$img" "$out/.geo-b" ::DATA.BIN
  mmd -i "$img" ::EMPTY
  rm -f "$out/.geo-a" "$out/.geo-b"
}
make_one() {  # NAME KIB mkfs-options...
  local name=$1 kib=$2 img="$out/geo-$1.img"
  shift 2
  mkfs.fat -C --invariant -i 6E0C0000 "$@" "$img" "$kib" >/dev/null
  fill "$img"
  python3 - "$img" "$name" >> "$list" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read(512)
bps, spc, res, fats, root, t16, media, fatsz = struct.unpack_from("<HBHBHHBH", b, 11)
hidden, t32 = struct.unpack_from("<II", b, 28)
print("%s bps=%d,spc=%d,res=%d,fats=%d,root=%d,sectors=%d,fatsz=%d,hidden=%d,media=%02X"
      % (sys.argv[2], bps, spc, res, fats, root, t16 or t32, fatsz, hidden, media))
PY
  cp --sparse=always "$img" "$out/geo-$name-zeroed.img"
  dd if=/dev/zero of="$out/geo-$name-zeroed.img" bs=512 count=1 conv=notrunc status=none
}
make_one 160k 160 -g 1/8 -F 12 -r 64 -s 1 -M 0xFE -f 2 -R 1
make_one 180k 180 -g 1/9 -F 12 -r 64 -s 1 -M 0xFC -f 2 -R 1
make_one 320k 320 -g 2/8 -F 12 -r 112 -s 2 -M 0xFF -f 2 -R 1
make_one 360k 360 -g 2/9 -F 12 -r 112 -s 2 -M 0xFD -f 2 -R 1
make_one 720k 720 -g 2/9 -F 12 -r 112 -s 2 -M 0xF9 -f 2 -R 1
make_one 1200k 1200 -g 2/15 -F 12 -r 224 -s 1 -M 0xF9 -f 2 -R 1
make_one 1440k 1440 -g 2/18 -F 12 -r 224 -s 1 -M 0xF0 -f 2 -R 1
make_one 2880k 2880 -g 2/36 -F 12 -r 240 -s 2 -M 0xF0 -f 2 -R 1
make_one fat16 32768 -F 16 -r 512 -s 4 -R 4
make_one onefat 8192 -F 16 -r 512 -s 1 -f 1 -R 1
make_one s2048 32768 -F 16 -r 512 -s 2 -S 2048 -R 2
make_one c32k 262144 -F 16 -r 512 -s 64 -R 1
