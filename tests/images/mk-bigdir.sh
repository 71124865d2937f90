#!/usr/bin/env bash
# Directories of more than 1024 records, written straight into the images
# (records, chains and both FAT copies) by the Python below: mcopy would
# take hours for 65,536 records.
#
# bigdir-1100.img: FAT16, 32 MiB, 2 KiB clusters, a root of 2048 entries.
#   Root: MDIR (a directory), then R0000.TXT .. R1099.TXT (empty files).
#   MDIR: ".", "..", then F0000.TXT .. F1099.TXT, each one cluster holding
#   "F0000\n" ..., with a deleted record (its cluster freed) after every
#   250th file (DEL0 .. DEL3.TXT), and a deleted LAST.TXT as the very last
#   record: 1,107 records, whose last one is slot 1106.
# bigdir-65536.img: FAT16, 64 MiB, 2 KiB clusters. Root: BIG (a directory).
#   BIG holds 65,536 records, the most a directory can: ".", "..",
#   E00000.TXT .. E65532.TXT (empty files) and, as record 65535, a deleted
#   LAST.TXT of 100 bytes whose cluster is free (undeletable), in 1024
#   clusters.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
out=${1:?usage: mk-bigdir.sh OUTDIR}

mk() {  # mk NAME SIZE_MB ROOT_ENTRIES
  local img; img=$(img_path "$out" "$1")
  rm -f "$img"
  mkfs.fat -C --invariant -i 0B16D100 -F 16 -s 4 -r "$3" "$img" $(( $2 * 1024 )) >/dev/null
}
mk bigdir-1100.img 32 2048
mk bigdir-65536.img 64 512

python3 - "$out" <<'EOF'
import struct, sys

DATE = (2000 - 1980) << 9 | 1 << 5 | 1   # 2000-01-01
TIME = 12 << 11                           # 12:00

class Volume:
    def __init__(self, path):
        self.path = path
        self.d = bytearray(open(path, 'rb').read())
        d = self.d
        self.bps, = struct.unpack_from('<H', d, 11)
        self.spc = d[13]
        reserved, = struct.unpack_from('<H', d, 14)
        self.nfats = d[16]
        self.root_entries, = struct.unpack_from('<H', d, 17)
        self.spf, = struct.unpack_from('<H', d, 22)
        self.fat0 = reserved * self.bps
        self.root = (reserved + self.nfats * self.spf) * self.bps
        self.data = self.root + self.root_entries * 32
        self.cbytes = self.spc * self.bps
        self.next_free = 2

    def setfat(self, c, v):
        for k in range(self.nfats):
            struct.pack_into('<H', self.d, self.fat0 + k * self.spf * self.bps + 2 * c, v)

    def cluster(self, c):
        return self.data + (c - 2) * self.cbytes

    def chain(self, n):
        first = self.next_free
        for i in range(n):
            c = first + i
            self.setfat(c, c + 1 if i < n - 1 else 0xFFFF)
        self.next_free += n
        return first

    def save(self):
        open(self.path, 'wb').write(self.d)

def record(name, ext, attr, cluster, size, first=None):
    n = (name.ljust(8) + ext.ljust(3)).encode()
    if first is not None:
        n = bytes([first]) + n[1:]
    return n + struct.pack('<BBBHHHHHHHI', attr, 0, 0, TIME, DATE, DATE, 0, TIME, DATE, cluster, size)

def put(v, at, recs):
    for i, r in enumerate(recs):
        v.d[at + 32 * i: at + 32 * i + 32] = r

def directory(v, parent, recs):
    """A subdirectory holding recs after "." and ".."; returns its first cluster."""
    per = v.cbytes // 32
    n = (len(recs) + 2 + per - 1) // per
    first = v.chain(n)
    allrecs = [record('.', '', 0x10, first, 0), record('..', '', 0x10, parent, 0)] + recs
    for i, r in enumerate(allrecs):
        at = v.cluster(first + i // per) + 32 * (i % per)
        v.d[at: at + 32] = r
    return first

def file_cluster(v, text):
    c = v.chain(1)
    at = v.cluster(c)
    v.d[at: at + len(text)] = text
    return c

out = sys.argv[1]

# bigdir-1100.img
v = Volume(out + '/bigdir-1100.img')
# MDIR's chain first (1,107 records with "." and ".." fill 18 clusters), then the files.
per = v.cbytes // 32
mdir_clusters = (1105 + 2 + per - 1) // per
mdir_first = v.next_free
v.next_free += mdir_clusters
recs = []
for i in range(1100):
    text = b'F%04d\n' % i
    recs.append(record('F%04d' % i, 'TXT', 0x20, file_cluster(v, text), len(text)))
    if i % 250 == 249:
        recs.append(record('DEL%d' % (i // 250), 'TXT', 0x20, 0, 0, first=0xE5))
recs.append(record('LAST', 'TXT', 0x20, v.next_free + 1, 100, first=0xE5))
assert len(recs) == 1105
allrecs = [record('.', '', 0x10, mdir_first, 0), record('..', '', 0x10, 0, 0)] + recs
for i in range(mdir_clusters):
    v.setfat(mdir_first + i, mdir_first + i + 1 if i < mdir_clusters - 1 else 0xFFFF)
for i, r in enumerate(allrecs):
    at = v.cluster(mdir_first + i // per) + 32 * (i % per)
    v.d[at: at + 32] = r
root = [record('MDIR', '', 0x10, mdir_first, 0)]
root += [record('R%04d' % i, 'TXT', 0x20, 0, 0) for i in range(1100)]
put(v, v.root, root)
v.save()

# bigdir-65536.img
v = Volume(out + '/bigdir-65536.img')
recs = [record('E%05d' % i, 'TXT', 0x20, 0, 0) for i in range(65533)]
# LAST.TXT's cluster: the first free one behind BIG's 1024 clusters.
recs.append(record('LAST', 'TXT', 0x20, 2 + 1024 + 10, 100, first=0xE5))
big = directory(v, 0, recs)
assert v.next_free == 2 + 1024
put(v, v.root, [record('BIG', '', 0x10, big, 0)])
v.save()
EOF

for img in bigdir-1100.img bigdir-65536.img; do
  fsck.fat -n "$(img_path "$out" "$img")" >/dev/null
done
