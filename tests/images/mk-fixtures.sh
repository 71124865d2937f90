#!/usr/bin/env bash
# The FAT fixture volumes most disk, screen and end-to-end tests read, with
# their MANIFEST.json, in OUTDIR/fixtures (the tests find them through
# TORV_FIXTURES): floppy144, floppy720, fat16-32m, fat16-1fat,
# fat16-big-sector, hdd-mbr, sjis-5c, corrupt-loop, corrupt-crosslink and
# lost-chain (.img). mkfs.fat and mtools make them; python writes what mtools
# cannot (Shift-JIS 8.3 names, the partition table, the planted faults), then
# reads every volume back and checks it against its recipe and fsck.fat -n.
# The python lives here rather than beside the script so that build.sh,
# which reruns a script when it changes, reruns this one when it does.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
out=${1:?usage: mk-fixtures.sh OUTDIR}
command -v fsck.fat >/dev/null 2>&1 || { echo "fsck.fat is missing (Debian: dosfstools)" >&2; exit 1; }
mkdir -p "$out/fixtures"
exec python3 - "$out/fixtures" <<'PY'
"""Builds the FAT fixture volumes that most disk, screen and end-to-end tests
read, and their MANIFEST.json, into OUTDIR:

    mk-fixtures.sh OUTDIR   (the volumes go to OUTDIR/fixtures)

Every volume is made by mkfs.fat and mtools from the recipes below; python
only does what mtools cannot: Shift-JIS 8.3 names (mtools cuts them short),
the partition table, and the planted faults. After building, every volume is
read back by the reader at the end of this file: each file must hold exactly
the bytes its recipe gives, the chains the tests rely on must be where they
are said to be, the clean volumes must pass `fsck.fat -n`, and the faulty
ones must show their fault and nothing else. The manifest is written from
what was read back, not from the recipes.

Contents come from seeds, mtools runs on a clock that advances a fixed step
for every command that stamps a time, and mkfs.fat runs with --invariant, so
two runs give the same bytes.
"""
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

CLOCK_START = 946728000  # 2000-01-01T12:00:00Z
CLOCK_STEP = 97211

# ---------------------------------------------------------------- contents


def records(seed, size):
    out = bytearray()
    i = 0
    while len(out) < size:
        out += ("S=%08X R=%06d O=%08X\r\n" % (seed, i, 32 * i)).encode("ascii")
        i += 1
    return bytes(out[:size])


def lcg(seed, size):
    x = seed
    out = bytearray(size)
    for i in range(size):
        x = (x * 1103515245 + 12345) % (1 << 31)
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def content_bytes(c):
    if c["kind"] == "text":
        return c["text"].encode("ascii")
    if c["kind"] == "sjis":
        return c["text"].encode("cp932")
    seed = int(c["seed"], 16)
    return records(seed, c["size"]) if c["kind"] == "records" else lcg(seed, c["size"])


def text(t):
    return {"kind": "text", "text": t, "size": len(t.encode("ascii"))}


def sjis(t):
    return {"kind": "sjis", "text": t, "size": len(t.encode("cp932"))}


def rec(seed, size):
    return {"kind": "records", "seed": "0x%08X" % seed, "size": size}


def rnd(seed, size):
    return {"kind": "lcg", "seed": "0x%08X" % seed, "size": size}


# ---------------------------------------------------------------- recipes
#
# A recipe is a list of steps:
#   ("label", NAME)                 mlabel
#   ("copy", PATH, CONTENT)         mcopy of a file with that content
#   ("copy932", PATH, CONTENT)      the same, mtools in code page 932
#   ("mkdir", PATH)                 mmd
#   ("attrib", PATH, FLAGS...)      mattrib
#   ("del", PATH)                   mdel
#   ("ren", OLD, NEW)               mren
#   ("sjisname", PATH, NAME)        the 8.3 name of PATH's record becomes NAME in cp932


