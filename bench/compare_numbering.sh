#!/usr/bin/env bash
# Times a whole `prefixnum number` pass (process start included) side by side with the bare C
# loop, on freshly generated folders of empty files, and prints each time and its ratio to the
# bare loop that makes the same per-file system calls.
#
#   bench/compare_numbering.sh [BUILD_DIR] [COUNTS...]
#
# BUILD_DIR defaults to build/numbering-release (configured and built Release here when
# missing); COUNTS default to 10000 100000. PN_BENCH_DIR chooses where the folders are made
# (default: BUILD_DIR/bench-folders); PN_BENCH_RUNS the runs (default 3, the best of each case kept).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/numbering-release}"
shift || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(10000 100000)
runs="${PN_BENCH_RUNS:-3}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPN_BUILD_GUI=OFF \
    -DPN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target prefixnum bare_rename_loop >/dev/null

prefixnum="$build/src/cli/prefixnum"
loop="$build/bench/bare_rename_loop"
work="${PN_BENCH_DIR:-$build/bench-folders}"
# prefixnum writes its debug log into its state folder: keep it beside the bare loop's log.
export XDG_STATE_HOME="$work/state"
mkdir -p "$work"
folder="$work/pics"
log="$work/bare.log"
# The tool keeps the journal of its passes in a state folder of the run's own.
export XDG_STATE_HOME="$work/state"

# seconds COMMAND...: runs COMMAND on a fresh folder and prints its wall time in seconds.
seconds() {
  rm -rf "$folder" "$log"
  mkdir "$folder"
  "$loop" generate "$folder" "$count"
  sync
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 </dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

# less A B: the smaller of two times ("" counts as none).
less() {
  if [ -z "$2" ] || awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; then echo "$1"; else echo "$2"; fi
}

printf '%-8s %-34s %8s %8s %8s %10s\n' files case seconds "x plain" "x steps" "x steps,date"
for count in "${counts[@]}"; do
  # The cases take turns within each run, so a busy machine slows them alike; the best of the
  # runs counts.
  plain="" steps="" stepsByDate="" byName="" byDate=""
  for _ in $(seq "$runs"); do
    plain=$(less "$(seconds "$loop" number "$folder")" "$plain")
    steps=$(less "$(seconds "$loop" number "$folder" "$log")" "$steps")
    stepsByDate=$(less "$(seconds "$loop" number-by-date "$folder" "$log")" "$stepsByDate")
    byName=$(less "$(seconds "$prefixnum" number --by name "$folder")" "$byName")
    byDate=$(less "$(seconds "$prefixnum" number --by date "$folder")" "$byDate")
  done
  for row in "bare loop:$plain" "bare loop with per-file steps:$steps" \
    "bare loop, steps, by date:$stepsByDate" \
    "prefixnum number --by name:$byName" "prefixnum number --by date:$byDate"; do
    name="${row%%:*}"
    t="${row##*:}"
    awk -v c="$count" -v n="$name" -v t="$t" -v p="$plain" -v s="$steps" -v d="$stepsByDate" \
      'BEGIN { printf "%-8s %-34s %8.3f %8.2f %8.2f %10.2f\n", c, n, t, t / p, t / s, t / d }'
  done
done
rm -rf "$folder" "$log"
