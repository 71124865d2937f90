#!/usr/bin/env bash
# The FAT editor's operations in the built binary on copies of the fixture
# images, each checked with the ecosystem's tools: Temp of lost-chain.img's
# lost chain against dd; Delete and Write freeing exactly that chain (the
# image compared byte for byte, then fsck.fat); a hand-built chain
# registered with maKfil as a file (mdir, mtype against dd) and as a
# directory (its root record); the surface check with TORV_BAD_SECTORS on a
# free cluster, a chain's middle, last and first cluster, then fsck.fat; and
# F6 to the sector editor and back.
. "$(dirname "$0")/lib.sh"

[ -n "${TORV_FIXTURES:-}" ] && [ -f "$TORV_FIXTURES/lost-chain.img" ] && [ -f "$TORV_FIXTURES/floppy144.img" ] ||
    e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
for tool in mdir mtype fsck.fat dd cmp python3; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done

img="$E2E_TMP/f.img"

# FAT12 entry N of FAT copy COPY (0 or 1) of a 1.44 MB image, in hex.
entry() {
    python3 - "$img" "$1" "$2" <<'PY'
import sys
b = open(sys.argv[1], "rb").read()
n, copy = int(sys.argv[2]), int(sys.argv[3])
o = 512 + copy * 9 * 512 + n * 3 // 2
v = b[o] | b[o + 1] << 8
print("%03X" % (v >> 4 if n % 2 else v & 0xFFF))
PY
}