def floppy144():
    steps = [
        ("label", "FLOPPY144"),
        ("copy", "/README.TXT", text("FLOPPY144 fixture image\r\nFAT12, 1.44 MB, 512-byte sectors, "
                                     "1 sector per cluster, 224 root entries.\r\n")),
        ("copy", "/HELLO.TXT", text("Hello, world!\r\n")),
        ("copy", "/Long File Name Example.txt",
         text("This file has a long file name: Long File Name Example.txt\r\n")),
        ("mkdir", "/DOC"),
        ("copy", "/DOC/INDEX.TXT", text("DOC index\r\nCHAPTER1.TXT\r\nCHAPTER2.TXT\r\nSUB\r\n")),
        ("copy", "/DOC/CHAPTER1.TXT", rec(0x14400101, 1500)),
        ("copy", "/DOC/CHAPTER2.TXT", rec(0x14400102, 2100)),
        ("mkdir", "/DOC/SUB"),
        ("copy", "/DOC/SUB/NOTES.TXT", text("Notes two levels down, in DOC/SUB.\r\n")),
        ("copy", "/DOC/SUB/DEEP.TXT", rec(0x14400103, 600)),
        ("copy", "/DOC/SUB/Old Draft Notes.txt", rec(0x14400104, 1100)),
        ("copy", "/JPN1.TXT", sjis("日本語のテキストです。\r\n")),
        ("copy", "/JPN2.TXT", sjis("蕁麻疹: the first byte of this short name is 0xE5, stored as 0x05.\r\n")),
        ("copy932", "/日本語のファイル名.txt", sjis("長いファイル名の日本語ファイル。\r\n")),
        ("copy", "/BIGFILE.BIN", rec(0x14400200, 20480)),
        ("copy", "/READONLY.TXT", text("This file is read-only (attribute 0x21).\r\n")),
        ("attrib", "/READONLY.TXT", "+r"),
        ("copy", "/HIDDEN.SYS", text("This file is hidden and system (attribute 0x26).\r\n")),
        ("attrib", "/HIDDEN.SYS", "+h", "+s"),
        # FRAGB leaves a six-cluster hole between FRAGA and FRAGC that the
        # twelve clusters of FRAGD fill before they go on after FRAGC.
        ("copy", "/FRAGA.BIN", rec(0x144000A1, 2048)),
        ("copy", "/FRAGB.BIN", rec(0x144000B1, 3072)),
        ("copy", "/FRAGC.BIN", rec(0x144000C1, 2048)),
        ("del", "/FRAGB.BIN"),
        ("copy", "/FRAGD.BIN", rec(0x144000D1, 6144)),
        # /DOC is full by now: its second cluster comes after everything above.
        ("copy", "/DOC/Appendix A - Tables.txt", rec(0x14400301, 700)),
        ("copy", "/DOC/Appendix B - Figures.txt", rec(0x14400302, 700)),
        ("copy", "/DOC/Appendix C - Glossary.txt", rec(0x14400303, 700)),
        ("copy", "/DOC/Appendix D - Index.txt", rec(0x14400304, 700)),
        ("copy", "/DELETED.TXT", rec(0x144000E1, 1500)),
        ("del", "/DELETED.TXT"),
        ("del", "/DOC/SUB/Old Draft Notes.txt"),
        ("sjisname", "/JPN1.TXT", "日本語.TXT"),
        ("sjisname", "/JPN2.TXT", "蕁麻疹.TXT"),
    ]
    return {
        "file": "floppy144.img",
        "purpose": "1.44 MB FAT12 floppy: volume label, 8.3 and long names, Shift-JIS short names, "
                   "nested directories, a directory on two non-adjacent clusters, a 40-cluster file, "
                   "read-only and hidden+system files, deleted records whose data is in place, "
                   "a fragmented file.",
        "mkfs": ["-C", "--invariant", "-i", "14401440", "-f", "2", "-r", "224", "-s", "1", "-S", "512"],
        "blocks": 1440, "codepage": "cp932", "steps": steps, "fsck": "clean",
        "chains": {"/FRAGD.BIN": [[71, 76], [81, 86]], "/DOC": [[5, 5], [95, 95]], "/BIGFILE.BIN": [[25, 64]]},
        "deleted": {"/DOC/SUB/Old Draft Notes.txt": ("OLDDRA~1.TXT", rec(0x14400104, 1100)),
                    "/DELETED.TXT": ("DELETED.TXT", rec(0x144000E1, 1500))},
    }


def floppy720():
    return {
        "file": "floppy720.img",
        "purpose": "720 KB FAT12 floppy (media 0xF9, 2 sectors per cluster, 112 root entries), "
                   "a few files, one renamed with mren.",
        "mkfs": ["-C", "--invariant", "-i", "07200720", "-f", "2", "-r", "112", "-s", "2", "-S", "512"],
        "blocks": 720, "codepage": "cp850", "fsck": "clean",
        "steps": [
            ("label", "FLOPPY720"),
            ("copy", "/README.TXT", text("FLOPPY720 fixture image\r\nFAT12, 720 KB, 2 sectors per cluster, "
                                         "112 root entries.\r\n")),
            ("copy", "/DATA.BIN", rnd(0x07200001, 10000)),
            ("mkdir", "/GAMES"),
            ("copy", "/GAMES/GAME1.DAT", rec(0x07200002, 3000)),
            ("copy", "/GAMES/SCORES.TXT", text("AAA 9999\r\nBBB 5000\r\nCCC 1234\r\n")),
            ("copy", "/DRAFT.TXT", text("Written as DRAFT.TXT, then renamed with mren.\r\n")),
            ("ren", "/DRAFT.TXT", "/FINAL.TXT"),
        ],
    }


def fat16_32m():
    steps = [
        ("label", "FAT16-32M"),
        ("copy", "/README.TXT", text("FAT16-32M fixture image\r\nFAT16, 32 MiB, 4 sectors per cluster, "
                                     "512 root entries.\r\n")),
        ("copy", "/AUTOEXEC.BAT", text("@ECHO OFF\r\nPATH C:\\DOS\r\n")),
        ("copy", "/CONFIG.SYS", text("FILES=30\r\nBUFFERS=20\r\n")),
        ("copy", "/EMPTY.DAT", rec(0x16320000, 0)),
        ("copy", "/Read Me First.txt", text("This root file has a long name.\r\n")),
        ("mkdir", "/SRC"),
        ("copy", "/SRC/MAIN.C", rec(0x16320101, 3500)),
        ("copy", "/SRC/UTIL.C", rec(0x16320102, 2048)),
        ("copy", "/SRC/UTIL.H", rec(0x16320103, 300)),
        ("copy", "/SRC/MAKEFILE", rec(0x16320104, 777)),
        ("mkdir", "/SRC/LIB"),
    ]
    for i, size in enumerate([1337, 2574, 3811, 5048, 6285, 7522, 8759, 996, 2233, 3470], 1):
        steps.append(("copy", "/SRC/LIB/LIB%02d.C" % i, rec(0x16320200 + i, size)))
    steps.append(("mkdir", "/SRC/LIB/DEEP"))
    for i, size in enumerate([3332, 6663, 2994, 6325, 2656], 1):
        steps.append(("copy", "/SRC/LIB/DEEP/LEVEL3_%d.BIN" % i, rnd(0x16320300 + i, size)))
    steps.append(("mkdir", "/DATA"))
    for i, size in enumerate([0, 1, 511, 512, 513, 2047, 2048, 2049, 4095, 4096, 4097, 65536, 100000, 1048576]):
        steps.append(("copy", "/DATA/S%d.DAT" % size, rec(0x16320400 + i, size)))
    steps.append(("copy", "/DATA/OLD.BAK", rec(0x16320700, 10000)))
    steps.append(("mkdir", "/DATA/LOGS"))
    # 24 long names: the directory outgrows its first cluster.
    for i, size in enumerate([777, 1354, 1931, 2508, 3085, 3662, 4239, 4816, 393, 970, 1547, 2124,
                              2701, 3278, 3855, 4432, 5009, 586, 1163, 1740, 2317, 2894, 3471, 4048], 1):
        steps.append(("copy", "/DATA/LOGS/logfile-2024-01-%02d.log" % i, rec(0x16320500 + i, size)))
    steps.append(("mkdir", "/DATA/LOGS/ARCHIVE"))
    for i in range(1, 6):
        steps.append(("copy", "/DATA/LOGS/ARCHIVE/ARCH%d.LOG" % i, rec(0x16320600 + i, 2500 * i)))
    steps += [("mkdir", "/EMPTYDIR"), ("del", "/DATA/OLD.BAK")]
    return {
        "file": "fat16-32m.img",
        "purpose": "32 MiB FAT16 superfloppy, 4 sectors per cluster, 512 root entries, three directory "
                   "levels, files of edge-case sizes, a directory of long names on two clusters, "
                   "an empty directory, a deleted file.",
        "mkfs": ["-C", "--invariant", "-i", "16323232", "-F", "16", "-f", "2", "-r", "512", "-s", "4", "-S", "512"],
        "blocks": 32768, "codepage": "cp850", "steps": steps, "fsck": "clean",
        "chains": {"/DATA/LOGS": [[668, 668], [706, 706]], "/DATA/S1048576.DAT": [[151, 662]]},
        "deleted": {"/DATA/OLD.BAK": ("OLD.BAK", rec(0x16320700, 10000))},
    }


