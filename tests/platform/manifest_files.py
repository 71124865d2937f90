#!/usr/bin/env python3
"""Lists every file of the fixture images with its 8.3 path in code page 932
and writes the content its pattern gives into OUTDIR/N.bin.

Output lines: image, volume offset, path (hex of the cp932 bytes), N, size;
separated by tabs."""
import json
import os
import sys


def short_text(raw_hex):
    raw = bytearray.fromhex(raw_hex)
    if raw[0] == 0x05:
        raw[0] = 0xE5
    name = bytes(raw[:8]).rstrip(b" ")
    ext = bytes(raw[8:11]).rstrip(b" ")
    return name + (b"." + ext if ext else b"")


def content(c):
    kind = c["kind"]
    size = c["size"]
    if kind == "text":
        return c["text"].encode("ascii")
    if kind == "sjis":
        return c["text"].encode("cp932")
    seed = int(c["seed"], 16)
    if kind == "records":
        out = bytearray()
        i = 0
        while len(out) < size:
            out += ("S=%08X R=%06d O=%08X\r\n" % (seed, i, 32 * i)).encode("ascii")
            i += 1
        return bytes(out[:size])
    if kind == "lcg":
        x = seed
        out = bytearray(size)
        for i in range(size):
            x = (x * 1103515245 + 12345) % (1 << 31)
            out[i] = (x >> 16) & 0xFF
        return bytes(out)
    raise SystemExit("unknown content kind " + kind)


def main():
    manifest, outdir = sys.argv[1], sys.argv[2]
    wanted = set(sys.argv[3:])
    m = json.load(open(manifest))
    n = 0
    for im in m["images"]:
        if wanted and im["file"] not in wanted:
            continue
        dirs = {d["path"]: d["raw"] for d in im.get("directories", [])}
        for f in im["files"]:
            parts = f["path"].strip("/").split("/")
            segs = []
            for k in range(len(parts) - 1):
                segs.append(short_text(dirs["/" + "/".join(parts[: k + 1])]))
            segs.append(short_text(f["raw"]))
            path = b"\\" + b"\\".join(segs)
            data = content(f["content"])
            assert len(data) == f["size"], f["path"]
            with open(os.path.join(outdir, "%d.bin" % n), "wb") as out:
                out.write(data)
            print("%s\t%d\t%s\t%d\t%d" % (im["file"], im["volume_offset"], path.hex(), n, f["size"]))
            n += 1


if __name__ == "__main__":
    main()
