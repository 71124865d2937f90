#!/usr/bin/env bash
# The Debian package as a user gets it: builds it (make package), checks
# what it installs and that dpkg-shlibdeps gave it its dependencies, unpacks
# it into a fresh folder with dpkg-deb -x, runs torv --version and --help
# from there and opens the built-in sample in tmux. Also checks what
# make install puts under a PREFIX. Run from the source tree; CI runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d "${TMPDIR:-/tmp}/torv-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

make --no-print-directory package PACKAGE_BUILD="$work/build" JOBS="${JOBS:-4}" >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log"; fail "make package failed"; }
deb=$(ls "$work"/build/torv_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb was made"

# What it installs, and its control fields.
want="./usr/bin/torv
./usr/share/doc/torv/README.md
./usr/share/man/man1/torv.1
./usr/share/torv/menu.conf.example
./usr/share/torv/torv.hlp"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$got" = "$want" ] || fail "the package installs
$got
expected
$want"
[ "$(dpkg-deb -f "$deb" Package)" = torv ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no dependencies from dpkg-shlibdeps: $(dpkg-deb -f "$deb" Depends)"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
echo "package: $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

# Unpacked into a fresh folder, as it would land in /.
root="$work/root"
mkdir "$root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin/torv"
version=$("$bin" --version) || fail "--version failed"
case "$version" in "torv "*" (commit "*")") ;; *) fail "--version says '$version'" ;; esac
commit=$(git rev-parse --short=12 HEAD 2>/dev/null || echo unknown)
[ "$version" = "torv $(dpkg-deb -f "$deb" Version) (commit $commit)" ] || fail "--version says '$version', HEAD is $commit"
"$bin" --help | grep -q "menu.conf" || fail "--help does not say where the menu file lives"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH $section" "$root/usr/share/man/man1/torv.1" || fail "the manual page has no $section section"
done

# The sample disk in tmux, the help file found in the data directory given.
export TORV_BIN="$bin" TORV_SOURCE_DIR="$PWD"
# The end-to-end helpers check every step themselves.
set +e
. tests/e2e/lib.sh
trap 'e2e_cleanup; rm -rf "$work"' EXIT
E2E_ENV="TORV=$root/usr/share/torv" e2e_start 80 25
e2e_wait_for "Logds" || e2e_fail "the unpacked torv shows no menu"
e2e_wait_for "Drive : A" || e2e_fail "no drive summary"
e2e_keys F12
e2e_wait_for "HELP" || e2e_fail "no help window"
e2e_keys Escape
e2e_wait_gone "HELP" || e2e_fail "the help window stayed"
e2e_keys q
status=$(e2e_wait_exit 10) || e2e_fail "the unpacked torv did not end"
[ "$status" = 0 ] || e2e_fail "exit status $status"

e2e_stop

# make install under a PREFIX.
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null || fail "make install failed"
for f in bin/torv share/torv/torv.hlp share/torv/menu.conf.example share/man/man1/torv.1 share/doc/torv/README.md; do
    [ -f "$work/prefix/$f" ] || fail "make install did not install $f"
done
echo "package check: $(basename "$deb") installs $(echo "$want" | wc -l) files, runs unpacked"
