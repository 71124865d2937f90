#!/usr/bin/env bash
# Small 1.44 MB FAT12 floppies whose chains the FAT editor's walks meet
# bent (512-byte clusters, cluster c at sector 31 + c):
#   fatmends-order.img  X.BIN, clusters 2 -> 4 -> 3 holding "A", "C", "B"
#                       (so the file reads A, C, B); Y.TXT at 5.
#   fatmends-loop.img   L.BIN, clusters 2 -> 3 -> 4 -> 2 (a loop back to its
#                       first cluster); F.TXT at 5.
#   fatmends-ends.img   E.BIN, clusters 2 -> 3 -> 4 ended by 0xFF8, not
#                       0xFFF.
#   fatmends-cross.img  P.BIN, clusters 2 -> 3 -> 4, and Q.BIN, 5 -> 3: a
#                       cross-link on cluster 3.
# Each cluster of these files is filled with one letter. Both FAT copies are
# patched alike.
. "$(dirname "$0")/lib.sh"
out=${1:?usage: mk-fatmends.sh OUTDIR}

# fat_set IMAGE CLUSTER VALUE...: 12-bit entries in both FAT copies.
fat_set() {
    python3 - "$@" <<'PY'
import sys
path, pairs = sys.argv[1], sys.argv[2:]
with open(path, "r+b") as f:
    boot = f.read(512)
    bps = boot[11] | boot[12] << 8
    res = boot[14] | boot[15] << 8
    nfat = boot[16]
    spf = boot[22] | boot[23] << 8
    for copy in range(nfat):
        base = (res + copy * spf) * bps
        for i in range(0, len(pairs), 2):
            n, v = int(pairs[i], 0), int(pairs[i + 1], 0)
            off = base + n * 3 // 2
            f.seek(off)
            b = bytearray(f.read(2))
            if n % 2 == 0:
                b[0] = v & 0xFF
                b[1] = (b[1] & 0xF0) | (v >> 8)
            else:
                b[0] = (b[0] & 0x0F) | ((v & 0x0F) << 4)
                b[1] = v >> 4
            f.seek(off)
            f.write(b)
PY
}

# letters FILE LETTER...: one 512-byte cluster of each letter.
letters() {
    local file=$1
    shift
    : >"$file"
    for l in "$@"; do head -c 512 /dev/zero | tr '\0' "$l" >>"$file"; done
}

fresh() {
    local img
    img=$(img_path "$out" "$1")
    rm -f "$img"
    mkfs.fat -C -F 12 -i 12345678 -f 2 -r 224 -s 1 -S 512 "$img" 1440 >/dev/null
    echo "$img"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

img=$(fresh fatmends-order.img)
letters "$tmp/X.BIN" A B C
mcopy -i "$img" "$tmp/X.BIN" ::X.BIN
printf 'text\r\n' >"$tmp/Y.TXT"
mcopy -i "$img" "$tmp/Y.TXT" ::Y.TXT
# Data of 2, 3, 4 is A, B, C: linked 2 -> 4 -> 3 the file reads A, C, B.
fat_set "$img" 2 4 4 3 3 0xFFF

img=$(fresh fatmends-loop.img)
letters "$tmp/L.BIN" L M N
mcopy -i "$img" "$tmp/L.BIN" ::L.BIN
printf 'text\r\n' >"$tmp/F.TXT"
mcopy -i "$img" "$tmp/F.TXT" ::F.TXT
fat_set "$img" 4 2

img=$(fresh fatmends-ends.img)
letters "$tmp/E.BIN" E F G
mcopy -i "$img" "$tmp/E.BIN" ::E.BIN
fat_set "$img" 4 0xFF8

img=$(fresh fatmends-cross.img)
letters "$tmp/P.BIN" P Q R
mcopy -i "$img" "$tmp/P.BIN" ::P.BIN
letters "$tmp/Q.BIN" S T
mcopy -i "$img" "$tmp/Q.BIN" ::Q.BIN
# Q.BIN took 5 -> 6; it now goes 5 -> 3 (into P.BIN), 6 is free.
fat_set "$img" 5 3 6 0
