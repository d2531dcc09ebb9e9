#!/usr/bin/env bash
# What the record of a pass costs: a pass by name over freshly generated folders of empty files,
# run with its record (as `prefixnum number` always runs) and with record writes turned off by
# the benchmark's switch, side by side. Prints each case's wall time, its peak resident memory
# in bytes per file, and the ratio of the times.
#
#   bench/compare_record.sh [BUILD_DIR] [COUNTS...]
#
# BUILD_DIR defaults to build/numbering-release (configured and built Release here when
# missing); COUNTS default to 1000000. PN_BENCH_DIR chooses where the folders are made
# (default: BUILD_DIR/bench-folders); PN_BENCH_RUNS the runs (default 3, the best of each case
# kept; the cases take turns within each run).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/numbering-release}"
shift || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(1000000)
runs="${PN_BENCH_RUNS:-3}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPN_BUILD_GUI=OFF \
    -DPN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target record_cost bare_rename_loop >/dev/null

tool="$build/bench/record_cost"
loop="$build/bench/bare_rename_loop"
work="${PN_BENCH_DIR:-$build/bench-folders}"
mkdir -p "$work"
folder="$work/pics"
# The tool keeps its finished records (and its debug log) in a state folder of the run's own.
export XDG_STATE_HOME="$work/state"

# measure ARGS...: runs the tool on a fresh folder; prints "SECONDS KIB".
measure() {
  rm -rf "$folder" "$XDG_STATE_HOME"
  mkdir "$folder"
  "$loop" generate "$folder" "$count"
  sync
  local line
  line=$("$tool" "$@" number --by name "$folder" 2>&1 >/dev/null </dev/null | grep '^record_cost:')
  # "record_cost: 12.345 s, peak 123456 KiB"
  awk '{ print $2, $5 }' <<<"$line"
}

printf '%-8s %-24s %9s %14s\n' files case seconds "peak B/file"
for count in "${counts[@]}"; do
  best_on="" best_off="" peak_on="" peak_off=""
  for _ in $(seq "$runs"); do
    read -r t k < <(measure)
    if [ -z "$best_on" ] || awk -v a="$t" -v b="$best_on" 'BEGIN { exit !(a < b) }'; then best_on=$t; fi
    if [ -z "$peak_on" ] || [ "$k" -gt "$peak_on" ]; then peak_on=$k; fi
    read -r t k < <(measure --no-record)
    if [ -z "$best_off" ] || awk -v a="$t" -v b="$best_off" 'BEGIN { exit !(a < b) }'; then best_off=$t; fi
    if [ -z "$peak_off" ] || [ "$k" -gt "$peak_off" ]; then peak_off=$k; fi
  done
  awk -v c="$count" -v t="$best_on" -v k="$peak_on" \
    'BEGIN { printf "%-8s %-24s %9.3f %14.0f\n", c, "with the record", t, k * 1024 / c }'
  awk -v c="$count" -v t="$best_off" -v k="$peak_off" \
    'BEGIN { printf "%-8s %-24s %9.3f %14.0f\n", c, "record writes off", t, k * 1024 / c }'
  awk -v c="$count" -v a="$best_on" -v b="$best_off" \
    'BEGIN { printf "%-8s %-24s %9.2f\n", c, "time with / without", a / b }'
done
rm -rf "$folder"
