#!/usr/bin/env bash
# Times a numbering pass in the main window (offscreen, bench/window_pass.cpp) side by side with
# the command-line tool over the same freshly generated folder of empty files, by name and by
# date modified. The window's time is that of its pass alone (from Go to its return); the tool's
# is that of its whole process, start included. Then the preview by name (from Go until the
# preview dialog has painted its list) beside the tool's --dry-run, which plans the same pass and
# prints it.
#
#   bench/compare_window.sh [BUILD_DIR] [COUNT]
#
# BUILD_DIR defaults to build/window-release (configured and built Release here when missing);
# COUNT defaults to 20000. PN_BENCH_DIR chooses where the folder is made (default:
# BUILD_DIR/bench-window); PN_BENCH_RUNS the runs per case (default 3, best kept).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/window-release}"
count="${2:-20000}"
runs="${PN_BENCH_RUNS:-3}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target prefixnum window_pass bare_rename_loop >/dev/null

prefixnum="$build/src/cli/prefixnum"
window="$build/bench/window_pass"
loop="$build/bench/bare_rename_loop"
work="${PN_BENCH_DIR:-$build/bench-window}"
mkdir -p "$work"
folder="$work/pics"

fresh() {
  t=$(best tool name --dry-run)
w=$(best window preview)
awk -v c="$count" -v t="$t" -v w="$w" \
  'BEGIN { printf "%-8s %-8s %14.3f %14.3f %8.2f   (preview beside --dry-run)\n", c, "name", t, w, w / t }'
rm -rf "$folder"
  mkdir "$folder"
  "$loop" generate "$folder" "$count"
  sync
}

# tool ORDER [OPTION]: the wall time of one prefixnum pass, in seconds.
tool() {
  fresh
  local start end
  start=$(date +%s.%N)
  "$prefixnum" number --by "$1" ${2:+"$2"} "$folder" >/dev/null 2>&1 </dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

# window ORDER: the time of one pass in the window, as it reports it.
window() {
  fresh
  QT_QPA_PLATFORM=offscreen "$window" "$folder" "$1" 2>/dev/null </dev/null
}

best() {
  local best="" t
  for _ in $(seq "$runs"); do
    t=$("$@")
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then
      best=$t
    fi
  done
  echo "$best"
}

printf '%-8s %-8s %14s %14s %8s\n' files order "tool seconds" "window seconds" "x tool"
for order in name date; do
  t=$(best tool "$order")
  w=$(best window "$order")
  awk -v c="$count" -v o="$order" -v t="$t" -v w="$w" \
    'BEGIN { printf "%-8s %-8s %14.3f %14.3f %8.2f\n", c, o, t, w, w / t }'
done
t=$(best tool name --dry-run)
w=$(best window preview)
awk -v c="$count" -v t="$t" -v w="$w" \
  'BEGIN { printf "%-8s %-8s %14.3f %14.3f %8.2f   (preview beside --dry-run)\n", c, "name", t, w, w / t }'
rm -rf "$folder"
