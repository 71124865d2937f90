#!/usr/bin/env bash
# Builds the shared fixture set (../shared/fixtures beside the checkout) for
# the second pass of the tests that read fixture volumes (shared.* and
# e2e.shared.*). CMake registers this step only when that set is there, or
# under CI=true, where its absence is a failure.
set -eu
src=$1 out=$2
script="$src/../shared/fixtures/make-images.sh"
if [ ! -f "$script" ]; then
  echo "shared fixture script $script is missing" >&2
  exit 1
fi
if [ -f "$out/MANIFEST.json" ] && [ "$out/MANIFEST.json" -nt "$script" ]; then
  echo "shared fixture images up to date in $out"
  exit 0
fi
mkdir -p "$out"
bash "$script" "$out" > "$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
echo "shared fixture images built in $out"
