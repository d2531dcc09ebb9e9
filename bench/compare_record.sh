#!/usr/bin/env bash
# What the record of a pass costs: a pass by name over freshly generated folders of empty files,
# run with its record (as `prefixnum number` always runs), with its record made but its writes
# turned off, and with no record at all, by the benchmark's switches, side by side. Prints each
# case's wall time, its peak resident memory in bytes per file, and how many times its time the
# pass with its record takes.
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

printf '%-8s %-26s %9s %14s %12s\n' files case seconds "peak B/file" "x with"
for count in "${counts[@]}"; do
  # The three cases take turns within each run; the best time and the highest peak count.
  declare -A best=() peak=()
  cases=("with the record:" "record writes off:--no-record-writes" "no record at all:--no-record")
  for _ in $(seq "$runs"); do
    for row in "${cases[@]}"; do
      name="${row%%:*}"
      switch="${row#*:}"
      read -r t k < <(measure $switch)
      if [ -z "${best[$name]:-}" ] || awk -v a="$t" -v b="${best[$name]}" 'BEGIN { exit !(a < b) }'; then
        best[$name]=$t
      fi
      if [ -z "${peak[$name]:-}" ] || [ "$k" -gt "${peak[$name]}" ]; then peak[$name]=$k; fi
    done
  done
  for row in "${cases[@]}"; do
    name="${row%%:*}"
    awk -v c="$count" -v n="$name" -v t="${best[$name]}" -v k="${peak[$name]}" \
      -v w="${best[with the record]}" \
      'BEGIN { printf "%-8s %-26s %9.3f %14.0f %12.2f\n", c, n, t, k * 1024 / c, w / t }'
  done
  unset best peak
done
rm -rf "$folder"
