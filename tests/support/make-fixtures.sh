#!/usr/bin/env bash
# Builds the shared FAT fixture images for the tests, when the shared
# fixtures are there (they are in CI, not in a user's own clone).
set -eu
src=$1 out=$2
script="$src/../shared/fixtures/make-images.sh"
if [ ! -x "$script" ] && [ ! -f "$script" ]; then
  if [ "${CI:-}" = true ]; then
    echo "fixture script $script is missing, and CI=true: failing" >&2
    exit 1
  fi
  echo "no shared fixtures at $script: tests that need the images skip"
  exit 0
fi
if [ -f "$out/MANIFEST.json" ] && [ "$out/MANIFEST.json" -nt "$script" ]; then
  echo "fixture images up to date in $out"
  exit 0
fi
mkdir -p "$out"
bash "$script" "$out" > "$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
echo "fixture images built in $out"
