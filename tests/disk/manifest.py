#!/usr/bin/env python3
"""Prints what the disk tests need from the fixtures' MANIFEST.json as
tab-separated lines (no JSON parser on the C++ side)."""
import json
import sys

m = json.load(open(sys.argv[1]))
for im in m["images"]:
    g = im["geometry"]
    f = im["fat"]
    print("\t".join(str(x) for x in [
        "IMAGE", im["file"], im["volume_offset"], g["bytes_per_sector"], g["sectors_per_cluster"],
        g["reserved_sectors"], g["fat_count"], g["sectors_per_fat"], g["root_entries"], g["total_sectors"],
        g["first_root_sector"], g["first_data_sector"], g["highest_cluster"], 1 if g["fat_type"] == "FAT16" else 0,
        g["media"], f["free"], f["entry0"], f["entry1"], im["root"]["end_slot"]]))
    for kind, items in (("FILE", im["files"]), ("DIR", im["directories"])):
        for it in items:
            runs = ",".join("%d-%d" % (a, b) for a, b in it["chain"]) or "-"
            content = it.get("content") or {}
            seed = content.get("seed", "-") if content.get("kind") == "records" else "-"
            print("\t".join(str(x) for x in [
                kind, im["file"], it["first_cluster"], it.get("size", 0), runs, seed,
                it.get("end_slot", -1), it["path"]]))
