# Shared helpers for the mk-*.sh image scripts (sourced).
# Every mtools step runs on a fixed clock, so images are the same on each run.
set -eu
export TZ=UTC SOURCE_DATE_EPOCH=946728000 MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0
export MTOOLSRC=/dev/null

# img_fresh OUT NAME: true (0) when OUT/NAME must be made again.
img_path() { printf '%s/%s' "$1" "$2"; }
