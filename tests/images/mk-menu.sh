#!/usr/bin/env bash
# menu-floppy.img: a 1.44 MB FAT12 floppy holding HELLO.TXT, for the menu
# file's commands that list the current image (%i).
. "$(dirname "$0")/lib.sh"
out=${1:?usage: mk-menu.sh OUTDIR}
mkdir -p "$out"
img="$out/menu-floppy.img"
rm -f "$img"
# The label through mtools, whose clock is fixed (mkfs.fat dates it now).
mkfs.fat -C -F 12 -i 12345678 "$img" 1440 >/dev/null
mlabel -i "$img" ::MENUDISK
printf 'hello from the menu file\r\n' > "$out/menu-hello.tmp"
touch -d "@$SOURCE_DATE_EPOCH" "$out/menu-hello.tmp"
mcopy -i "$img" -m "$out/menu-hello.tmp" ::HELLO.TXT
rm -f "$out/menu-hello.tmp"