# Waits until entry N reads HEX in both FAT copies.
wait_entry() {
    local i=0
    while [ "$i" -lt 50 ]; do
        [ "$(entry "$1" 0)" = "$2" ] && [ "$(entry "$1" 1)" = "$2" ] && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# open_fat IMAGE W H: torv on a copy of the fixture, in the FAT editor.
open_fat() {
    cp "$TORV_FIXTURES/$1" "$img"
    rm -f "$E2E_TMP/chain.tmp"
    e2e_start_command "$2" "$3" "cd '$E2E_TMP' && ${E2E_PREFIX:-} $(e2e_quote "$TORV_BIN" f.img)"
    e2e_wait_for "Drive : A" || e2e_fail "$1: no main menu"
    e2e_keys 2
    e2e_wait_for "FAT VI/ED" || e2e_fail "$1: no FAT editor"
    e2e_wait_for "mode : VIEW" || e2e_fail "$1: not in view mode"
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "$1: F1 did not enter edit mode"
}

# jump HEX: the cursor to a cluster (F4), checked in the trace panel.
jump() {
    e2e_keys F4
    e2e_wait_for "ジャンプしたいクラスタ" || e2e_fail "no jump box"
    e2e_text "$1"
    e2e_keys Enter
    e2e_wait_gone "ジャンプしたいクラスタ" || e2e_fail "the jump box stayed"
}

write_fat() {
    e2e_keys F7
    e2e_answer "ディスクに書き込んでいいですか" y
    e2e_wait_gone "ディスクに書き込んでいいですか" || e2e_fail "the write question stayed"
}

quit_fat() {
    e2e_keys F10
    e2e_wait_gone "FAT VI/ED" || e2e_fail "F10 did not leave the editor"
    e2e_keys q
    e2e_wait_exit 10 >/dev/null || e2e_fail "torv did not end"
    e2e_stop
}

# ---- Temp: lost-chain.img's chain 6-10 into a host file, byte for byte ----
temp_lost_chain() {
    local w=$1 h=$2
    open_fat lost-chain.img "$w" "$h"
    jump 8  # any cluster of the chain
    e2e_keys S-F2
    e2e_answer "テンポラリファイル名を" -l chain.tmp
    e2e_keys Enter
    e2e_wait_gone "テンポラリファイル名を" || e2e_fail "${w}x$h: the name box stayed"
    local i=0
    while [ ! -s "$E2E_TMP/chain.tmp" ] && [ "$i" -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    sleep 0.2
    # Clusters 6-10 are sectors 37-41 (first data sector 33, one sector a cluster).
    dd if="$img" bs=512 skip=37 count=5 of="$E2E_TMP/dd.bin" 2>/dev/null
    cmp "$E2E_TMP/dd.bin" "$E2E_TMP/chain.tmp" || e2e_fail "${w}x$h: chain.tmp differs from dd of clusters 6-10"
    cmp "$img" "$TORV_FIXTURES/lost-chain.img" || e2e_fail "${w}x$h: Temp to a host file changed the image"
    quit_fat
}

# ---- Delete then Write frees exactly that chain ----
delete_lost_chain() {
    open_fat lost-chain.img 80 25
    jump 9
    e2e_keys S-F4
    e2e_answer "を消去していいですか" y
    write_fat
    wait_entry 6 000 || e2e_fail "entry 6 not freed on the disk"
    python3 - "$img" "$TORV_FIXTURES/lost-chain.img" <<'PY' || e2e_fail "Delete and Write changed more than entries 6-10"
import sys
new, old = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
changed = [i for i in range(len(old)) if new[i] != old[i]]
# Entries 6..10 are bytes 9..16 of each FAT copy.
allowed = {512 + c * 9 * 512 + b for c in (0, 1) for b in range(9, 17)}
bad = [i for i in changed if i not in allowed]
if bad:
    print("bytes changed outside the FAT entries 6-10:", bad[:10])
    sys.exit(1)
def entry(buf, copy, n):
    o = 512 + copy * 9 * 512 + n * 3 // 2
    v = buf[o] | buf[o + 1] << 8
    return v >> 4 if n % 2 else v & 0xFFF
for copy in (0, 1):
    for n in range(2, 2849):
        want = 0 if 6 <= n <= 10 else entry(old, copy, n)
        if entry(new, copy, n) != want:
            print("copy", copy, "entry", n, "is", entry(new, copy, n))
            sys.exit(1)
PY
    quit_fat
    fsck.fat -n "$img" >/dev/null 2>&1 || e2e_fail "fsck.fat still finds faults after the lost chain was deleted"
}

# ---- maKfil: a chain built by hand as a file, then one as a directory ----
make_entries() {
    open_fat lost-chain.img 80 25
    # 0x0B -> 0x0C -> 0x0D, built with F3, Enter and F3 (free clusters).
    jump B
    e2e_keys F3
    e2e_wait_for "ＣＨＡＩＮ情報" || e2e_fail "F3 did not start a chain"
    e2e_keys Right Enter Right F3
    e2e_wait_for "ＴＲＡＣＥ情報" || e2e_fail "F3 did not end the chain"
    e2e_keys F5
    e2e_answer "変更された内容をディスクに" y
    e2e_answer "ディレクトリに登録したい" -l hand.bin
    e2e_keys Enter
    e2e_answer "ファイルの場合Yes" y
    e2e_answer "ディレクトリへ登録しました" Space
    e2e_wait_gone "ディレクトリへ登録しました" || e2e_fail "the report stayed"
    # A one-cluster chain at 0x10 as a directory.
    jump 10
    e2e_keys F3
    e2e_wait_for "ＣＨＡＩＮ情報" || e2e_fail "F3 did not start the second chain"
    e2e_keys F3
    e2e_wait_for "ＴＲＡＣＥ情報" || e2e_fail "F3 did not end the second chain"
    e2e_keys F5
    e2e_answer "変更された内容をディスクに" y
    e2e_answer "ディレクトリに登録したい" -l handdir
    e2e_keys Enter
    e2e_answer "ファイルの場合Yes" n
    e2e_answer "ディレクトリへ登録しました" Space
    e2e_wait_gone "ディレクトリへ登録しました" || e2e_fail "the second report stayed"
    quit_fat

    mdir -i "$img" :: 2>/dev/null | grep -q -E '^HAND +BIN +1 ?536 ' ||
        { mdir -i "$img" ::; e2e_fail "mdir does not list HAND.BIN with 1536 bytes"; }
    mtype -i "$img" ::HAND.BIN >"$E2E_TMP/hand.bin" 2>/dev/null || e2e_fail "mtype cannot read HAND.BIN"
    dd if="$img" bs=512 skip=42 count=3 of="$E2E_TMP/dd.bin" 2>/dev/null  # clusters 11-13
    cmp "$E2E_TMP/dd.bin" "$E2E_TMP/hand.bin" || e2e_fail "mtype HAND.BIN differs from the chain's data"
    python3 - "$img" <<'PY' || e2e_fail "the directory record is not as made"
import struct, sys
b = open(sys.argv[1], "rb").read()
root = b[19 * 512:33 * 512]
for i in range(0, len(root), 32):
    r = root[i:i + 32]
    if r[:11] == b"HANDDIR    ":
        attr, first, size = r[11], struct.unpack_from("<H", r, 26)[0], struct.unpack_from("<I", r, 28)[0]
        if (attr, first, size) != (0x10, 0x10, 0):
            print("HANDDIR: attribute %#x, first cluster %d, size %d" % (attr, first, size))
            sys.exit(1)
        sys.exit(0)
print("no HANDDIR record")
sys.exit(1)
PY
}

# ---- The surface check with unreadable sectors ----
# floppy144.img: cluster c is sector 31 + c. Free cluster 200 (sector 231),
# BIGFILE.BIN 25-64 (middle 40, sector 71), DOC/CHAPTER2.TXT 10-14 (last 14,
# sector 45), FRAGA.BIN 67-70 (first 67, sector 98).
# surface_check BAD LINE...: the check of the whole volume with sectors BAD
# unreadable; each LINE must stand in its report; then Write.
surface_check() {
    local bad=$1 line
    shift
    E2E_PREFIX="TORV_BAD_SECTORS=$bad" open_fat floppy144.img 80 25
    e2e_keys F9
    e2e_answer "スタートのクラスタ" -l 2
    e2e_keys Enter
    e2e_answer "終わりのクラスタ" -l B20
    e2e_keys Enter
    e2e_wait_for "チェックは終了しました" 30 || e2e_fail "the check did not finish"
    for line in "$@"; do
        printf '%s\n' "$E2E_LAST_PANE" | grep -q -F "$line" || e2e_fail "no report line '$line'"
    done
    e2e_keys Space
    e2e_wait_gone "チェックは終了しました" || e2e_fail "the end report stayed"
    write_fat
}

check_entries() {
    local n v
    while [ $# -gt 0 ]; do
        n=$1 v=$2
        shift 2
        wait_entry "$n" "$v" || e2e_fail "after the check entry $n is $(entry "$n" 0)/$(entry "$n" 1), not $v"
    done
}

surface_checks() {
    surface_check "A:231,A:71,A:45" "000E 使用中　登録＆修復" "0028 使用中　登録＆修復" "00C8 未使用　登録します"
    check_entries 200 FF7 39 029 40 FF7 41 02A 13 FFF 14 FF7
    quit_fat
    # Left by the design: a record keeps its size when a cluster leaves its
    # chain, so BIGFILE.BIN and CHAPTER2.TXT are longer than their chains.
    out=$(fsck.fat -n "$img" 2>&1)
    want=$(printf '%s\n' "/BIGFILE.BIN" \
        "  File size is 20480 bytes, cluster chain length is 19968 bytes." \
        "  Truncating file to 19968 bytes." \
        "/DOC/CHAPTER2.TXT" \
        "  File size is 2100 bytes, cluster chain length is 2048 bytes." \
        "  Truncating file to 2048 bytes.")
    [ "$(printf '%s\n' "$out" | sed -n '2,7p')" = "$want" ] || { printf '%s\n' "$out"; e2e_fail "fsck.fat reports more than the two records longer than their chains"; }
    printf '%s\n' "$out" | grep -q -i -E 'lost|reclaim|cross|shar|free cluster' &&
        { printf '%s\n' "$out"; e2e_fail "fsck.fat reports lost or cross-linked clusters"; }

    surface_check "A:98" "0043 使用中　登録＆修復" "     ファイルの先頭！"
    check_entries 67 FF7 68 045 69 046 70 FFF
    quit_fat
    # Left by the design: FRAGA.BIN's record keeps its first cluster 67, now
    # marked bad, and 68-70 keep their links; fsck.fat 4.2 stops on that
    # record with an internal error before it looks further.
    out=$(fsck.fat -n "$img" 2>&1)
    printf '%s\n' "$out" | grep -q -F "next_cluster on bad cluster" ||
        { printf '%s\n' "$out"; e2e_fail "fsck.fat does not stop on FRAGA.BIN's bad first cluster"; }
    printf '%s\n' "$out" | grep -q -i -E 'cross|shar' && e2e_fail "fsck.fat reports cross-links"
    return 0
}

# ---- F6: the sector editor on the cluster's first sector, and back ----
sector_hand_off() {
    local w=$1 h=$2
    open_fat floppy144.img "$w" "$h"
    jump 19  # BIGFILE.BIN's first cluster, 0x19 = 25: sector 56
    e2e_keys F6
    e2e_wait_for "SEC VI/ED" || e2e_fail "${w}x$h: F6 did not open the sector editor"
    e2e_wait_for "$(printf 'sector  : %8s' 56)" || e2e_fail "${w}x$h: the sector editor is not on sector 56"
    e2e_keys F2 F2 F2
    e2e_wait_for "$(printf 'sector  : %8s' 59)" || e2e_fail "${w}x$h: F2 did not reach sector 59"
    e2e_keys F10
    e2e_wait_for "FAT VI/ED" || e2e_fail "${w}x$h: F10 did not return to the FAT editor"
    # Sector 59 is cluster 28 (0x1c): the trace panel names the cursor cluster.
    e2e_keys F2
    e2e_wait_for "ＴＲＡＣＥ情報" || e2e_fail "${w}x$h: no trace panel"
    printf '%s\n' "$E2E_LAST_PANE" | grep -q -E "現在のｸﾗｽﾀ.* 1c │" ||
        e2e_fail "${w}x$h: the cursor is not on cluster 0x1c after the sector editor"
    cmp "$img" "$TORV_FIXTURES/floppy144.img" || e2e_fail "${w}x$h: the image changed"
    quit_fat
}

temp_lost_chain 80 25
temp_lost_chain 120 50
delete_lost_chain
make_entries
surface_checks
sector_hand_off 80 25
sector_hand_off 132 50
echo "ok: FAT editor operations end to end"
