#!/usr/bin/env bash
# Runs every libFuzzer harness of a fuzz build for a set time, side by side,
# and prints for each the runs, runs per second, coverage (edges and
# features) and corpus size.
#
#   fuzz/run.sh BUILD_DIR SECONDS [JOBS]
#
# Each harness starts from its seed corpus (fuzz/corpus/NAME, never written
# to) and what earlier runs of this build found (BUILD_DIR/corpus/NAME).
# A crash input lands in BUILD_DIR/crashes/NAME-crash-...; the run then
# fails. JOBS (default: every harness at once) caps the harnesses running
# together. FUZZ_WORKERS="NAME=N ..." runs N processes of a harness side by
# side on one corpus (their runs add up); FUZZ_ONLY="NAME ..." runs only
# those harnesses.
set -u
build=${1:?build directory}
seconds=${2:-60}
src=$(cd "$(dirname "$0")" && pwd)
harnesses=()
for bin in "$build"/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    h=$(basename "$bin" | sed 's/^fuzz_//')
    if [ -n "${FUZZ_ONLY:-}" ] && ! grep -qw -- "$h" <<<"$FUZZ_ONLY"; then continue; fi
    harnesses+=("$h")
done
[ ${#harnesses[@]} -gt 0 ] || { echo "no harnesses in $build/fuzz" >&2; exit 1; }
jobs=${3:-${#harnesses[@]}}
mkdir -p "$build/fuzz-logs" "$build/crashes"

workers_of() {
    local w
    w=$(tr ' ' '\n' <<<"${FUZZ_WORKERS:-}" | sed -n "s/^$1=\([0-9]*\)$/\1/p")
    echo "${w:-1}"
}

run_one() {
    local h=$1 w status=0
    mkdir -p "$build/corpus/$h"
    rm -f "$build/fuzz-logs/$h".*.log
    for ((w = 1; w <= $(workers_of "$h"); w++)); do
        "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$build/crashes/$h-" "$build/corpus/$h" "$src/corpus/$h" \
            >"$build/fuzz-logs/$h.$w.log" 2>&1 &
    done
    for ((w = 1; w <= $(workers_of "$h"); w++)); do
        wait -n || status=$?
    done
    echo "$status" >"$build/fuzz-logs/$h.status"
}

running=0
for h in "${harnesses[@]}"; do
    run_one "$h" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

failed=0
printf '%-14s %12s %10s %8s %8s %8s  %s\n' harness runs runs/s cov ft corpus result
for h in "${harnesses[@]}"; do
    # Runs and rates add up over the workers; coverage is the best one's.
    runs=0 rate=0 cov=0 ft=0 corp=0
    for log in "$build/fuzz-logs/$h".*.log; do
        r=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        s=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
        last=$(grep -E '^#[0-9]+' "$log" | tail -1)
        c=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
        f=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
        n=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
        runs=$((runs + ${r:-0})) rate=$((rate + ${s:-0}))
        [ "${c:-0}" -gt "$cov" ] && cov=$c
        [ "${f:-0}" -gt "$ft" ] && ft=$f
        [ "${n:-0}" -gt "$corp" ] && corp=$n
    done
    status=$(cat "$build/fuzz-logs/$h.status")
    result=ok
    [ "$(workers_of "$h")" -gt 1 ] && result="ok ($(workers_of "$h") workers)"
    if [ "$status" != 0 ]; then
        result="FAILED (status $status, see $build/fuzz-logs/$h.*.log)"
        failed=1
    fi
    printf '%-14s %12s %10s %8s %8s %8s  %s\n' "$h" "$runs" "$rate" "$cov" "$ft" "$corp" "$result"
done
if [ "$failed" != 0 ]; then
    for h in "${harnesses[@]}"; do
        [ "$(cat "$build/fuzz-logs/$h.status")" = 0 ] && continue
        echo "---- $h ----" >&2
        cat "$build/fuzz-logs/$h".*.log | grep -E -A30 'ERROR|==[0-9]+==|deadly|check failed|Test unit written' |
            grep -v '^    #' | head -60 >&2
    done
    exit 1
fi
