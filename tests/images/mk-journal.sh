#!/usr/bin/env bash
# Images of the journal tests: journal-floppy.img, a 1.44 MB FAT12 floppy
# with files to write, delete, wipe and copy over (README.TXT in DOC, a
# chain of several clusters in BIG.BIN, small files in the root and SUB);
# journal-parts.img, an MBR disk with two FAT16 partitions holding one file
# each (two journals for one image).
. "$(dirname "$0")/lib.sh"
out=${1:?usage: mk-journal.sh OUTDIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Contents of a given size from a fixed pattern.
pattern() { python3 -c "import sys; n=int(sys.argv[1]); t=sys.argv[2].encode(); sys.stdout.buffer.write((t*(n//len(t)+1))[:n])" "$1" "$2"; }

f="$work/journal-floppy.img"
mkfs.fat -C -F 12 -n JOURNAL -i 4a4f5552 --invariant "$f" 1440 >/dev/null
pattern 700 "README of the journal floppy. " > "$work/README.TXT"
pattern 9000 "BIG file, a chain of clusters. " > "$work/BIG.BIN"
pattern 300 "first small file " > "$work/A.TXT"
pattern 1200 "second small file " > "$work/B.TXT"
pattern 500 "a file in SUB " > "$work/X.TXT"
pattern 2600 "a file to copy onto the drive " > "$work/COPYME.BIN"
mmd -i "$f" ::/DOC ::/SUB
mcopy -i "$f" "$work/README.TXT" ::/DOC/README.TXT
mcopy -i "$f" "$work/BIG.BIN" "$work/A.TXT" "$work/B.TXT" ::/
mcopy -i "$f" "$work/X.TXT" ::/SUB/X.TXT
cp "$f" "$out/journal-floppy.img"
# A host file for Copy onto the drive, beside the images.
cp "$work/COPYME.BIN" "$out/journal-copyme.bin"

p="$work/journal-parts.img"
truncate -s 40M "$p"
printf 'label: dos\nlabel-id: 0x4a4f5552\nstart=2048, size=38912, type=6\nstart=40960, size=40960, type=6\n' |
    sfdisk -q "$p" >/dev/null
mkfs.fat -F 16 -n PARTONE -i 50415254 --invariant --offset=2048 "$p" 19456 >/dev/null
mkfs.fat -F 16 -n PARTTWO -i 50415255 --invariant --offset=40960 "$p" 20480 >/dev/null
pattern 4000 "partition one " > "$work/ONE.TXT"
pattern 4000 "partition two " > "$work/TWO.TXT"
mcopy -i "$p@@1048576" "$work/ONE.TXT" ::/ONE.TXT
mcopy -i "$p@@20971520" "$work/TWO.TXT" ::/TWO.TXT
cp "$p" "$out/journal-parts.img"
