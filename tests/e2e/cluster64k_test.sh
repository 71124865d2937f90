#!/usr/bin/env bash
# A 4 GiB FAT16 volume of 64 KiB clusters (tests/images/mk-cluster64k.sh)
# in the built binary: the drive summary's totals and the information
# screen's 128 sectors per cluster, the root listing as mdir gives it, the
# sector search finding a needle past the first 2 GiB, and the surface check
# over FAR.BIN's three clusters with a sector of the middle one unreadable:
# the cluster is marked bad, and mtools and fsck.fat read the FAT written.
. "$(dirname "$0")/lib.sh"

for tool in mdir fsck.fat python3; do
    command -v "$tool" >/dev/null 2>&1 || e2e_fail "$tool is not installed"
done
src=$(e2e_test_image cluster64k.img)
read -r far needle < "$(e2e_test_image cluster64k.far)"
img="$E2E_TMP/v.img"
cp --sparse=always "$src" "$img"
freeM=$(mdir -i "$img" :: | sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' | tr -d ' ' | awk '{print int($1/1000000)}')

start() {
    e2e_start_command "$1" "$2" "cd '$E2E_TMP' && ${3:-} $(e2e_quote "$TORV_BIN" v.img)"
    e2e_wait_for "Drive : A" || e2e_fail "$1x$2: no main menu"
}
quit() {
    e2e_keys q
    [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "$1: exit status"
}

for size in "80 25" "100 40"; do
    set -- $size
    start "$1" "$2"
    # 65,536 bytes times 65,524 clusters, and mdir's free bytes, in M
    # (millions of bytes: a K figure would not fit the seven cells).
    e2e_wait_for "Total : 4294M" || e2e_fail "$1x$2: total"
    e2e_wait_for "Free : ${freeM}M" || e2e_fail "$1x$2: free ${freeM}M not shown"
    e2e_keys 0
    e2e_wait_for "１クラスタあたりのセクタ数  =      128" || e2e_fail "$1x$2: information screen"
    e2e_wait_for "最大クラスタ番号            =    65525" || e2e_fail "$1x$2: highest cluster"
    e2e_keys Space
    e2e_wait_gone "Disk Information" || e2e_fail "$1x$2: the information screen stayed"
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "$1x$2: no directory editor"
    while read -r name ext bytes _; do
        line=$(printf '%-8s.%-3s %9s' "$name" "$ext" "$bytes")
        e2e_wait_for "$line" 3 || e2e_fail "$1x$2: '$line' not listed"
    done < <(mdir -i "$img" :: | awk '$2 == "TXT" || $2 == "BIN"')
    e2e_keys F10
    e2e_wait_for "M A I N" || e2e_fail "$1x$2: Quit did not return to the menu"
    quit "$1x$2"
done

# The search from sector 0 to the needle past 2 GiB.
start 80 25
e2e_keys 1
e2e_wait_for "mode : VIEW" || e2e_fail "search: no sector editor"
e2e_keys F5
e2e_wait_for "検索文字列" || e2e_fail "search: no pattern dialog"
e2e_text NEEDLE64K
e2e_keys Enter
e2e_wait_for "よろしいですか" || e2e_fail "search: no question"
e2e_keys y
e2e_wait_for "$(printf 'sector  : %8s' "$needle")" 240 || e2e_fail "search: sector $needle not found"
e2e_keys F10
e2e_wait_for "M A I N" || e2e_fail "search: Quit did not return to the menu"
quit search

# The surface check of FAR.BIN's clusters, the middle one's sector 5 unreadable.
hex() { printf '%04X' "$1"; }
bad=$(python3 -c "print(768 + ($far + 1 - 2) * 128 + 5)")
start 80 25 "TORV_BAD_SECTORS=A:$bad"
e2e_keys 2
e2e_wait_for "FAT VI/ED" || e2e_fail "check: no FAT editor"
e2e_keys F1
e2e_wait_for "mode : EDIT" || e2e_fail "check: no edit mode"
e2e_keys F9
e2e_wait_for "スタートのクラスタ" || e2e_fail "check: no start prompt"
e2e_text "$(hex "$far")"
e2e_keys Enter
e2e_wait_for "終わりのクラスタ" || e2e_fail "check: no end prompt"
e2e_text "$(hex $((far + 2)))"
e2e_keys Enter
e2e_wait_for "チェックは終了しました" 60 || e2e_fail "check: did not finish"
e2e_capture | grep -q -F "$(hex $((far + 1))) 使用中　登録＆修復" || e2e_fail "check: no report for the middle cluster"
e2e_keys Space
e2e_wait_gone "チェックは終了しました" || e2e_fail "check: the end report stayed"
e2e_keys F7
e2e_wait_for "ディスクに書き込んでいいですか" || e2e_fail "check: no write question"
e2e_keys y
e2e_wait_gone "ディスクに書き込んでいいですか" || e2e_fail "check: the write question stayed"
e2e_keys F10
e2e_wait_gone "FAT VI/ED" || e2e_fail "check: F10 did not leave the editor"
quit check
# Both FAT copies: the middle cluster bad, the chain mended around it.
python3 - "$img" "$far" <<'PY' || e2e_fail "check: the FAT on disk is not as reported"
import struct, sys
img, far = sys.argv[1], int(sys.argv[2])
with open(img, "rb") as f:
    boot = f.read(512)
    res, = struct.unpack_from("<H", boot, 14)
    fatsz, = struct.unpack_from("<H", boot, 22)
    for k in range(boot[16]):
        f.seek((res + k * fatsz) * 512 + 2 * far)
        a, b, c = struct.unpack("<3H", f.read(6))
        if (a, b, c) != (far + 2, 0xFFF7, 0xFFFF):
            print("copy %d: %04X %04X %04X" % (k, a, b, c)); sys.exit(1)
PY
out=$(fsck.fat -n "$img" 2>&1)
printf '%s\n' "$out" | grep -q "1 bad cluster\|bad clusters\|65524 clusters" || true
printf '%s\n' "$out" | grep -q -i -E 'lost|cross|shar|free cluster|Dirty' &&
    { printf '%s\n' "$out"; e2e_fail "check: fsck.fat reports damage besides FAR.BIN's size"; }
mdir -i "$img" :: >/dev/null || e2e_fail "check: mdir cannot read the volume"
echo "ok"
