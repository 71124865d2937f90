#!/usr/bin/env bash
# Damaged volumes for the consistency check, each kind of damage alone and
# several together, on FAT12 (a 1.44 MB floppy) and FAT16 (4 MiB, one sector
# per cluster), with long names and subdirectories:
#   check-12-NAME.img and check-16-NAME.img, NAME one of the cases below;
#   check-12-clean.img and check-16-clean.img are the undamaged volumes.
# The content: /README.TXT (1 cluster), /BIG.BIN (5), /C.BIN (3),
# /Long File Name Example.txt (1, a long name of two records),
# /DIR/A.TXT (3), /DIR/SUB/B.TXT (2), /DIR/Second long name.txt (1).
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
out=${1:?usage: mk-check.sh OUTDIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fill() {  # fill FILE BYTES SEED: deterministic content
  python3 -c "
import sys
n, seed = int(sys.argv[2]), int(sys.argv[3])
x = seed
out = bytearray()
for i in range(n):
    x = (x * 1103515245 + 12345) % 2**31
    out.append((x >> 16) & 0xFF)
open(sys.argv[1], 'wb').write(out)" "$1" "$2" "$3"
}
fill "$work/readme" 100 1
fill "$work/big" 2500 2
fill "$work/c" 1500 3
fill "$work/long" 60 4
fill "$work/a" 1200 5
fill "$work/b" 700 6
fill "$work/second" 300 7

base() {  # base IMAGE 12|16
  local img=$1
  rm -f "$img"
  if [ "$2" = 12 ]; then
    mkfs.fat -C -F 12 -f 2 -r 224 -s 1 -S 512 -i 12121212 -n CHECK12 "$img" 1440 >/dev/null
  else
    mkfs.fat -C -F 16 -f 2 -r 512 -s 1 -S 512 -i 16161616 -n CHECK16 "$img" 4096 >/dev/null
  fi
  mcopy -i "$img" "$work/readme" ::/README.TXT
  mcopy -i "$img" "$work/big" ::/BIG.BIN
  mcopy -i "$img" "$work/c" ::/C.BIN
  mcopy -i "$img" "$work/long" "::/Long File Name Example.txt"
  mmd -i "$img" ::/DIR
  mmd -i "$img" ::/DIR/SUB
  mcopy -i "$img" "$work/a" ::/DIR/A.TXT
  mcopy -i "$img" "$work/b" ::/DIR/SUB/B.TXT
  mcopy -i "$img" "$work/second" "::/DIR/Second long name.txt"
}

# damage IMAGE CASE...: applies the named damages in order.
damage() {
  local img=$1
  shift
  python3 - "$img" "$@" <<'PY'
import os, sys
sys.path.insert(0, os.environ['HERE'])
from fatpatch import Volume
v = Volume(sys.argv[1])
big = v.find('BIG.BIN'); bigc = v.chain(v.first_cluster(big))
a = v.find('DIR/A.TXT'); ac = v.chain(v.first_cluster(a))
cbin = v.find('C.BIN')
readme = v.find('README.TXT')
b = v.find('DIR/SUB/B.TXT')
longrec = v.find('LONGFI~1.TXT')
free = v.free_clusters()
for case in sys.argv[2:]:
    if case == 'lost':        # four clusters in use that no record reaches
        run = free[-12:-8]
        for x, y in zip(run, run[1:]):
            v.set(x, y)
        v.set(run[-1], v.end)
    elif case == 'lost2':     # a second lost chain of one cluster
        v.set(free[-20], v.end)
    elif case == 'cross':     # A.TXT's last cluster links into BIG.BIN
        v.set(ac[-1], bigc[2])
    elif case == 'loop':      # BIG.BIN's fourth cluster links back to its second
        v.set(bigc[3], bigc[1])
    elif case == 'pastend':   # BIG.BIN's third cluster links past the highest cluster
        v.set(bigc[2], v.highest + 5)
    elif case == 'tofree':    # BIG.BIN's third cluster links to a free cluster
        v.set(bigc[2], free[-30])
    elif case == 'tobad':     # BIG.BIN's third cluster links to a bad cluster
        v.set(free[-40], v.bad)
        v.set(bigc[2], free[-40])
    elif case == 'sizebig':   # C.BIN says 5000 bytes, its chain holds 3 clusters
        v.set_size(cbin, 5000)
    elif case == 'sizesmall': # A.TXT says 100 bytes, its chain holds 3 clusters
        v.set_size(a, 100)
    elif case == 'fc1':       # README.TXT starts at cluster 1
        v.set(v.first_cluster(readme), 0)
        v.set_first_cluster(readme, 1)
    elif case == 'fcpast':    # README.TXT starts past the highest cluster
        v.set(v.first_cluster(readme), 0)
        v.set_first_cluster(readme, v.highest + 3)
    elif case == 'badname':   # B.TXT's name holds a '<'
        v.b[b + 1] = ord('<')
    elif case == 'lfnsum':    # the long name in front of LONGFI~1.TXT carries a wrong checksum
        for o in v.lfn_slots(longrec):
            v.b[o + 13] = (v.b[o + 13] + 1) & 0xFF
    elif case == 'lfnorder':  # its records numbered 2 then 2 (the nearer one should be 1)
        slots = v.lfn_slots(longrec)
        v.b[slots[0]] = 0x02
    elif case == 'dirloop':   # DIR/SUB's record names DIR's own first cluster
        sub = v.find('DIR/SUB')
        v.set_first_cluster(sub, v.first_cluster(v.find('DIR')))
    elif case == 'dot':       # DIR/SUB's "." record names another cluster
        v.set_first_cluster(v.dir_slots(v.first_cluster(v.find('DIR/SUB')))[0], 7)
    elif case == 'dotdot':    # DIR/SUB's ".." record names another cluster
        v.set_first_cluster(v.dir_slots(v.first_cluster(v.find('DIR/SUB')))[1], 7)
    elif case == 'dirsize':   # DIR's record carries a size
        v.set_size(v.find('DIR'), 1234)
    elif case == 'copies':    # copy 2 differs in three entries
        v.set(bigc[1], v.end, copies=[1])
        v.set(free[-50], 0x123, copies=[1])
        v.set(free[-51], v.end, copies=[1])
    else:
        raise SystemExit('unknown case ' + case)
v.save()
PY
}
export HERE="$here"

declare -A cases=(
  [lost]="lost lost2" [cross]="cross" [loop]="loop" [pastend]="pastend" [tofree]="tofree"
  [tobad]="tobad" [sizebig]="sizebig" [sizesmall]="sizesmall" [fc1]="fc1" [fcpast]="fcpast"
  [badname]="badname" [lfnsum]="lfnsum" [lfnorder]="lfnorder" [copies]="copies" [dirloop]="dirloop"
  [dot]="dot" [dotdot]="dotdot" [dirsize]="dirsize"
  [combined]="lost cross sizebig badname lfnsum copies"
  [combined2]="loop tofree fcpast lfnorder lost2"
)
for bits in 12 16; do
  base "$work/base.img" "$bits"
  cp "$work/base.img" "$out/check-$bits-clean.img"
  for name in "${!cases[@]}"; do
    cp "$work/base.img" "$work/$name.img"
    # shellcheck disable=SC2086
    damage "$work/$name.img" ${cases[$name]}
    mv "$work/$name.img" "$out/check-$bits-$name.img"
  done
done
