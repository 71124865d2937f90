#!/usr/bin/env bash
# The host's drives in the real binary, in tmux: an image's drive summary
# against mdir, an image with a garbage boot sector, the sample disk when no
# image is named, --read-only, and the lock on an image being edited.
. "$(dirname "$0")/lib.sh"
command -v mdir >/dev/null || e2e_skip "mtools not installed"
fx=${TORV_FIXTURES:-}
[ -f "$fx/floppy144.img" ] || e2e_fail "fixture images not built (tests/images/mk-fixtures.sh)"
tmp=$E2E_TMP
E2E_ENV="LC_ALL=C.UTF-8"

# start COLS ROWS ARGS...: runs torv in $tmp in a fresh tmux server.
start() {
  local cols=$1 rows=$2; shift 2
  e2e_start_command "$cols" "$rows" "cd $(e2e_quote "$tmp") && $(e2e_quote "$TORV_BIN" "$@")"
}
# expect TEXT WHAT: the pane shows TEXT within 10 s.
expect() { e2e_wait_for "$1" || e2e_fail "$2: '$1' not shown"; }
# ends WANT WHAT: the program ends with exit status WANT.
ends() {
  local status
  status=$(e2e_wait_exit) || e2e_fail "$2: torv did not end"
  [ "$status" = "$1" ] || e2e_fail "$2: exit status $status, want $1"
}
keys() { e2e_keys "$@"; }

# Free space as the drive panel shows it: the bytes mdir reports free, div 1000.
freeK() { mdir -i "$1" :: 2>/dev/null | sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' | tr -d ' ' | awk '{print int($1/1000)}'; }

cp "$fx/floppy144.img" "$tmp/floppy.img"
free=$(freeK "$tmp/floppy.img")
[ -n "$free" ] || e2e_fail "mdir gave no free space for floppy144.img"
sum=$(sha256sum < "$tmp/floppy.img")

for size in "80 25" "120 40"; do
  set -- $size
  start "$1" "$2" floppy.img
  expect "Drive : A" "floppy144 at $1x$2"
  expect "Total : 1457K" "floppy144 at $1x$2"
  expect "Free : ${free}K" "floppy144 at $1x$2"
  # While torv edits the image, it holds the lock mtools and flock(1) take.
  if command -v flock >/dev/null; then
    flock -n "$tmp/floppy.img" true && e2e_fail "image not locked while torv runs"
  fi
  keys q
  ends 0 "quit at $1x$2"
done
if command -v flock >/dev/null; then
  flock -n "$tmp/floppy.img" true || e2e_fail "image still locked after torv ended"
fi

# An image another program has locked is refused, naming it.
if command -v flock >/dev/null; then
  out=$(cd "$tmp" && flock floppy.img "$TORV_BIN" floppy.img 2>&1 </dev/null); status=$?
  [ $status -eq 1 ] || e2e_fail "locked image: exit $status, want 1"
  case $out in *floppy.img*locked*) ;; *) e2e_fail "locked image message: $out" ;; esac
fi

# A garbage boot sector: the start-up disk message, a key, exit status 1.
head -c 1474560 /dev/zero | tr '\0' '\366' > "$tmp/garbage.img"
start 80 25 garbage.img
expect "ディスクがセットされていないか" "garbage boot sector"
keys Enter
ends 1 "garbage boot sector"

# No image: the built-in sample disk. --sample writes the same disk to a file.
start 80 25 --sample sample.img
expect "Drive : A" "--sample"
keys q
ends 0 "--sample"
[ -f "$tmp/sample.img" ] || e2e_fail "--sample wrote no file"
fsck.fat -n "$tmp/sample.img" >/dev/null 2>&1 || e2e_fail "sample disk not fsck-clean"
sampleFree=$(freeK "$tmp/sample.img")
start 80 25
expect "Drive : A" "no image"
expect "Total : 1457K" "no image"
expect "Free : ${sampleFree}K" "no image"
keys q
ends 0 "no image"

# --read-only: the image is not changed, and not locked.
start 80 25 --read-only floppy.img
expect "Drive : A" "--read-only"
if command -v flock >/dev/null; then
  flock -n "$tmp/floppy.img" true || e2e_fail "--read-only image locked"
fi
keys q
ends 0 "--read-only"
[ "$(sha256sum < "$tmp/floppy.img")" = "$sum" ] || e2e_fail "image changed"

# The drive argument picks the drive: B: is the second image.
cp "$fx/floppy720.img" "$tmp/f720.img"
start 80 25 floppy.img f720.img b:
expect "Drive : B" "drive argument b:"
expect "Total : 730K" "drive argument b:"
keys q
ends 0 "drive argument b:"

echo "all drive checks passed"
