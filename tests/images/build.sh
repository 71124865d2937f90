#!/usr/bin/env bash
# Builds the test images that the project makes itself: every mk-*.sh beside
# this file, each given OUTDIR. A script runs again only when it is newer
# than its stamp, so a rebuild costs nothing. Every image a test needs comes
# from here, so a fresh clone runs every test; the tools are mkfs.fat,
# mtools, sfdisk, qemu-img and python3 (Debian: dosfstools, mtools, fdisk,
# qemu-utils, python3).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: build.sh OUTDIR}
mkdir -p "$out"
for tool in mkfs.fat mcopy mmd sfdisk qemu-img python3; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "test images: $tool is missing (Debian: dosfstools, mtools, fdisk, qemu-utils, python3)" >&2; exit 1; }
done
status=0
for script in "$here"/mk-*.sh; do
  [ -e "$script" ] || continue
  name=$(basename "$script" .sh)
  stamp="$out/.$name.stamp"
  if [ -f "$stamp" ] && [ "$stamp" -nt "$script" ] && [ "$stamp" -nt "$here/lib.sh" ]; then
    continue
  fi
  if bash "$script" "$out" > "$out/$name.log" 2>&1; then
    touch "$stamp"
  else
    echo "test images: $name failed:" >&2
    cat "$out/$name.log" >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "test images up to date in $out"
exit "$status"