def fat16_1fat():
    return {
        "file": "fat16-1fat.img",
        "purpose": "16 MiB FAT16 with a single FAT copy.",
        "mkfs": ["-C", "--invariant", "-i", "16011601", "-F", "16", "-f", "1", "-r", "512", "-s", "4", "-S", "512"],
        "blocks": 16384, "codepage": "cp850", "fsck": "clean",
        "steps": [
            ("label", "ONEFAT"),
            ("copy", "/README.TXT", text("FAT16-1FAT fixture image\r\nFAT16, 16 MiB, one FAT copy.\r\n")),
            ("mkdir", "/DIR1"),
            ("copy", "/DIR1/FILE1.BIN", rec(0x16010001, 50000)),
            ("copy", "/DIR1/Single FAT copy.txt", text("There is only one FAT on this volume.\r\n")),
        ],
    }


def fat16_big_sector():
    return {
        "file": "fat16-big-sector.img",
        "purpose": "32 MiB FAT16 with 2048-byte logical sectors and 2 sectors per cluster.",
        "mkfs": ["-C", "--invariant", "-i", "20482048", "-F", "16", "-f", "2", "-r", "512", "-s", "2", "-S", "2048"],
        "blocks": 32768, "codepage": "cp850", "fsck": "clean",
        "steps": [
            ("label", "BIGSECTOR"),
            ("copy", "/README.TXT", text("FAT16-BIG-SECTOR fixture image\r\nFAT16, 32 MiB, 2048-byte sectors, "
                                         "2 sectors per cluster.\r\n")),
            ("copy", "/BIG.BIN", rec(0x20480001, 40000)),
            ("mkdir", "/DIR"),
            ("copy", "/DIR/NESTED.TXT", rec(0x20480002, 5000)),
            ("copy", "/DIR/Long name on 2K sectors.txt", text("A long name on a volume with 2048-byte sectors.\r\n")),
        ],
    }


HDD_START = 2048
HDD_SECTORS = 129024


def hdd_mbr():
    return {
        "file": "hdd-mbr.img",
        "purpose": "64 MiB hard-disk image: MBR with one active primary FAT16 partition (type 0x06) "
                   "at LBA 2048.",
        "disk_bytes": 64 << 20, "partition_start": HDD_START,
        "mkfs": ["--invariant", "-i", "0DD0DD01", "-F", "16", "-f", "2", "-r", "512", "-s", "4", "-S", "512",
                 "-h", str(HDD_START), "-g", "255/63", "--offset=%d" % HDD_START],
        "blocks": HDD_SECTORS // 2, "codepage": "cp850", "fsck": "clean",
        "steps": [
            ("label", "HDD-PART1"),
            ("copy", "/README.TXT", text("HDD-MBR fixture image\r\n64 MiB disk, MBR, one FAT16 partition "
                                         "(type 0x06) at LBA 2048.\r\n")),
            ("mkdir", "/SYSTEM"),
            ("copy", "/SYSTEM/SETTINGS.INI", text("[settings]\r\nmode=fixture\r\n")),
            ("mkdir", "/WORK"),
            ("copy", "/WORK/REPORT.DAT", rec(0x0DD00001, 30000)),
            ("copy", "/WORK/Quarterly Report 2024.txt", rec(0x0DD00002, 4444)),
        ],
    }


def sjis_5c():
    return {
        "file": "sjis-5c.img",
        "purpose": "1.44 MB FAT12 whose Shift-JIS short names have 0x5C (backslash) as a second byte "
                   "(予定表, ソフト, and a directory 表). fsck.fat is not DBCS-aware and calls them bad "
                   "short names, which is the only complaint allowed.",
        "mkfs": ["-C", "--invariant", "-i", "5C5C5C5C", "-f", "2", "-r", "224", "-s", "1", "-S", "512"],
        "blocks": 1440, "codepage": "cp932", "fsck": "dbcs",
        "steps": [
            ("label", "SJIS5C"),
            ("copy", "/README.TXT", text("SJIS-5C fixture image\r\nShift-JIS short names whose second byte is 0x5C.\r\n")),
            ("copy", "/JPN1.TXT", sjis("予定表: 0x97 0x5C 0x92 0xE8 0x95 0x5C\r\n")),
            ("copy", "/JPN2.TXT", sjis("ソフト: 0x83 0x5C 0x83 0x74 0x83 0x67\r\n")),
            ("mkdir", "/JPNDIR"),
            ("copy", "/JPNDIR/FILE.TXT", sjis("表 is 0x95 0x5C: this file sits in that directory.\r\n")),
            ("sjisname", "/JPN1.TXT", "予定表.TXT"),
            ("sjisname", "/JPN2.TXT", "ソフト.TXT"),
            ("sjisname", "/JPNDIR", "表"),
        ],
    }


