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
# qemu-img stamps each image with fresh identifiers and times: fixed ones
# make the same bytes on every run (checksums made again where there are).
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
ID = bytes(range(0x10, 0x20))

def patch(path, fn):
    data = bytearray(open(path, "rb").read())
    fn(data)
    open(path, "wb").write(data)

def vmdk(d):
    # The descriptor's content id, as long as the one written.
    i = d.find(b"\nCID=") + 5
    end = d.find(b"\n", i)
    d[i:end] = b"7" * (end - i)

def vdi(d):
    d[0x188:0x198] = ID          # this image
    d[0x198:0x1A8] = ID          # its last change

def vhd_footer(d, at):
    f = d[at:at + 512]
    f[24:28] = struct.pack(">I", 0x20000000)
    f[68:84] = ID
    f[64:68] = b"\0\0\0\0"
    f[64:68] = struct.pack(">I", ~sum(f) & 0xFFFFFFFF)
    d[at:at + 512] = f

def vhd(d):
    vhd_footer(d, len(d) - 512)
    if d[:8] == b"conectix":
        vhd_footer(d, 0)

def crc32c(data):
    crc = 0xFFFFFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF

def vhdx(d):
    # The two headers keep their order (the later one is in force).
    seqs = [struct.unpack_from("<Q", d, at + 8)[0] for at in (0x10000, 0x20000)]
    for k, at in enumerate((0x10000, 0x20000)):
        h = d[at:at + 4096]
        h[8:16] = struct.pack("<Q", 1 + (seqs[k] > seqs[1 - k]))
        h[16:32] = ID            # file write
        h[32:48] = ID            # data write
        h[4:8] = b"\0\0\0\0"
        h[4:8] = struct.pack("<I", crc32c(h))
        d[at:at + 4096] = h
        # No log in force (a zero log GUID): the log area's old entries go.
        if h[48:64] == bytes(16):
            length, offset = struct.unpack_from("<IQ", h, 68)
            d[offset:offset + length] = bytes(length)
    meta_region = bytes.fromhex("06a27c8b90479a4bb8fe575f050f886e")
    page83 = bytes.fromhex("ab12cabee6b2234593efc309e000c746")
    count = struct.unpack_from("<I", d, 0x30008)[0]
    for k in range(count):
        e = 0x30010 + 32 * k
        if bytes(d[e:e + 16]) != meta_region:
            continue
        base = struct.unpack_from("<Q", d, e + 16)[0]
        items = struct.unpack_from("<H", d, base + 10)[0]
        for j in range(items):
            m = base + 32 + 32 * j
            if bytes(d[m:m + 16]) == page83:
                off = struct.unpack_from("<I", d, m + 16)[0]
                d[base + off:base + off + 16] = ID

patch(out + "/vm.vmdk", vmdk)
patch(out + "/vm.vdi", vdi)
patch(out + "/vm-dynamic.vhd", vhd)
patch(out + "/vm-fixed.vhd", vhd)
patch(out + "/vm.vhdx", vhdx)
PY
# Each still holds the raw disk.
for f in qcow2:vm.qcow2 vmdk:vm.vmdk vdi:vm.vdi vpc:vm-dynamic.vhd vpc:vm-fixed.vhd vhdx:vm.vhdx; do
  qemu-img compare -q -f raw -F "${f%%:*}" "$raw" "$out/${f#*:}" ||
    { echo "${f#*:} does not hold the raw disk after its identifiers were fixed" >&2; exit 1; }
done
