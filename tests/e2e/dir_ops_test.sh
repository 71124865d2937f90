#!/usr/bin/env bash
# The directory editor's record commands in the built binary, on copies of
# floppy144.img, each checked on the image file with mtools, dd and
# fsck.fat: delete of a long-named file (and "no" leaving the image as it
# was), undelete of the fixture's deleted files (and one whose first cluster
# is taken), rename, attribute and date edits, wipe (and its two "no"s),
# copy to a host folder and into another directory, the copy onto itself
# refused, and clean.
. "$(dirname "$0")/lib.sh"

[ -n "${TORV_FIXTURES:-}" ] && [ -f "$TORV_FIXTURES/floppy144.img" ] || e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
for tool in mdir mtype mattrib mcopy fsck.fat dd cmp od python3; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
done
export MTOOLS_SKIP_CHECK=1

img="$E2E_TMP/f.img"
fixture="$TORV_FIXTURES/floppy144.img"
W=80
H=25

# The fixture's "records" content: 32-byte records naming their seed,
# number and offset, cut to size.
records() {
    python3 -c "import sys
seed, size = int(sys.argv[1], 16), int(sys.argv[2])
data = b''.join(b'S=%08X R=%06d O=%08X\r\n' % (seed, i, 32 * i) for i in range(size // 32 + 1))
sys.stdout.buffer.write(data[:size])" "$1" "$2"
}

# The byte at OFFSET of the image as two lower-case hex digits.
byte_at() { dd if="$img" bs=1 skip="$1" count=1 2>/dev/null | od -An -tx1 | tr -d ' \n'; }

# The 12-bit FAT entry of CLUSTER in FAT copy COPY (0 or 1).
fat12() {
    python3 -c "import sys
d = open(sys.argv[1], 'rb').read()
c, k = int(sys.argv[2]), int(sys.argv[3])
base = 512 + k * 9 * 512 + c * 3 // 2
v = d[base] | d[base + 1] << 8
print((v >> 4) if c & 1 else (v & 0xFFF))" "$img" "$1" "$2"
}

# The attribute letters mattrib shows for PATH in the image, without blanks.
attrs_of() { mattrib -i "$img" "$1" 2>/dev/null | sed 's/::.*//; s/ //g'; }

# True when DOC/SUB (cluster 15, sector 46) holds no deleted record in
# front of its end.
no_deleted_in_sub() {
    python3 -c "import sys
d = open(sys.argv[1], 'rb').read()
sub = d[(33 + 13) * 512:(33 + 14) * 512]
for i in range(16):
    b = sub[32 * i]
    if b == 0: break
    if b == 0xE5: sys.exit('a deleted record at slot %d' % i)" "$img"
}

fsck_clean() { fsck.fat -n "$img" >/dev/null 2>&1 || e2e_fail "${W}x$H $1: fsck.fat finds the image damaged"; }

# Opens the directory editor on a fresh copy of the fixture (or of FILE).
open_editor() {
    cp "${1:-$fixture}" "$img"
    mkdir -p "$E2E_TMP/out"
    e2e_start_command "$W" "$H" "cd '$E2E_TMP' && $(e2e_quote "$TORV_BIN" f.img)"
    e2e_wait_for "Drive : A" || e2e_fail "no main menu"
    e2e_keys 3
    e2e_wait_for "Filename Ext" || e2e_fail "no directory editor"
    e2e_wait_for "README" || e2e_fail "the root is not listed"
}

# Leaves the editor and the program; ANSWER is typed when the write-back
# question comes (empty: no question expected).
close_editor() {
    e2e_keys F10
    if [ -n "${1:-}" ]; then
        e2e_wait_for "変更された内容を" || e2e_fail "no write-back question on leaving"
        e2e_keys "$1"
    fi
    e2e_wait_gone "Filename Ext" || e2e_fail "F10 did not leave the editor"
    e2e_keys q
    e2e_wait_exit 10 >/dev/null || e2e_fail "torv did not end"
    e2e_stop
}

# Moves the cursor down N records.
down() {
    local i=0
    while [ "$i" -lt "$1" ]; do
        e2e_keys Down
        i=$((i + 1))
    done
    sleep 0.2
}

answer() {
    e2e_wait_for "$1" || e2e_fail "no question '$1'"
    e2e_keys "$2"
    e2e_wait_gone "$1" || e2e_fail "the question '$1' stayed"
}

write_now() {
    e2e_keys F7
    answer "ディスクに書き込んでいいですか" y
    sleep 0.3
}

enter_dir() {
    e2e_keys Enter
    e2e_wait_for "$1" || e2e_fail "did not enter $1"
    sleep 0.2
}

run_at() {
    W=$1
    H=$2
    # ---- Delete of a long-named file ------------------------------------------
    # Root slots 3 and 4 hold the long name of LONGFI~1.TXT (slot 5, cluster 4).
    open_editor
    down 5
    e2e_keys F2
    answer "を削除して" y
    write_now
    close_editor
    mdir -i "$img" :: 2>/dev/null | grep -q -i "LONGFI" && e2e_fail "delete: mdir still lists LONGFI~1.TXT"
    mdir -i "$img" :: 2>/dev/null | grep -q "Long File Name" && e2e_fail "delete: mdir still lists the long name"
    for slot in 3 4 5; do
        [ "$(byte_at $((19 * 512 + 32 * slot)))" = e5 ] || e2e_fail "delete: root slot $slot is not marked"
    done
    [ "$(fat12 4 0)" = 0 ] && [ "$(fat12 4 1)" = 0 ] || e2e_fail "delete: cluster 4 is not free in both FAT copies"
    fsck_clean delete

    # The same delete answered "no" on leaving: the image is the fixture.
    open_editor
    down 5
    e2e_keys F2
    answer "を削除して" y
    close_editor n
    cmp -s "$img" "$fixture" || e2e_fail "delete, no: the image changed"

    # ---- Undelete -------------------------------------------------------------
    # DELETED.TXT, root slot 17, and OLDDRA~1.TXT (Old Draft Notes.txt) in
    # DOC/SUB slot 6, whose long name comes back with it.
    open_editor
    down 17
    e2e_text "U"
    answer "を復活して" y
    e2e_wait_for "最初の１文字" || e2e_fail "undelete: no first-character box"
    e2e_text "d"
    e2e_keys Enter
    sleep 0.3
    e2e_keys Up Up Up Up Up Up Up Up Up Up Up
    e2e_keys Enter
    answer "変更された内容を" y
    e2e_wait_for "\\DOC\\" || e2e_fail "undelete: did not enter DOC"
    down 4
    enter_dir "\\DOC\\SUB\\"
    down 5
    e2e_text "U"
    answer "を復活して" y
    e2e_wait_for "最初の１文字" || e2e_fail "undelete: no first-character box in SUB"
    e2e_text "O"
    e2e_keys Enter
    sleep 0.3
    write_now
    close_editor
    mtype -i "$img" ::/DELETED.TXT >"$E2E_TMP/got" 2>/dev/null || e2e_fail "undelete: mtype finds no DELETED.TXT"
    records 144000E1 1500 | cmp -s - "$E2E_TMP/got" || e2e_fail "undelete: DELETED.TXT differs from its contents"
    mtype -i "$img" "::/DOC/SUB/Old Draft Notes.txt" >"$E2E_TMP/got" 2>/dev/null ||
        e2e_fail "undelete: mtype finds no Old Draft Notes.txt"
    records 14400104 1100 | cmp -s - "$E2E_TMP/got" || e2e_fail "undelete: Old Draft Notes.txt differs from its contents"
    fsck_clean undelete

    # An undelete whose first cluster has been taken: mcopy gives a new file the
    # lowest free clusters, 19-21 and then 96, DELETED.TXT's first (the file goes
    # into DOC, which has no deleted record whose place it could take).
    cp "$fixture" "$E2E_TMP/taken.img"
    head -c 2048 /dev/zero | tr '\0' 'x' >"$E2E_TMP/x.bin"
    mcopy -i "$E2E_TMP/taken.img" "$E2E_TMP/x.bin" ::/DOC/X.BIN || e2e_fail "mcopy of the blocker failed"
    open_editor "$E2E_TMP/taken.img"
    down 17
    e2e_text "U"
    answer "を復活して" y
    e2e_wait_for "最初の１文字" || e2e_fail "undelete taken: no first-character box"
    e2e_text "D"
    e2e_keys Enter
    e2e_wait_for "復活は失敗しました" || e2e_fail "undelete taken: no failure report"
    e2e_keys Space
    close_editor
    cmp -s "$img" "$E2E_TMP/taken.img" || e2e_fail "undelete taken: the image changed"

    # ---- Rename, attribute and date -------------------------------------------
    open_editor
    down 2
    e2e_keys F1
    e2e_wait_for "ファイル名を変更します" || e2e_fail "rename: no edit box"
    for i in 1 2 3 4 5 6 7 8 9 10 11 12; do e2e_keys DC; done
    e2e_text "greet.doc"
    e2e_keys Enter
    e2e_wait_gone "ファイル名を変更します" || e2e_fail "rename: the box stayed"
    e2e_keys Up
    e2e_keys F4
    e2e_wait_for "の属性を変更します" || e2e_fail "attr: no dialog"
    e2e_keys Right Space Enter
    e2e_wait_gone "の属性を変更します" || e2e_fail "attr: the dialog stayed"
    e2e_keys F5
    e2e_wait_for "の更新日時の変更" || e2e_fail "time: no dialog"
    e2e_text "99"
    e2e_keys Right
    e2e_text "7"
    e2e_keys Enter
    e2e_wait_gone "の更新日時の変更" || e2e_fail "time: the dialog stayed"
    write_now
    close_editor
    mdir -i "$img" :: 2>/dev/null | grep -q "^GREET *DOC" || e2e_fail "rename: mdir does not list GREET.DOC"
    mdir -i "$img" :: 2>/dev/null | grep -q "^HELLO " && e2e_fail "rename: mdir still lists HELLO"
    [ "$(attrs_of ::/README.TXT)" = AH ] || e2e_fail "attr: README.TXT is $(attrs_of ::/README.TXT), not A and H"
    mdir -a -i "$img" :: 2>/dev/null | grep "^README *TXT" | grep -q "1999-07-03" || e2e_fail "time: README.TXT is not dated 1999-07-03"
    fsck_clean "rename and edits"

    # ---- Wipe -----------------------------------------------------------------
    # FRAGA.BIN, root slot 14, clusters 67-70 (sectors 98-101).
    for no in 1 2; do
        open_editor
        down 14
        e2e_text "W"
        if [ "$no" = 1 ]; then
            answer "ファイルを痕跡なく消します" n
        else
            answer "ファイルを痕跡なく消します" y
            answer "ただちにファイルは復活不能" n
        fi
        close_editor
        cmp -s "$img" "$fixture" || e2e_fail "wipe, no ($no): the image changed"
    done
    open_editor
    down 14
    e2e_text "W"
    answer "ファイルを痕跡なく消します" y
    answer "ただちにファイルは復活不能" y
    sleep 0.3
    close_editor
    if dd if="$img" bs=512 skip=98 count=4 2>/dev/null | od -An -v -tx1 | grep -q '[1-9a-f]'; then
        e2e_fail "wipe: clusters 67-70 are not all zeros"
    fi
    mdir -i "$img" :: 2>/dev/null | grep -q "^FRAGA " && e2e_fail "wipe: mdir still lists FRAGA.BIN"
    fsck_clean wipe

    # ---- Copy -----------------------------------------------------------------
    # README.TXT (slot 1, 2000-01-03 18:00:22) to the host folder "out";
    # HIDDEN.SYS (slot 13, hidden and system) into DOC; README.TXT onto itself.
    open_editor
    down 1
    e2e_keys F3
    e2e_wait_for "COPY先のディレクトリは" || e2e_fail "copy: no destination box"
    e2e_text "out"
    e2e_keys Enter
    answer "COPYは終了しました" Space
    down 12
    e2e_keys F3
    e2e_wait_for "COPY先のディレクトリは" || e2e_fail "copy: no destination box for HIDDEN.SYS"
    e2e_text 'A:\DOC'
    e2e_keys Enter
    answer "COPYは終了しました" Space
    e2e_keys Up Up Up Up Up Up Up Up Up Up Up Up
    for dest in 'A:\' 'a:.' 'A:\DOC\..'; do
        e2e_keys F3
        e2e_wait_for "COPY先のディレクトリは" || e2e_fail "copy onto itself: no destination box"
        e2e_text "$dest"
        e2e_keys Enter
        answer "COPYは失敗しました" Space
    done
    close_editor
    cmp -s "$E2E_TMP/out/README.TXT" <(mtype -i "$fixture" ::/README.TXT) || e2e_fail "copy: the host copy differs"
    [ "$(TZ=UTC date -r "$E2E_TMP/out/README.TXT" '+%Y-%m-%d %H:%M:%S')" = "2000-01-03 18:00:22" ] ||
        e2e_fail "copy: the host copy is not stamped 2000-01-03 18:00:22"
    mtype -i "$img" ::/DOC/HIDDEN.SYS 2>/dev/null | cmp -s - <(mtype -i "$fixture" ::/HIDDEN.SYS) ||
        e2e_fail "copy: DOC/HIDDEN.SYS differs"
    [ "$(attrs_of ::/DOC/HIDDEN.SYS)" = ASH ] || e2e_fail "copy: DOC/HIDDEN.SYS is $(attrs_of ::/DOC/HIDDEN.SYS), not A, S and H"
    [ "$(mdir -a -i "$img" ::/DOC 2>/dev/null | grep '^HIDDEN *SYS' | awk '{print $4}')" = \
      "$(mdir -a -i "$fixture" :: 2>/dev/null | grep '^HIDDEN *SYS' | awk '{print $4}')" ] ||
        e2e_fail "copy: DOC/HIDDEN.SYS has another date"
    mtype -i "$img" ::/README.TXT 2>/dev/null | cmp -s - <(mtype -i "$fixture" ::/README.TXT) ||
        e2e_fail "copy onto itself: README.TXT changed"
    fsck_clean copy

    # ---- Clean ----------------------------------------------------------------
    # DOC/SUB holds the deleted OLDDRA~1.TXT with its two long-name records.
    open_editor
    down 6
    enter_dir "\\DOC\\"
    down 4
    enter_dir "\\DOC\\SUB\\"
    e2e_keys F8
    answer "ディレクトリの掃除をしますか" y
    write_now
    close_editor
    no_deleted_in_sub || e2e_fail "clean: a deleted record is left in DOC/SUB"
    fsck_clean clean
}

run_at 80 25
run_at 100 40
echo "ok: directory editor record commands end to end"
