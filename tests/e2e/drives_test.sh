#!/usr/bin/env bash
# The host's drives in the real binary, in tmux: an image's drive summary
# against mdir, an image with a garbage boot sector, the sample disk when no
# image is named, --read-only, and the lock on an image being edited.
set -u
bin=${TORV_BIN:?TORV_BIN not set}
fx=${TORV_FIXTURES:-}

skip() {
  if [ "${CI:-}" = true ]; then echo "FAIL (CI=true): $*"; exit 1; fi
  echo "SKIP: $*"; exit 77
}
command -v tmux >/dev/null || skip "tmux not installed"
command -v mdir >/dev/null || skip "mtools not installed"
[ -f "$fx/floppy144.img" ] || skip "fixture images not built (no ../shared)"

run=0
sock="torv-drives-$$-$run"
tmp=$(mktemp -d)
cleanup() { for ((i = 0; i <= run; i++)); do tmux -L "torv-drives-$$-$i" kill-server 2>/dev/null; done; rm -rf "$tmp"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# start COLS ROWS ARGS...: runs torv in a fresh tmux session; the exit
# status is printed as EXIT=n when it ends.
start() {
  local cols=$1 rows=$2; shift 2
  tmux -L "$sock" kill-server 2>/dev/null
  run=$((run + 1))
  sock="torv-drives-$$-$run"   # a fresh server each time: no race with the old one ending
  local cmd="cd '$tmp' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color '$bin'"
  for a in "$@"; do cmd+=" '$a'"; done
  tmux -L "$sock" -f /dev/null new-session -d -x "$cols" -y "$rows" -s t "$cmd; echo EXIT=\$?; sleep 60"
}
screen() { tmux -L "$sock" capture-pane -p -t t 2>/dev/null; }
# waitfor TEXT: up to 10 s.
waitfor() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
expect() { waitfor "$1" || { fail "$2: '$1' not shown"; screen | sed 's/^/  | /'; }; }
keys() { tmux -L "$sock" send-keys -t t "$@"; }

# Free space as the drive panel shows it: the bytes mdir reports free, div 1000.
freeK() { mdir -i "$1" :: 2>/dev/null | sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' | tr -d ' ' | awk '{print int($1/1000)}'; }

cp "$fx/floppy144.img" "$tmp/floppy.img"
free=$(freeK "$tmp/floppy.img")
[ -n "$free" ] || fail "mdir gave no free space for floppy144.img"
sum=$(sha256sum < "$tmp/floppy.img")

for size in "80 25" "120 40"; do
  set -- $size
  start "$1" "$2" floppy.img
  expect "Drive : A" "floppy144 at $1x$2"
  expect "Total : 1457K" "floppy144 at $1x$2"
  expect "Free : ${free}K" "floppy144 at $1x$2"
  # While torv edits the image, it holds the lock mtools and flock(1) take.
  if command -v flock >/dev/null; then
    flock -n "$tmp/floppy.img" true && fail "image not locked while torv runs"
  fi
  keys q
  expect "EXIT=0" "quit at $1x$2"
done
if command -v flock >/dev/null; then
  flock -n "$tmp/floppy.img" true || fail "image still locked after torv ended"
fi

# An image another program has locked is refused, naming it.
if command -v flock >/dev/null; then
  out=$(cd "$tmp" && flock floppy.img "$bin" floppy.img 2>&1 </dev/null); status=$?
  [ $status -eq 1 ] || fail "locked image: exit $status, want 1"
  case $out in *floppy.img*locked*) ;; *) fail "locked image message: $out" ;; esac
fi

# A garbage boot sector: the start-up disk message, a key, exit status 1.
head -c 1474560 /dev/zero | tr '\0' '\366' > "$tmp/garbage.img"
start 80 25 garbage.img
expect "ディスクがセットされていないか" "garbage boot sector"
keys Enter
expect "EXIT=1" "garbage boot sector"

# No image: the built-in sample disk. --sample writes the same disk to a file.
start 80 25 --sample sample.img
expect "Drive : A" "--sample"
keys q
expect "EXIT=0" "--sample"
[ -f "$tmp/sample.img" ] || fail "--sample wrote no file"
fsck.fat -n "$tmp/sample.img" >/dev/null 2>&1 || fail "sample disk not fsck-clean"
sampleFree=$(freeK "$tmp/sample.img")
start 80 25
expect "Drive : A" "no image"
expect "Total : 1457K" "no image"
expect "Free : ${sampleFree}K" "no image"
keys q
expect "EXIT=0" "no image"

# --read-only: the image is not changed, and not locked.
start 80 25 --read-only floppy.img
expect "Drive : A" "--read-only"
if command -v flock >/dev/null; then
  flock -n "$tmp/floppy.img" true || fail "--read-only image locked"
fi
keys q
expect "EXIT=0" "--read-only"
[ "$(sha256sum < "$tmp/floppy.img")" = "$sum" ] || fail "image changed"

# The drive argument picks the drive: B: is the second image.
cp "$fx/floppy720.img" "$tmp/f720.img"
start 80 25 floppy.img f720.img b:
expect "Drive : B" "drive argument b:"
expect "Total : 730K" "drive argument b:"
keys q
expect "EXIT=0" "drive argument b:"

[ $failures -eq 0 ] && echo "all drive checks passed"
exit $((failures > 0))
