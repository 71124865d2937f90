#!/usr/bin/env bash
# Start-up refusals in the real binary, in tmux: a volume whose FAT copies
# both fail to read (the start-up disk message, a key, exit status 1), and
# one image named twice, by whatever path (refused before anything is
# mounted, naming both arguments, exit status 2); two partitions of one
# image stay allowed; the FAT width of volumes at the 12/16-bit edge.
. "$(dirname "$0")/lib.sh"

img=$(e2e_test_image fatwidth-4087.img)
cp "$img" "$E2E_TMP/d.img"
sum=$(sha256sum < "$E2E_TMP/d.img")
# FAT copy 1 is sectors 1 to 16, copy 2 sectors 17 to 32.
for bad in "A:1,A:17" "A:16,A:20-22"; do
    for size in "80 25" "120 40"; do
        set -- $size
        E2E_ENV="TORV_BAD_SECTORS=$bad" e2e_start "$1" "$2" "$E2E_TMP/d.img"
        e2e_wait_for "│ディスクがセットされていないか│" || e2e_fail "no disk message ($bad, $1x$2)"
        e2e_wait_for "│、不正なディスクです。        │" || e2e_fail "no disk message ($bad, $1x$2)"
        e2e_wait_for "何かキーを押して下さい" || e2e_fail "the message does not wait ($bad, $1x$2)"
        case "$E2E_LAST_PANE" in *"Drive :"*) e2e_fail "the menu was drawn ($bad)" ;; esac
        e2e_keys Enter
        status=$(e2e_wait_exit) || e2e_fail "did not end ($bad, $1x$2)"
        [ "$status" = 1 ] || e2e_fail "exit status $status, want 1 ($bad)"
    done
done

# One image twice: refused at once with status 2, nothing opened.
cd "$E2E_TMP" || e2e_fail "no temporary directory"
ln -s d.img link.img
for pair in "d.img d.img" "d.img ./d.img" "link.img d.img" "d.img $E2E_TMP/d.img"; do
    set -- $pair
    out=$("$TORV_BIN" "$1" "$2" 2>&1 </dev/null); status=$?
    [ "$status" = 2 ] || e2e_fail "'$pair': exit status $status, want 2 ($out)"
    case $out in *"'$1'"*"'$2'"*) ;; *) e2e_fail "'$pair': the message does not name both: $out" ;; esac
done
[ "$(sha256sum < "$E2E_TMP/d.img")" = "$sum" ] || e2e_fail "the image changed"

# Two different images still mount; two partitions of one disk too.
cp d.img e.img
e2e_start 80 25 d.img e.img b:
e2e_wait_for "Drive : B" || e2e_fail "two images: no menu on B:"
e2e_keys q
status=$(e2e_wait_exit) || e2e_fail "two images: did not end"
[ "$status" = 0 ] || e2e_fail "two images: exit status $status"
if command -v sfdisk >/dev/null 2>&1; then
    # Two FAT partitions, each a copy of the volume.
    vol=$(stat -c %s d.img)
    sectors=$((vol / 512))
    truncate -s $(( (2048 + 2 * sectors + 2048) * 512 )) two.img
    printf 'label: dos\nstart=2048, size=%d, type=6\nstart=%d, size=%d, type=6\n' \
        "$sectors" $((2048 + sectors)) "$sectors" | sfdisk -q two.img >/dev/null 2>&1 ||
        e2e_fail "sfdisk failed"
    dd if=d.img of=two.img bs=512 seek=2048 conv=notrunc status=none
    dd if=d.img of=two.img bs=512 seek=$((2048 + sectors)) conv=notrunc status=none
    e2e_start 80 25 --drive A=two.img@1 --drive B=two.img@2 b:
    e2e_wait_for "Drive : B" || e2e_fail "two partitions of one image are refused"
    e2e_keys q
    status=$(e2e_wait_exit) || e2e_fail "two partitions: did not end"
    [ "$status" = 0 ] || e2e_fail "two partitions: exit status $status"
    out=$("$TORV_BIN" --drive A=two.img@1 --drive B=two.img@1 2>&1 </dev/null); status=$?
    [ "$status" = 2 ] || e2e_fail "one partition twice: exit status $status ($out)"
elif [ "${CI:-}" = true ]; then
    e2e_fail "sfdisk is missing"
fi
# The FAT width at the edge: 4085 clusters with "FAT16   " in the boot
# sector are read as 16-bit, as mtools and fsck.fat read them.
for c in "4084 12BIT" "4085 16BIT" "4086 16BIT" "4087 16BIT"; do
    set -- $c
    cp "$(e2e_test_image "fatwidth-$1.img")" "$E2E_TMP/w.img"
    e2e_start 80 25 "$E2E_TMP/w.img"
    e2e_wait_for "Drive : A" || e2e_fail "$1 clusters: no main menu"
    e2e_keys 2
    e2e_wait_for "FAT VI/ED" || e2e_fail "$1 clusters: no FAT editor"
    e2e_wait_for "ＦＡＴタイプ     $2" || e2e_fail "$1 clusters: the FAT is not shown as $2"
    e2e_keys F10
    e2e_wait_gone "FAT VI/ED" || e2e_fail "$1 clusters: F10 did not leave the FAT editor"
    e2e_keys q
    e2e_wait_exit >/dev/null || e2e_fail "$1 clusters: did not end"
    e2e_stop
done
echo "start-up checks passed"
