#!/usr/bin/env python3
"""Small FAT12/FAT16 image surgery for the mk-*.sh scripts: FAT entries in
one or every copy, directory records found by path, chains. Damage is made
here byte by byte, so the scripts say exactly what is wrong on each image."""
import struct


class Volume:
    def __init__(self, path):
        self.path = path
        with open(path, 'rb') as f:
            self.b = bytearray(f.read())
        b = self.b
        self.bps = struct.unpack_from('<H', b, 11)[0]
        self.spc = b[13]
        self.reserved = struct.unpack_from('<H', b, 14)[0]
        self.fats = b[16]
        self.root_entries = struct.unpack_from('<H', b, 17)[0]
        total = struct.unpack_from('<H', b, 19)[0] or struct.unpack_from('<I', b, 32)[0]
        self.spf = struct.unpack_from('<H', b, 22)[0]
        self.root_sector = self.reserved + self.fats * self.spf
        root_sectors = (self.root_entries * 32 + self.bps - 1) // self.bps
        self.data_sector = self.root_sector + root_sectors
        self.highest = (total - self.data_sector) // self.spc + 1
        self.fat16 = self.highest >= 0x0FF7
        self.end = 0xFFFF if self.fat16 else 0x0FFF
        self.bad = 0xFFF7 if self.fat16 else 0x0FF7
        self.cluster_bytes = self.bps * self.spc

    def save(self):
        with open(self.path, 'wb') as f:
            f.write(self.b)

    # ---- FAT entries ----
    def _fat_off(self, copy):
        return (self.reserved + copy * self.spf) * self.bps

    def get(self, n, copy=0):
        base = self._fat_off(copy)
        if self.fat16:
            return struct.unpack_from('<H', self.b, base + 2 * n)[0]
        off = base + n + n // 2
        w = self.b[off] | self.b[off + 1] << 8
        return (w >> 4) if n & 1 else (w & 0xFFF)

    def set(self, n, v, copies=None):
        for copy in (range(self.fats) if copies is None else copies):
            base = self._fat_off(copy)
            if self.fat16:
                struct.pack_into('<H', self.b, base + 2 * n, v)
                continue
            off = base + n + n // 2
            if n & 1:
                self.b[off] = (self.b[off] & 0x0F) | ((v & 0x0F) << 4)
                self.b[off + 1] = (v >> 4) & 0xFF
            else:
                self.b[off] = v & 0xFF
                self.b[off + 1] = (self.b[off + 1] & 0xF0) | ((v >> 8) & 0x0F)

    def chain(self, first):
        out, c = [], first
        while 2 <= c <= self.highest and len(out) <= self.highest:
            out.append(c)
            c = self.get(c)
        return out

    def free_clusters(self):
        return [c for c in range(2, self.highest + 1) if self.get(c) == 0]

    # ---- directories ----
    def cluster_offset(self, c):
        return (self.data_sector + (c - 2) * self.spc) * self.bps

    def dir_slots(self, first):
        """Byte offsets of every 32-byte slot of the directory."""
        if first == 0:
            base = self.root_sector * self.bps
            return [base + 32 * i for i in range(self.root_entries)]
        out = []
        for c in self.chain(first):
            base = self.cluster_offset(c)
            out += [base + 32 * i for i in range(self.cluster_bytes // 32)]
        return out

    @staticmethod
    def short(name):
        name = name.upper()
        if name in ('.', '..'):
            return name.ljust(11).encode()
        base, _, ext = name.partition('.')
        return base.ljust(8).encode('cp932') + ext.ljust(3).encode('cp932')

    def find(self, path, deleted=False):
        """Offset of the record of an 8.3 path like 'DIR/A.TXT'."""
        first = 0
        parts = path.strip('/').split('/')
        for i, p in enumerate(parts):
            want = self.short(p)
            hit = None
            for off in self.dir_slots(first):
                r = self.b[off:off + 32]
                if r[0] == 0:
                    break
                if r[11] & 0x0F == 0x0F:
                    continue
                name = bytes(r[:11])
                if deleted and i == len(parts) - 1:
                    if r[0] == 0xE5 and name[1:] == want[1:]:
                        hit = off
                        break
                elif name == want:
                    hit = off
                    break
            if hit is None:
                raise KeyError(path)
            if i == len(parts) - 1:
                return hit
            first = self.first_cluster(hit)

    def first_cluster(self, off):
        return struct.unpack_from('<H', self.b, off + 26)[0]

    def set_first_cluster(self, off, c):
        struct.pack_into('<H', self.b, off + 26, c)

    def size(self, off):
        return struct.unpack_from('<I', self.b, off + 28)[0]

    def set_size(self, off, n):
        struct.pack_into('<I', self.b, off + 28, n)

    def lfn_slots(self, off):
        """Offsets of the long-name records in front of the record at off."""
        out, o = [], off - 32
        while o >= 0 and self.b[o + 11] & 0x0F == 0x0F:
            out.append(o)
            if self.b[o] & 0x40:
                break
            o -= 32
        return out


def checksum(name11):
    s = 0
    for ch in name11:
        s = (((s & 1) << 7) | (s >> 1)) + ch & 0xFF
    return s
