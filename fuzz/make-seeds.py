#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzing harnesses (fuzz/corpus/NAME/seed-*).

    fuzz/make-seeds.py FIXTURES_DIR

Boot sectors and partition tables, and the volumes of the FAT and directory
harnesses, come from the fixture images, the help
file and pager texts from data/torv.hlp and a few hand-made texts, key input
from sequences recorded from terminals (xterm, VT220, rxvt, the Linux
console, the kitty keyboard protocol, modifyOtherKeys, UTF-8 text), screen
cells from the help file's Shift-JIS text and the frame codes.
"""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)


def write(harness, name, data):
    d = os.path.join(here, "corpus", harness)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "seed-" + name), "wb") as f:
        f.write(data)


def boot_seeds(fixtures):
    for name in sorted(os.listdir(fixtures)):
        if not name.endswith(".img"):
            continue
        with open(os.path.join(fixtures, name), "rb") as f:
            s0 = f.read(512)
            seed = s0
            if s0[510:512] == b"\x55\xaa" and s0[0] not in (0xEB, 0xE9):
                # A partition table: the first partition's boot sector follows.
                for slot in range(4):
                    entry = s0[446 + 16 * slot: 462 + 16 * slot]
                    lba = struct.unpack_from("<I", entry, 8)[0]
                    if entry[4] and lba:
                        f.seek(lba * 512)
                        seed += f.read(512)
                        break
        write("boot_sector", name[:-4], seed)


def volume_seeds(fixtures):
    """The FAT and directory harnesses' input (fuzz/fuzz_volume.h) from each
    fixture volume: its root records, first clusters and FAT bytes."""
    records = b""
    for name in sorted(os.listdir(fixtures)):
        if not name.endswith(".img"):
            continue
        with open(os.path.join(fixtures, name), "rb") as f:
            base = 0
            boot = f.read(512)
            if boot[510:512] == b"\x55\xaa" and boot[0] not in (0xEB, 0xE9):
                base = struct.unpack_from("<I", boot, 446 + 8)[0] * 512
                f.seek(base)
                boot = f.read(512)
            bps, spc, reserved, fats, root_entries = struct.unpack_from("<HBHBH", boot, 11)
            fat_sectors = struct.unpack_from("<H", boot, 22)[0]
            total = struct.unpack_from("<H", boot, 19)[0] or struct.unpack_from("<I", boot, 32)[0]
            if bps != 512 or spc not in (1, 2, 4, 8):
                continue
            first_dir = reserved + fats * fat_sectors
            first_data = first_dir + (root_entries * 32 + bps - 1) // bps
            highest = (total - first_data) // spc + 1
            fat16 = highest >= 4087
            pick = (highest - 4087) % 4096 if fat16 else (highest - 2) % 4085
            root_sectors = min(2, (root_entries * 32 + 511) // 512)
            clusters = 3
            header = bytes([(1 if fat16 else 0) | ({1: 0, 2: 1, 4: 2, 8: 3}[spc] << 1) | ((root_sectors - 1) << 3) | 0x20,
                            pick >> 8, pick & 0xFF, clusters])
            f.seek(base + first_dir * bps)
            root = f.read(root_sectors * 16 * 32)
            f.seek(base + first_data * bps)
            data = f.read(clusters * spc * bps)
            f.seek(base + reserved * bps)
            fat = f.read(fat_sectors * bps)[4 if fat16 else 3:][:1024]
        seed = header + root + data + fat
        write("fat", name[:-4], seed)
        write("directory", name[:-4], seed)
        write("volume_check", name[:-4], seed)
        # The FAT editor's grid: the larger screen on every other volume,
        # Edit mode from the first stroke's cluster, then strokes of moves,
        # the trace, searches, Jump, the map layout and the dump panel.
        strokes = [(17, 0, 3), (14, 0, 0), (3, 0, 0), (1, 0, 0), (7, 0, 0), (5, 0, 0), (13, 0, 0),
                   (9, 0, 0), (11, 0xFF, 0xFF), (12, 0, 0x20), (16, 0, 0), (6, 0, 0), (4, 0, 0), (14, 0, 0)]
        large = len(name) % 2
        write("fat_grid", name[:-4], bytes([large, len(strokes)]) + b"".join(bytes(t) for t in strokes) + seed)
        # The directory listing: the root's records on a volume of the same
        # geometry, the list from slot 2 on the larger screen.
        write("dir_listing", name[:-4], bytes([2 | large, 0, 2]) + header + root)
        records += b"".join(root[i:i + 32] for i in range(0, len(root), 32) if root[i] != 0)
    # A directory of all 1024 records (the longest input the listing takes):
    # the fixtures' root records one after another, over and over.
    if records:
        full = (records * (1 + 32768 // len(records)))[:32768]
        write("dir_listing", "full-directory", bytes([0, 0x03, 0xF0, 0x20, 0, 0, 0]) + full)


def key_seeds():
    recorded = {
        # settings byte: family (0 xterm, 1 vt220, 2 rxvt, 3 console), 4 kitty, 8 report awaited
        "xterm-arrows-fkeys": (0, b"\x1b[A\x1b[1;2B\x1b[1;5C\x1b[1;3D\x1bOP\x1bOQ\x1b[1;2R\x1b[15~\x1b[24;5~"),
        "xterm-paging": (0, b"\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1b[5;5~\x1b[Z\r\x7f\t"),
        "xterm-modify-other-keys": (0, b"\x1b[27;5;105~\x1b[27;3;97~\x1b[27;6;65~\x1b[27;5;13~"),
        "alt-esc-prefix": (0, b"\x1ba\x1b\x1b[A\x1b\x1b\x1bx\x1b"),
        "probe-answers": (8, b"\x1b[1;3R\x1b[?62;22c\x1b[?15u\x1b[1;2R"),
        "kitty-keys": (4, b"\x1b[97u\x1b[97;5u\x1b[1;2:3A\x1b[13;1:3u\x1b[57441;2u\x1b[27u\x1b[97;1;97u\x1b[12354;1;12354u"),
        "kitty-release": (4, b"\x1b[57442;5:1u\x1b[99;5u\x1b[57442;1:3u\x1b[15;2:1~"),
        "vt220-fkeys": (1, b"\x1b[11~\x1b[17~\x1b[25~\x1b[34~\x1bOP\x1b[2~"),
        "rxvt-modified": (2, b"\x1b[11^\x1b[2$\x1b[3@\x1bOa\x1b[c\x1b[7~\x1b[8~"),
        "linux-console": (3 | 16 | (1 << 5), b"\x1b[[A\x1b[[E\x1b[23~\x1b[A\x1b[1~"),
        "utf8-japanese": (0, "あいう漢字ﾃｽﾄ―～①".encode("utf-8") + b"\xe3\x81"),
        "broken-utf8": (0, b"\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x90\x28\xbc\xff\xfe"),
        "controls": (0, bytes(range(0, 32)) + b"\x7f"),
    }
    for name, (settings, data) in recorded.items():
        write("key_decoder", name, bytes([settings, len(data) & 0xFF]) + data)


def text_seeds():
    with open(os.path.join(root, "data", "torv.hlp"), "rb") as f:
        hlp = f.read()
    # byte 0: bit 0 help, bits 1-2 screen size, bits 3-4 topic, bit 5 pager stays open
    write("text", "help-shipped-main", bytes([0x01, 4, 0, 1, 0, 1]) + hlp)
    write("text", "help-shipped-sector", bytes([0x0B, 2, 0, 0]) + hlp)
    write("text", "help-odd-topics", bytes([0x19, 3, 0, 0, 1]) +
          b"#\r\n#main\r\n" + b"x" * 200 + b"\r\n#fat\r\n\r\n#" + b"d" * 90 + b"\r\nlast")
    pager = ("line one\n\ttab\tstops\there\n" + "漢字の行です。\n" * 30 + "x" * 100 + "\n").encode("shift_jis")
    write("text", "pager-tabs-sjis", bytes([0x00, 6, 0, 1, 3, 4, 6, 9]) + pager + b"\xff after")
    write("text", "pager-stays", bytes([0x22, 3, 0, 0, 2]) + b"\n" * 2000)


def renderer_seeds():
    with open(os.path.join(root, "data", "torv.hlp"), "rb") as f:
        lines = [l for l in f.read().split(b"\r\n") if l][:12]
    out = bytes([79, 11, 0])  # 80 columns, 12 rows, 16 colours
    for y, line in enumerate(lines):
        text = line[:40]
        where = y * 48
        out += bytes([0, where >> 8, where & 0xFF, len(text) - 1, 0x1F]) + text
    frame = bytes([0x01, 0x06, 0x06, 0x02, 0x05, 0x1B, 0x16, 0x17, 0x19, 0x81, 0x40, 0x82, 0xA0, 0xB1, 0xDF])
    out += bytes([1, 0, 3, len(frame) - 1, 0x71]) + frame
    out += bytes([3, 0, 50, 20, 0xE1, 4, 1, 0, 0, 0x3F, 5, 0, 0, 0, 0, 0x86, 0, 0, 0, 0x07])
    write("renderer", "help-text-16", out)
    write("renderer", "help-text-256", out[:2] + bytes([1]) + out[3:])
    write("renderer", "help-text-direct-wide", out[:2] + bytes([6]) + out[3:])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    boot_seeds(sys.argv[1])
    volume_seeds(sys.argv[1])
    key_seeds()
    text_seeds()
    renderer_seeds()


main()
