#!/usr/bin/env python3
"""Reads every file of one fixture volume back through mtools and compares
it with the content its manifest entry gives (and the sha256 it records).

    fixture_mtools.py MANIFEST.json IMAGE

Prints one line per file checked ("ok PATH" or "BAD PATH: why") and exits
non-zero when any file differs or the image is not in the manifest. Files
whose chain a planted fault altered are not read; paths with characters
outside ASCII are left to the tests that read them through
torv's own file services: mtools cannot name a Shift-JIS 8.3 name."""
import hashlib
import json
import os
import subprocess
import sys

# The content patterns are the manifest's, decoded in one place (no
# bytecode left in the source tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform"))
from manifest_files import content  # noqa: E402


def main():
    manifest, image = sys.argv[1], sys.argv[2]
    m = json.load(open(manifest))
    im = next((i for i in m["images"] if i["file"] == image), None)
    if im is None:
        print("BAD %s is not in the manifest" % image)
        return 1
    target = os.path.join(os.path.dirname(manifest), image)
    if im["volume_offset"]:
        target += "@@%d" % im["volume_offset"]
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null", LC_ALL="C.UTF-8")
    bad = checked = 0
    for f in im["files"]:
        if not f["path"].isascii() or f.get("content_verified") is not True:
            continue  # a chain a planted fault altered has no one right reading
        r = subprocess.run(["mcopy", "-n", "-i", target, "::" + f["path"], "-"], capture_output=True, env=env)
        data = r.stdout
        why = None
        if r.returncode != 0:
            why = "mcopy failed: " + r.stderr.decode(errors="replace").strip()
        elif len(data) != f["size"]:
            why = "%d bytes, the manifest says %d" % (len(data), f["size"])
        elif hashlib.sha256(data).hexdigest() != f["sha256"]:
            why = "sha256 differs from the manifest's"
        elif data != content(f["content"]):
            why = "bytes differ from the content pattern"
        checked += 1
        if why:
            bad += 1
            print("BAD %s: %s" % (f["path"], why))
        else:
            print("ok %s" % f["path"])
    if checked == 0:
        print("BAD no file of %s was checked" % image)
        return 1
    return 1 if bad else 0


sys.exit(main())