def corrupt_loop():
    return {
        "file": "corrupt-loop.img", "copy_of": "floppy144.img", "codepage": "cp932", "fsck": "faulty",
        "purpose": "Copy of floppy144.img whose FAT (both copies) makes BIGFILE.BIN loop: its 3rd cluster "
                   "points back to its 1st. Its 4th to 40th clusters stay allocated as a lost chain.",
        "faults": [("fat", 27, 25, "loop",
                    "FAT entry of cluster 27 (the 3rd of /BIGFILE.BIN) set to 25 (its 1st) in every "
                    "FAT copy; clusters 28-64 are no longer reachable")],
        "expect": {"lost": [[28, 64]], "bad_chains": ["/BIGFILE.BIN"], "cross": [], "size": ["/BIGFILE.BIN"]},
        "altered": ["/BIGFILE.BIN"],
    }


def corrupt_crosslink():
    return {
        "file": "corrupt-crosslink.img",
        "purpose": "1.44 MB FAT12 where FILEA.BIN and FILEB.BIN share clusters: FILEA's 3rd cluster "
                   "points to FILEB's 4th; FILEA's own last 3 clusters were freed.",
        "mkfs": ["-C", "--invariant", "-i", "C0550001", "-f", "2", "-r", "224", "-s", "1", "-S", "512"],
        "blocks": 1440, "codepage": "cp850", "fsck": "faulty",
        "steps": [
            ("label", "CROSSLINK"),
            ("copy", "/README.TXT", text("CORRUPT-CROSSLINK fixture image: FILEA.BIN and FILEB.BIN share clusters.\r\n")),
            ("copy", "/FILEA.BIN", rec(0xC0550001, 3000)),
            ("copy", "/FILEB.BIN", rec(0xC0550002, 3000)),
            ("copy", "/AFTER.TXT", text("Written after FILEB.BIN.\r\n")),
        ],
        "faults": [("fat", 5, 12, "cross-link",
                    "FAT entry of cluster 5 (the 3rd of /FILEA.BIN) set to 12 (the 4th of /FILEB.BIN); "
                    "FILEA's clusters 6-8 freed"),
                   ("fat", 6, 0, None, None), ("fat", 7, 0, None, None), ("fat", 8, 0, None, None)],
        "expect": {"lost": [], "bad_chains": [], "cross": [[12, 14]], "size": []},
        "altered": ["/FILEA.BIN"],
        "chains": {"/FILEA.BIN": [[3, 5], [12, 14]], "/FILEB.BIN": [[9, 14]]},
    }


def lost_chain():
    return {
        "file": "lost-chain.img",
        "purpose": "1.44 MB FAT12 with a 5-cluster chain allocated in the FAT that no directory record "
                   "owns (LOSTDATA.BIN was written, then its record, the last of the root, wiped).",
        "mkfs": ["-C", "--invariant", "-i", "1057C4A1", "-f", "2", "-r", "224", "-s", "1", "-S", "512"],
        "blocks": 1440, "codepage": "cp850", "fsck": "faulty",
        "steps": [
            ("label", "LOSTCHAIN"),
            ("copy", "/README.TXT", text("LOST-CHAIN fixture image: a 5-cluster chain in the FAT that no "
                                         "directory record owns.\r\n")),
            ("copy", "/KEEP.TXT", text("This file is fine.\r\n")),
            ("mkdir", "/DIR1"),
            ("copy", "/DIR1/INSIDE.TXT", text("Inside DIR1.\r\n")),
            ("copy", "/LOSTDATA.BIN", rec(0x1057C4A1, 2500)),
        ],
        "faults": [("wipe", "/LOSTDATA.BIN", None, "lost-chain",
                    "directory record of /LOSTDATA.BIN overwritten with 32 zero bytes; its chain "
                    "(records(seed=0x1057C4A1, size=2500)) left allocated")],
        "expect": {"lost": [[6, 10]], "bad_chains": [], "cross": [], "size": []},
        "lost_content": rec(0x1057C4A1, 2500),
    }


RECIPES = [floppy144, floppy720, fat16_32m, fat16_1fat, fat16_big_sector, hdd_mbr, sjis_5c,
           corrupt_loop, corrupt_crosslink, lost_chain]


# ---------------------------------------------------------------- building


