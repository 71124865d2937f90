#!/usr/bin/env bash
# The largest FAT16 volume the program serves, as a sparse file:
#   bigvol-2g.img  65,524 clusters of 32 KiB (2,147,090,432 bytes), empty
. "$(dirname "$0")/lib.sh"
out=${1:?usage: mk-bigvol.sh OUTDIR}
img=$(img_path "$out" bigvol-2g.img)
rm -f "$img"
truncate -s $((2048 * 1024 * 1024 - 32768)) "$img"
mkfs.fat -F 16 -s 64 -S 512 -f 2 -r 512 -n BIGVOL -i 20010002 --invariant "$img" >/dev/null
