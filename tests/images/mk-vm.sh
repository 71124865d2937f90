#!/usr/bin/env bash
# A partitioned disk in the virtual-machine formats qemu-img writes:
#   vm.img        8 MiB raw: primary 1 FAT16, extended 2 holding the FAT12
#                 logical drive 5; files and a directory on both
#   vm.qcow2 vm.vmdk vm.vdi vm-dynamic.vhd vm-fixed.vhd vm.vhdx
#                 the same disk converted
. "$(dirname "$0")/lib.sh"
out=${1:?usage: mk-vm.sh OUTDIR}
command -v qemu-img >/dev/null || { echo "qemu-img is missing (Debian: qemu-utils)" >&2; exit 1; }
raw="$out/vm.img"
rm -f "$raw" "$out"/vm.qcow2 "$out"/vm.vmdk "$out"/vm.vdi "$out"/vm-*.vhd "$out"/vm.vhdx
truncate -s 8M "$raw"
sfdisk --quiet --no-reread --no-tell-kernel "$raw" <<'TABLE'
label: dos
label-id: 0x766d766d
unit: sectors
start=2048, size=8192, type=6
start=10240, type=5
start=12288, size=4096, type=1
TABLE
mkfs.fat --invariant -i 766D0001 -F 16 -s 1 -n VMPRIMARY -h 2048 --offset=2048 "$raw" 4096 >/dev/null 2>&1
mkfs.fat --invariant -i 766D0005 -F 12 -s 4 -n VMLOGICAL -h 12288 --offset=12288 "$raw" 2048 >/dev/null 2>&1
for at in 2048 12288; do
  printf 'On the disk at sector %s\r\n' "$at" > "$out/.vm-note"
  head -c 20000 /dev/zero | tr '\0' 'v' > "$out/.vm-big"
  mcopy -i "$raw@@$((at * 512))" "$out/.vm-note" ::NOTE.TXT
  mmd -i "$raw@@$((at * 512))" ::DIR
  mcopy -i "$raw@@$((at * 512))" "$out/.vm-big" ::DIR/BIG.BIN
done
rm -f "$out/.vm-note" "$out/.vm-big"
qemu-img convert -f raw -O qcow2 "$raw" "$out/vm.qcow2"
qemu-img convert -f raw -O vmdk "$raw" "$out/vm.vmdk"
qemu-img convert -f raw -O vdi "$raw" "$out/vm.vdi"
qemu-img convert -f raw -O vpc "$raw" "$out/vm-dynamic.vhd"
qemu-img convert -f raw -O vpc -o subformat=fixed "$raw" "$out/vm-fixed.vhd"
qemu-img convert -f raw -O vhdx "$raw" "$out/vm.vhdx"
