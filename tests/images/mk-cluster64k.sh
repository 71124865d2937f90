#!/usr/bin/env bash
# A FAT16 volume of 4 GiB with 64 KiB clusters (128 sectors of 512 bytes),
# as Windows NT formats them; sparse, so it takes little room.
#   cluster64k.img  HELLO.TXT, a directory SUB holding NOTE.TXT, and FAR.BIN,
#                   a file of 3 clusters from cluster 40000 on (past the
#                   first 2 GiB), its second sector starting with "NEEDLE64K".
# cluster64k.far holds FAR.BIN's first cluster and the sector of the needle.
. "$(dirname "$0")/lib.sh"
out=${1:?usage: mk-cluster64k.sh OUTDIR}
img="$out/cluster64k.img"
rm -f "$img" "$out/cluster64k.far"
mkfs.fat -C --invariant -i 64640064 -F 16 -s 128 -S 512 -n "BIG64K" "$img" 4194004 >/dev/null
printf 'Hello from a 64 KiB cluster\r\n' > "$out/.c64-hello"
mcopy -i "$img" "$out/.c64-hello" ::HELLO.TXT
mmd -i "$img" ::SUB
printf 'A note\r\n' > "$out/.c64-note"
mcopy -i "$img" "$out/.c64-note" ::SUB/NOTE.TXT
rm -f "$out/.c64-hello" "$out/.c64-note"
# FAR.BIN: FAT entries and the root record written directly, so that the
# image stays sparse (mtools would write the 2 GiB below it).
python3 - "$img" "$out/cluster64k.far" <<'PY'
import struct, sys
img, farfile = sys.argv[1], sys.argv[2]
with open(img, "r+b") as f:
    boot = f.read(512)
    bps, spc = struct.unpack_from("<HB", boot, 11)
    res, = struct.unpack_from("<H", boot, 14)
    fats = boot[16]
    root, = struct.unpack_from("<H", boot, 17)
    fatsz, = struct.unpack_from("<H", boot, 22)
    first_dir = res + fats * fatsz
    first_data = first_dir + (root * 32 + bps - 1) // bps
    start = 40000                   # cluster 40000 begins past 2 GiB
    chain = [start, start + 1, start + 2]
    for k in range(fats):
        base = (res + k * fatsz) * bps
        for i, c in enumerate(chain):
            f.seek(base + 2 * c)
            f.write(struct.pack("<H", chain[i + 1] if i + 1 < len(chain) else 0xFFFF))
    size = 3 * spc * bps - 1000
    # The first free root slot.
    f.seek(first_dir * bps)
    rootbytes = f.read(root * 32)
    slot = next(i for i in range(root) if rootbytes[32 * i] in (0, 0xE5))
    rec = b"FAR     BIN" + bytes([0x20]) + bytes(10) + struct.pack("<HHHI", 0x6000, 0x2821, start, size)
    f.seek(first_dir * bps + 32 * slot)
    f.write(rec)
    sector = first_data + (start - 2) * spc
    for i in range(3 * spc):
        f.seek((sector + i) * bps)
        f.write(b"FAR.BIN sector %d\r\n" % i)
    f.seek((sector + 1) * bps)
    f.write(b"NEEDLE64K")
with open(farfile, "w") as out:
    out.write("%d %d\n" % (start, sector + 1))
PY
