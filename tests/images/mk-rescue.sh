#!/usr/bin/env bash
# Volumes with deleted files and directories to rescue, and long names for
# the INFO panel: rescue-12.img (FAT12 floppy) and rescue-16.img (FAT16,
# 4 MiB, one sector per cluster), with the files' contents beside them as
# rescue-NAME.bin (the bytes each deleted file held).
#   /KEEP.TXT                live, 1 cluster
#   /DEL1.BIN  (deleted)     1500 bytes, contiguous, its chain freed (mdel)
#   /LINKED.BIN (deleted)    1500 bytes over clusters c, c+2, c+5, the FAT
#                            chain still linked (only the record deleted)
#   /VICTIM.BIN (deleted)    2048 bytes, its first two clusters reused by
#                            the live /NEW.BIN (1024 bytes)
#   /Long Deleted Name.txt   (deleted, with its long name) 300 bytes
#   /OLD/ (deleted tree)     ALPHA.TXT (700), Deep Note.txt (100),
#                            SUB/BETA.TXT (600), each deleted, then SUB, OLD
#   /日本語.txt, /カタカナのなまえ.txt, /ASCII long name.txt, and a name of
#   200 characters (live, one cluster each)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
out=${1:?usage: mk-rescue.sh OUTDIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

fill() {  # fill FILE BYTES SEED
  python3 -c "
import sys
n, x = int(sys.argv[2]), int(sys.argv[3])
out = bytearray()
for i in range(n):
    x = (x * 1103515245 + 12345) % 2**31
    out.append((x >> 16) & 0xFF)
open(sys.argv[1], 'wb').write(out)" "$1" "$2" "$3"
}
fill "$work/keep" 100 11
fill "$work/del1" 1500 12
fill "$work/linked" 1500 13
fill "$work/victim" 2048 14
fill "$work/new" 1024 15
fill "$work/longdel" 300 16
fill "$work/alpha" 700 17
fill "$work/deep" 100 18
fill "$work/beta" 600 19
fill "$work/short" 40 20
long200=$(python3 -c "print(('Rescue name ' * 20)[:196] + '.txt')")

for bits in 12 16; do
  img="$work/rescue-$bits.img"
  rm -f "$img"
  if [ "$bits" = 12 ]; then
    mkfs.fat -C -F 12 -f 2 -r 224 -s 1 -S 512 -i 12345678 -n RESCUE12 "$img" 1440 >/dev/null
  else
    mkfs.fat -C -F 16 -f 2 -r 512 -s 1 -S 512 -i 87654321 -n RESCUE16 "$img" 4096 >/dev/null
  fi
  mcopy -i "$img" "$work/keep" ::/KEEP.TXT
  mcopy -i "$img" "$work/del1" ::/DEL1.BIN
  mcopy -i "$img" "$work/victim" ::/VICTIM.BIN
  mcopy -i "$img" "$work/longdel" "::/Long Deleted Name.txt"
  mmd -i "$img" ::/OLD
  mmd -i "$img" ::/OLD/SUB
  mcopy -i "$img" "$work/alpha" ::/OLD/ALPHA.TXT
  mcopy -i "$img" "$work/deep" "::/OLD/Deep Note.txt"
  mcopy -i "$img" "$work/beta" ::/OLD/SUB/BETA.TXT
  mcopy -i "$img" "$work/short" "::/日本語.txt"
  mcopy -i "$img" "$work/short" "::/カタカナのなまえ.txt"
  mcopy -i "$img" "$work/short" "::/ASCII long name.txt"
  mcopy -i "$img" "$work/short" "::/$long200"
  mcopy -i "$img" "$work/new" ::/NEW.BIN
  # The deletions, as DOS makes them.
  mdel -i "$img" ::/DEL1.BIN
  mdel -i "$img" ::/VICTIM.BIN
  mdel -i "$img" "::/Long Deleted Name.txt"
  mdel -i "$img" ::/OLD/SUB/BETA.TXT
  mrd -i "$img" ::/OLD/SUB
  mdel -i "$img" ::/OLD/ALPHA.TXT
  mdel -i "$img" "::/OLD/Deep Note.txt"
  mrd -i "$img" ::/OLD
  HERE="$here" python3 - "$img" "$work" <<'PY'
import os, struct, sys
sys.path.insert(0, os.environ['HERE'])
from fatpatch import Volume
v = Volume(sys.argv[1])
work = sys.argv[2]
cb = v.cluster_bytes

# NEW.BIN onto VICTIM.BIN's first two clusters (its own ones freed).
victim = v.find('VICTIM.BIN', deleted=True)
vc = v.first_cluster(victim)
new = v.find('NEW.BIN')
data = open(work + '/new', 'rb').read()
for c in v.chain(v.first_cluster(new)):
    v.set(c, 0)
for i in range(2):
    off = v.cluster_offset(vc + i)
    v.b[off:off + cb] = data[i * cb:(i + 1) * cb]
v.set(vc, vc + 1)
v.set(vc + 1, v.end)
v.set_first_cluster(new, vc)
# What a rescue of VICTIM.BIN reads: NEW's two clusters, then its own last two.
vict = open(work + '/victim', 'rb').read()
open(work + '/victim-now', 'wb').write(data[:2 * cb] + vict[2 * cb:])

# LINKED.BIN: a deleted record whose chain c, c+2, c+5 the FAT still links.
# Well above every cluster the files had, deleted ones included.
c = 40
assert all(v.get(x) == 0 for x in range(c, c + 6))
chain = [c, c + 2, c + 5]
body = open(work + '/linked', 'rb').read()
for i, x in enumerate(chain):
    piece = body[i * cb:(i + 1) * cb]
    off = v.cluster_offset(x)
    v.b[off:off + len(piece)] = piece
for a, b in zip(chain, chain[1:]):
    v.set(a, b)
v.set(chain[-1], v.end)
slot = next(o for o in v.dir_slots(0) if v.b[o] == 0)
rec = bytearray(32)
rec[0:11] = b'\xe5INKED  BIN'
rec[11] = 0x20
struct.pack_into('<HHH', rec, 22, 0x6000, 0x2821, chain[0])
struct.pack_into('<I', rec, 28, len(body))
v.b[slot:slot + 32] = rec
v.save()
PY
  cp "$img" "$out/rescue-$bits.img"
done
cp "$work/del1" "$out/rescue-DEL1.bin"
cp "$work/linked" "$out/rescue-LINKED.bin"
cp "$work/victim-now" "$out/rescue-VICTIM.bin"
cp "$work/longdel" "$out/rescue-LONGDEL.bin"
cp "$work/alpha" "$out/rescue-ALPHA.bin"
cp "$work/deep" "$out/rescue-DEEP.bin"
cp "$work/beta" "$out/rescue-BETA.bin"
