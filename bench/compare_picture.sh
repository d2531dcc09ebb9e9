#!/usr/bin/env bash
# Times a whole `prefixnum number --by picture` pass (process start included) side by side with
# the bare C loop (bare_picture_loop.c) that reads each picture's capture date, sorts and
# renames with the same per-file log writes and existence tests, on freshly generated folders
# of camera-file copies with distinct capture dates. Prints each time and the ratio.
#
#   bench/compare_picture.sh [BUILD_DIR] [COUNT]
#
# BUILD_DIR defaults to build/reader-release (configured and built Release here when missing);
# COUNT defaults to 10000. PN_BENCH_DIR chooses where the folders are made (default:
# BUILD_DIR/bench-pictures); PN_BENCH_RUNS the runs per case (default 3, best kept).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/reader-release}"
count="${2:-10000}"
runs="${PN_BENCH_RUNS:-3}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPN_BUILD_GUI=OFF \
    -DPN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target prefixnum bare_picture_loop >/dev/null

prefixnum="$build/src/cli/prefixnum"
loop="$build/bench/bare_picture_loop"
template="$root/tests/fixtures/jpeg/Canon_40D.jpg"
work="${PN_BENCH_DIR:-$build/bench-pictures}"
# prefixnum writes its debug log into its state folder: keep it beside the bare loop's log.
export XDG_STATE_HOME="$work/state"
mkdir -p "$work"
folder="$work/pics"
log="$work/bare.log"

# seconds COMMAND...: runs COMMAND on a fresh folder and prints its wall time in seconds.
seconds() {
  rm -rf "$folder" "$log"
  mkdir "$folder"
  "$loop" generate "$folder" "$count" "$template"
  sync
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 </dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

best() {
  local best="" t
  for _ in $(seq "$runs"); do
    t=$(seconds "$@")
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then
      best=$t
    fi
  done
  echo "$best"
}

bare=$(best "$loop" number "$folder" "$log")
ours=$(best "$prefixnum" number --by picture "$folder")
printf '%-8s %-36s %8s %8s\n' files case seconds "x bare"
awk -v c="$count" -v t="$bare" 'BEGIN { printf "%-8s %-36s %8.3f %8.2f\n", c, "bare picture loop", t, 1 }'
awk -v c="$count" -v t="$ours" -v b="$bare" \
  'BEGIN { printf "%-8s %-36s %8.3f %8.2f\n", c, "prefixnum number --by picture", t, t / b }'
rm -rf "$folder" "$log"
