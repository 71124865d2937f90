#!/usr/bin/env bash
# Slow (the Release build's "slow" label, never under the sanitizers): the
# directory editor's Copy of a file larger than 2 GiB off the 4 GiB volume
# of 64 KiB clusters (tests/images/mk-cluster64k.sh). mcopy puts a file of
# 2 GiB and 192 KiB, every 64 KiB block stamped with its number, on a copy
# of the volume; Copy (F3) writes it to a host folder; the copy equals what
# mtype reads, and fsck.fat finds the volume clean afterwards.
. "$(dirname "$0")/../e2e/lib.sh"

for tool in mcopy mtype fsck.fat python3 cmp; do
    command -v "$tool" >/dev/null 2>&1 || e2e_fail "$tool is not installed"
done
img="$E2E_TMP/v.img"
cp --sparse=always "$(e2e_test_image cluster64k.img)" "$img"
python3 - "$E2E_TMP/big.bin" <<'PY'
import sys
block = bytearray(65536)
with open(sys.argv[1], "wb") as f:
    for i in range(32768 + 3):
        stamp = b"block %08d\n" % i
        block[0:len(stamp)] = stamp
        block[40000:40000 + len(stamp)] = stamp
        f.write(block)
PY
size=$(stat -c %s "$E2E_TMP/big.bin")
[ "$size" -gt 2147483648 ] || e2e_fail "the file is not larger than 2 GiB"
MTOOLS_SKIP_CHECK=1 mcopy -i "$img" "$E2E_TMP/big.bin" ::BIG.BIN || e2e_fail "mcopy could not put BIG.BIN"
rm -f "$E2E_TMP/big.bin"
mkdir "$E2E_TMP/out"

e2e_start_command 80 25 "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" v.img)"
e2e_wait_for "Drive : A" || e2e_fail "no main menu"
e2e_keys 3
e2e_wait_for "BIG     .BIN" || e2e_fail "BIG.BIN not listed"
row=$(e2e_capture | grep -n "Filename Ext" | cut -d: -f1)
big=$(e2e_capture | grep -n "BIG     .BIN" | cut -d: -f1)
for ((i = row + 1; i < big; i++)); do e2e_keys Down; done
e2e_keys F3
e2e_wait_for "COPY先のディレクトリは" || e2e_fail "no destination box"
e2e_text "out"
e2e_keys Enter
e2e_wait_for "COPYは終了しました" 280 || e2e_fail "the copy did not finish"
e2e_keys Space
e2e_keys F10
e2e_wait_for "M A I N" || e2e_fail "Quit did not return to the menu"
e2e_keys q
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "exit status"

[ "$(stat -c %s "$E2E_TMP/out/BIG.BIN")" = "$size" ] || e2e_fail "the host copy has $(stat -c %s "$E2E_TMP/out/BIG.BIN") bytes, want $size"
mtype -i "$img" ::BIG.BIN | cmp - "$E2E_TMP/out/BIG.BIN" || e2e_fail "the host copy differs from what mtype reads"
fsck.fat -n "$img" >/dev/null 2>&1 || e2e_fail "fsck.fat finds the volume damaged"
echo "ok"