class Builder:
    def __init__(self, out, work):
        self.out = out
        self.work = work
        self.tick = 0
        self.rc = {}
        for name, extra in (("plain", ""), ("cp932", "default_codepage=932\n")):
            path = os.path.join(work, "mtoolsrc-" + name)
            with open(path, "w") as f:
                f.write("mtools_skip_check=1\n" + extra)
            self.rc[name] = path
        self.files = 0

    def mtools(self, target, args, stamped=True, codepage="plain"):
        if stamped:
            self.tick += 1
        env = dict(os.environ)
        env.update({"TZ": "UTC", "LC_ALL": "C.UTF-8", "HOME": self.work, "MTOOLSRC": self.rc[codepage],
                    "SOURCE_DATE_EPOCH": str(CLOCK_START + CLOCK_STEP * self.tick)})
        cmd = [args[0], "-i", target] + args[1:]
        r = subprocess.run(cmd, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            raise SystemExit("%s failed (%d): %s%s" % (" ".join(cmd), r.returncode, r.stdout, r.stderr))

    def source(self, data):
        self.files += 1
        path = os.path.join(self.work, "content-%d" % self.files)
        with open(path, "wb") as f:
            f.write(data)
        return path


def write_mbr(path, disk_bytes, start, count):
    def chs(lba):
        c, rest = divmod(lba, 255 * 63)
        h, s = divmod(rest, 63)
        return bytes([h, ((s + 1) & 0x3F) | ((c >> 2) & 0xC0), c & 0xFF])

    mbr = bytearray(512)
    struct.pack_into("<I", mbr, 0x1B8, 0x46415431)
    entry = bytes([0x80]) + chs(start) + bytes([0x06]) + chs(start + count - 1) + struct.pack("<II", start, count)
    mbr[0x1BE:0x1CE] = entry
    mbr[510:512] = b"\x55\xaa"
    with open(path, "wb") as f:
        f.truncate(disk_bytes)
        f.write(mbr)


def sjis_record_name(name):
    base, _, ext = name.partition(".")
    raw = base.encode("cp932").ljust(8, b" ") + ext.encode("cp932").ljust(3, b" ")
    assert len(raw) == 11, name
    if raw[0] == 0xE5:
        raw = b"\x05" + raw[1:]
    return raw


def build(recipe, b):
    path = os.path.join(b.out, recipe["file"])
    if os.path.exists(path):
        os.remove(path)
    offset = 0
    steps_done = []
    if "copy_of" in recipe:
        shutil.copyfile(os.path.join(b.out, recipe["copy_of"]), path)
        steps_done.append("copy of " + recipe["copy_of"])
    else:
        if "partition_start" in recipe:
            offset = recipe["partition_start"] * 512
            write_mbr(path, recipe["disk_bytes"], recipe["partition_start"], HDD_SECTORS)
            steps_done.append("python: MBR, partition 1 active, type 0x06, LBA %d, %d sectors"
                              % (recipe["partition_start"], HDD_SECTORS))
        cmd = ["mkfs.fat"] + recipe["mkfs"] + [path, str(recipe["blocks"])]
        r = subprocess.run(cmd, capture_output=True, text=True)
        if r.returncode != 0:
            raise SystemExit("%s failed: %s%s" % (" ".join(cmd), r.stdout, r.stderr))
        steps_done.append(" ".join(cmd[:-2] + [recipe["file"], cmd[-1]]))
    target = path + ("@@%d" % offset if offset else "")
    for step in recipe.get("steps", []):
        kind = step[0]
        if kind == "label":
            b.mtools(target, ["mlabel", "::" + step[1]])
        elif kind in ("copy", "copy932"):
            b.mtools(target, ["mcopy", b.source(content_bytes(step[2])), "::" + step[1]],
                     codepage="cp932" if kind == "copy932" else "plain")
        elif kind == "mkdir":
            b.mtools(target, ["mmd", "::" + step[1]])
        elif kind == "attrib":
            b.mtools(target, ["mattrib"] + list(step[2:]) + ["::" + step[1]], stamped=False)
        elif kind == "del":
            b.mtools(target, ["mdel", "::" + step[1]], stamped=False)
        elif kind == "ren":
            b.mtools(target, ["mren", "::" + step[1], "::" + step[2]], stamped=False)
        elif kind == "sjisname":
            continue
        steps_done.append(" ".join(str(s) if not isinstance(s, dict) else "<%s>" % s["kind"] for s in step))
    renames = [s for s in recipe.get("steps", []) if s[0] == "sjisname"]
    if renames:
        vol = Volume(path, offset, "cp850")
        for _, where, name in renames:
            rec_ = vol.find(where)
            with open(path, "r+b") as f:
                f.seek(rec_["offset"])
                f.write(sjis_record_name(name))
            steps_done.append("python: short name of %s written as %s (bytes %s)"
                              % (where, name, sjis_record_name(name).hex()))
    for fault in recipe.get("faults", []):
        vol = Volume(path, offset, recipe["codepage"])
        if fault[0] == "fat":
            vol.set_fat(fault[1], fault[2])
        elif fault[0] == "wipe":
            rec_ = vol.find(fault[1])
            with open(path, "r+b") as f:
                f.seek(rec_["offset"])
                f.write(bytes(32))
        if fault[4]:
            steps_done.append("python: " + fault[4])
    return path, offset, steps_done


# ---------------------------------------------------------------- reading back


def runs_of(clusters):
    runs = []
    for c in clusters:
        if runs and runs[-1][1] + 1 == c:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    return runs


def lfn_checksum(raw):
    s = 0
    for ch in raw:
        s = (((s & 1) << 7) + (s >> 1) + ch) & 0xFF
    return s


ATTR_LETTERS = [(0x01, "R"), (0x02, "H"), (0x04, "S"), (0x08, "V"), (0x10, "D"), (0x20, "A")]


def attr_text(a):
    return "".join(l for bit, l in ATTR_LETTERS if a & bit)


def dos_time(date, time):
    if date == 0:
        return None
    return "%04d-%02d-%02dT%02d:%02d:%02d" % (1980 + (date >> 9), (date >> 5) & 15, date & 31,
                                              time >> 11, (time >> 5) & 63, (time & 31) * 2)


class Volume:
    """A FAT12/16 volume inside an image file, read only (set_fat writes)."""

    def __init__(self, path, offset, codepage):
        self.path = path
        self.offset = offset
        self.codepage = codepage
        with open(path, "rb") as f:
            f.seek(offset)
            bs = f.read(512)
        g = {}
        (g["bytes_per_sector"], g["sectors_per_cluster"], g["reserved_sectors"], g["fat_count"],
         g["root_entries"], total16, g["media"], g["sectors_per_fat"], g["sectors_per_track"], g["heads"],
         g["hidden_sectors"], total32) = struct.unpack_from("<HBHBHHBHHHII", bs, 11)
        g["total_sectors"] = total16 or total32
        bps = g["bytes_per_sector"]
        g["first_fat_sector"] = g["reserved_sectors"]
        g["first_root_sector"] = g["reserved_sectors"] + g["fat_count"] * g["sectors_per_fat"]
        g["root_sectors"] = (g["root_entries"] * 32 + bps - 1) // bps
        g["first_data_sector"] = g["first_root_sector"] + g["root_sectors"]
        g["cluster_count"] = (g["total_sectors"] - g["first_data_sector"]) // g["sectors_per_cluster"]
        g["highest_cluster"] = g["cluster_count"] + 1
        g["fat_type"] = "FAT12" if g["cluster_count"] < 4085 else "FAT16"
        g["bytes_per_cluster"] = bps * g["sectors_per_cluster"]
        g["volume_id"] = "%08X" % struct.unpack_from("<I", bs, 39)[0]
        g["bpb_label"] = bs[43:54].decode("latin-1")
        g["fs_type"] = bs[54:62].decode("latin-1")
        self.g = g
        self.fat12 = g["fat_type"] == "FAT12"
        with open(path, "rb") as f:
            f.seek(offset)
            self.data = f.read(g["total_sectors"] * bps)
        fat_bytes = g["sectors_per_fat"] * bps
        self.fats = [self.data[(g["reserved_sectors"] * bps) + i * fat_bytes:][:fat_bytes]
                     for i in range(g["fat_count"])]
        self.eoc = 0xFF8 if self.fat12 else 0xFFF8
        self.bad = 0xFF7 if self.fat12 else 0xFFF7

    def entry(self, n, fat=0):
        t = self.fats[fat]
        if self.fat12:
            v = t[n * 3 // 2] | (t[n * 3 // 2 + 1] << 8)
            return v >> 4 if n & 1 else v & 0xFFF
        return struct.unpack_from("<H", t, n * 2)[0]

    def set_fat(self, n, value):
        bps = self.g["bytes_per_sector"]
        with open(self.path, "r+b") as f:
            for i in range(self.g["fat_count"]):
                base = self.offset + (self.g["reserved_sectors"] + i * self.g["sectors_per_fat"]) * bps
                if self.fat12:
                    at = n * 3 // 2
                    f.seek(base + at)
                    v = int.from_bytes(f.read(2), "little")
                    v = (v & 0x000F) | (value << 4) if n & 1 else (v & 0xF000) | value
                    f.seek(base + at)
                    f.write(v.to_bytes(2, "little"))
                else:
                    f.seek(base + n * 2)
                    f.write(value.to_bytes(2, "little"))

    def cluster_offset(self, c):
        return (self.g["first_data_sector"] + (c - 2) * self.g["sectors_per_cluster"]) * self.g["bytes_per_sector"]

    def chain(self, first):
        """Clusters from first, and how the chain ends: eoc, loop, free, bad or range."""
        out, seen, c = [], set(), first
        while True:
            if c < 2 or c > self.g["highest_cluster"]:
                return out, "range"
            if c in seen:
                return out, "loop"
            seen.add(c)
            out.append(c)
            nxt = self.entry(c)
            if nxt >= self.eoc:
                return out, "eoc"
            if nxt == self.bad:
                return out, "bad"
            if nxt == 0:
                return out, "free"
            c = nxt

    def read_chain(self, clusters, size):
        bpc = self.g["bytes_per_cluster"]
        data = b"".join(self.data[self.cluster_offset(c):self.cluster_offset(c) + bpc] for c in clusters)
        return data[:size]

    def short_name(self, raw):
        raw = bytearray(raw)
        if raw[0] == 0x05:
            raw[0] = 0xE5
        base = bytes(raw[:8]).rstrip(b" ").decode(self.codepage)
        ext = bytes(raw[8:11]).rstrip(b" ").decode(self.codepage)
        return base + ("." + ext if ext else "")

    def records(self, cluster):
        """(slot, image offset, 32 bytes) of a directory: the root for cluster None."""
        bps = self.g["bytes_per_sector"]
        if cluster is None:
            start = self.g["first_root_sector"] * bps
            spans = [(start, self.g["root_entries"] * 32)]
        else:
            spans = [(self.cluster_offset(c), self.g["bytes_per_cluster"]) for c in self.chain(cluster)[0]]
        slot = 0
        for start, length in spans:
            for at in range(start, start + length, 32):
                yield slot, self.offset + at, self.data[at:at + 32]
                slot += 1

    def listing(self, cluster):
        """The records of a directory, read as a program reads them."""
        out = {"entries": [], "deleted": [], "label": None, "end_slot": None}
        pending = []
        for slot, off, r in self.records(cluster):
            if r[0] == 0:
                out["end_slot"] = slot
                break
            attr = r[11]
            if attr == 0x0F:
                pending.append((slot, r))
                continue
            lfn, lfn_slots = None, []
            if pending and all(p[1][13] == lfn_checksum(r[:11]) for p in pending) and r[0] != 0xE5:
                parts = sorted(pending, key=lambda p: p[1][0] & 0x1F)
                chars = b"".join(p[1][1:11] + p[1][14:26] + p[1][28:32] for p in parts).decode("utf-16-le")
                lfn = chars.split("\0")[0]
                lfn_slots = [p[0] for p in pending]
            deleted_lfn = None
            if r[0] == 0xE5 and pending and all(p[1][0] == 0xE5 for p in pending):
                parts = list(reversed(pending))
                chars = b"".join(p[1][1:11] + p[1][14:26] + p[1][28:32] for p in parts).decode("utf-16-le")
                deleted_lfn = (chars.split("\0")[0], [p[0] for p in pending], pending[0][1][13])
            pending = []
            item = {"slot": slot, "offset": off, "raw": r[:11], "attr": attr,
                    "first_cluster": struct.unpack_from("<H", r, 26)[0],
                    "size": struct.unpack_from("<I", r, 28)[0],
                    "mtime": dos_time(struct.unpack_from("<H", r, 24)[0], struct.unpack_from("<H", r, 22)[0]),
                    "lfn": lfn, "lfn_slots": lfn_slots}
            if r[0] == 0xE5:
                item["deleted_lfn"] = deleted_lfn
                out["deleted"].append(item)
            elif attr & 0x08:
                out["label"] = r[:11].decode("latin-1").rstrip()
            elif r[:11] not in (b".          ", b"..         "):
                item["name"] = self.short_name(r[:11])
                out["entries"].append(item)
        if out["end_slot"] is None:
            out["end_slot"] = slot + 1
        return out

    def walk(self):
        """Every directory (path, cluster or None, listing), the root first."""
        todo = [("", None)]
        while todo:
            path, cluster = todo.pop(0)
            lst = self.listing(cluster)
            yield path, cluster, lst
            for e in lst["entries"]:
                if e["attr"] & 0x10:
                    todo.append((path + "/" + (e["lfn"] or e["name"]), e["first_cluster"]))

    def find(self, path):
        for d, _, lst in self.walk():
            for e in lst["entries"]:
                if d + "/" + (e["lfn"] or e["name"]) == path:
                    return e
        raise SystemExit("%s: %s not found" % (self.path, path))


# ---------------------------------------------------------------- checking


def expected_files(recipe, by_file):
    """What the recipe leaves: path -> content."""
    if "copy_of" in recipe:
        return dict(by_file[recipe["copy_of"]])
    files = {}
    dirs = set()
    for step in recipe.get("steps", []):
        if step[0] in ("copy", "copy932"):
            files[step[1]] = step[2]
        elif step[0] == "mkdir":
            dirs.add(step[1])
        elif step[0] == "del":
            files.pop(step[1])
        elif step[0] == "ren":
            files[step[2]] = files.pop(step[1])
        elif step[0] == "sjisname":
            parent = step[1].rsplit("/", 1)[0]
            new = parent + "/" + step[2]
            if step[1] in dirs:
                files = {(new + k[len(step[1]):] if k.startswith(step[1] + "/") else k): v
                         for k, v in files.items()}
            else:
                files[new] = files.pop(step[1])
    for fault in recipe.get("faults", []):
        if fault[0] == "wipe":
            files.pop(fault[1])
    return files


def fsck(path, offset, total_bytes, work):
    target = path
    if offset:
        target = os.path.join(work, "partition.img")
        with open(path, "rb") as f, open(target, "wb") as out:
            f.seek(offset)
            out.write(f.read(total_bytes))
    r = subprocess.run(["fsck.fat", "-n", target], capture_output=True, text=True, errors="replace")
    lines = [l for l in (r.stdout + r.stderr).splitlines() if l.strip() and not l.startswith("fsck.fat ")]
    lines = [l.replace(target, os.path.basename(path)) for l in lines]
    return r.returncode, lines


def describe(recipe, path, offset, steps, by_file, work):
    vol = Volume(path, offset, recipe["codepage"])
    g = vol.g
    problems = []

    def fail(msg):
        problems.append("%s: %s" % (recipe["file"], msg))

    want = expected_files(recipe, by_file)
    faulty_paths = set(recipe.get("altered", []))

    files, directories, long_names, deleted = [], [], [], []
    owner = {}
    cross = set()
    bad_chains, size_mismatch = [], []
    def visit(dpath, cluster):
        lst = vol.listing(cluster)
        for e in lst["entries"]:
            p = dpath + "/" + (e["lfn"] or e["name"])
            clusters, end = vol.chain(e["first_cluster"]) if e["first_cluster"] else ([], "none")
            for c in clusters:
                if c in owner:
                    cross.add(c)
                owner.setdefault(c, p)
            item = {"path": p, "name": e["name"], "raw": e["raw"].hex(), "slot": e["slot"], "offset": e["offset"],
                    "attr": e["attr"], "attrs": attr_text(e["attr"]), "first_cluster": e["first_cluster"],
                    "chain": runs_of(clusters), "clusters": len(clusters), "mtime": e["mtime"]}
            if end not in ("eoc", "none"):
                bad_chains.append(p)
            if e["lfn"]:
                long_names.append({"path": p, "long_name": e["lfn"], "name83": e["name"],
                                   "lfn_slots": e["lfn_slots"], "short_slot": e["slot"]})
            if e["attr"] & 0x10:
                item.pop("attr")
                directories.append(item)
                item["end_slot"] = visit(p, e["first_cluster"])["end_slot"]
                continue
            bpc = g["bytes_per_cluster"]
            if len(clusters) != (e["size"] + bpc - 1) // bpc:
                size_mismatch.append(p)
            data = vol.read_chain(clusters, e["size"])
            item.update({"size": e["size"], "chain_end": end, "lfn": e["lfn"],
                         "sha256": hashlib.sha256(data).hexdigest()})
            c = want.pop(p, None)
            if c is None:
                fail("unexpected file " + p)
                continue
            item["content"] = c
            item["content_verified"] = p not in faulty_paths
            if item["content_verified"] and data != content_bytes(c):
                fail("content of %s differs from its recipe" % p)
            if e["size"] != c["size"]:
                fail("size of %s is %d, not %d" % (p, e["size"], c["size"]))
            files.append(item)
        for d in lst["deleted"]:
            deleted.append({"dir": dpath or "/", "slot": d["slot"], "offset": d["offset"], "raw": d["raw"].hex(),
                            "attrs": attr_text(d["attr"]), "size": d["size"], "first_cluster": d["first_cluster"],
                            "lfn": d["deleted_lfn"][0] if d["deleted_lfn"] else None,
                            "lfn_slots": d["deleted_lfn"][1] if d["deleted_lfn"] else []})
        return lst

    root = visit("", None)
    label, root_end = root["label"], root["end_slot"]
    for p in want:
        fail("missing file " + p)

    # What the recipe says about deleted records: their data is in place.
    for entry in deleted:
        bpc = g["bytes_per_cluster"]
        n = (entry["size"] + bpc - 1) // bpc
        chain = list(range(entry["first_cluster"], entry["first_cluster"] + n))
        entry["original_chain"] = runs_of(chain)
        for orig, (name83, c) in recipe.get("deleted", {}).items():
            if orig.rsplit("/", 1)[0] == entry["dir"].rstrip("/") and name83[1:].replace(".", "") == \
                    bytes.fromhex(entry["raw"])[1:].decode("latin-1").replace(" ", ""):
                entry.update({"original_path": orig, "original_name": name83,
                              "original_first_char": name83[0], "original_first_byte": "0x%02X" % ord(name83[0]),
                              "content": c,
                              "data_intact": vol.read_chain(chain, entry["size"]) == content_bytes(c)})
                if not entry["data_intact"]:
                    fail("the data of deleted %s is not in place" % orig)
    named = {e.get("original_path") for e in deleted}
    for orig in recipe.get("deleted", {}):
        if orig not in named:
            fail("no deleted record of " + orig)

    used = {c for c in range(2, g["highest_cluster"] + 1) if vol.entry(c) != 0}
    lost = sorted(used - set(owner) - {c for d in directories for r in d["chain"] for c in range(r[0], r[1] + 1)})
    lost_chains = []
    pointed = {vol.entry(c) for c in lost}
    for c in lost:
        if c not in pointed:
            cl, end = vol.chain(c)
            lost_chains.append({"first": c, "chain": runs_of(cl), "end": end})
    copies_identical = all(t == vol.fats[0] for t in vol.fats)

    for p, runs in recipe.get("chains", {}).items():
        got = next((i["chain"] for i in files + directories if i["path"] == p), None)
        if got != runs:
            fail("chain of %s is %s, not %s" % (p, got, runs))

    expect = recipe.get("expect", {"lost": [], "bad_chains": [], "cross": [], "size": []})
    if size_mismatch != expect["size"]:
        fail("sizes that do not fit their chains %s, expected %s" % (size_mismatch, expect["size"]))
    if runs_of(lost) != expect["lost"]:
        fail("lost clusters %s, expected %s" % (runs_of(lost), expect["lost"]))
    if runs_of(sorted(cross)) != expect["cross"]:
        fail("cross-linked clusters %s, expected %s" % (runs_of(sorted(cross)), expect["cross"]))
    if bad_chains != expect["bad_chains"]:
        fail("bad chains %s, expected %s" % (bad_chains, expect["bad_chains"]))
    if not copies_identical:
        fail("the FAT copies differ")
    if "lost_content" in recipe and lost_chains:
        cl = [c for r in lost_chains[0]["chain"] for c in range(r[0], r[1] + 1)]
        if vol.read_chain(cl, recipe["lost_content"]["size"]) != content_bytes(recipe["lost_content"]):
            fail("the lost chain does not hold its content")

    code, output = fsck(path, offset, g["total_sectors"] * g["bytes_per_sector"], work)
    kind = recipe["fsck"]
    if kind == "clean" and code != 0:
        fail("fsck.fat -n complains:\n  " + "\n  ".join(output))
    if kind == "faulty" and code == 0:
        fail("fsck.fat -n finds nothing wrong")
    if kind == "dbcs":
        complaints = [l for l in output if l.startswith("  ") and "Bad short file name" not in l
                      and "Auto-renaming" not in l and "Renamed to" not in l]
        if code == 0 or complaints:
            fail("fsck.fat -n should complain of bad short names only:\n  " + "\n  ".join(output))

    with open(path, "rb") as f:
        whole = f.read()
    faults = [{"kind": f[3], "description": f[4]} for f in recipe.get("faults", []) if f[3]]
    return problems, {
        "file": recipe["file"],
        "bytes": len(whole),
        "sha256": hashlib.sha256(whole).hexdigest(),
        "purpose": recipe["purpose"],
        "mtools_image": recipe["file"] + ("@@%d" % offset if offset else ""),
        "short_name_codepage": recipe["codepage"],
        "partition": {"index": 1, "type": 6, "boot_flag": 0x80, "start_lba": offset // 512,
                      "sectors": HDD_SECTORS} if offset else None,
        "volume_offset": offset,
        "geometry": g,
        "volume_label": label,
        "fat": {"copies_identical": copies_identical, "entry0": vol.entry(0), "entry1": vol.entry(1),
                "free": g["cluster_count"] - len(used), "used": len(used),
                "bad": sum(1 for c in used if vol.entry(c) == vol.bad)},
        "root": {"first_sector": g["first_root_sector"], "sectors": g["root_sectors"], "end_slot": root_end,
                 "first_cluster": None},
        "directories": directories,
        "files": files,
        "long_names": long_names,
        "deleted": deleted,
        "faults": faults,
        "problems": {"lost_clusters": runs_of(lost), "lost_chains": lost_chains,
                     "cross_links": runs_of(sorted(cross)), "bad_chains": bad_chains,
                     "size_mismatch": size_mismatch},
        "fsck": {"expect": kind, "exit_code": code, "output": output},
        "steps": steps,
    }


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    images, problems = [], []
    by_file = {}
    with tempfile.TemporaryDirectory() as work:
        b = Builder(out, work)
        for make in RECIPES:
            recipe = make()
            path, offset, steps = build(recipe, b)
            by_file[recipe["file"]] = expected_files(recipe, by_file)
            found, info = describe(recipe, path, offset, steps, by_file, work)
            problems += found
            images.append(info)
    manifest = {
        "generator": "tests/images/mk-fixtures.sh",
        "content_patterns": {
            "text": "the ASCII bytes of the text (files use CR LF line ends)",
            "sjis": "the text encoded in code page 932",
            "records": "32-byte ASCII records: record i (0-based) is 'S=%08X R=%06d O=%08X\\r\\n' % (seed, i, 32*i), "
                       "concatenated and cut to size",
            "lcg": "x0 = seed; x = (x*1103515245 + 12345) mod 2**31; byte = (x >> 16) & 0xFF, one step per byte",
        },
        "clock": "SOURCE_DATE_EPOCH starts at %d and advances %d s per mtools step that stamps a time; TZ=UTC"
                 % (CLOCK_START, CLOCK_STEP),
        "images": images,
    }
    with open(os.path.join(out, "MANIFEST.json"), "w") as f:
        json.dump(manifest, f, indent=1, ensure_ascii=False)
        f.write("\n")
    if problems:
        raise SystemExit("fixture images are wrong:\n" + "\n".join(problems))
    for im in images:
        print("%-22s %10d bytes  sha256 %s" % (im["file"], im["bytes"], im["sha256"]))


if __name__ == "__main__":
    main()
PY
