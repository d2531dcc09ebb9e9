#!/usr/bin/env bash
# Times a whole `prefixnum number --by picture` pass (process start included) side by side with
# the bare C loop (bare_picture_loop.c) that reads each picture's capture date, sorts and
# renames with the same per-file log writes and existence tests, on freshly generated folders
# of camera-file copies with distinct capture dates. Two bare loops: "keyed" also takes each
# file's date modified (the key of the files without a capture date, one stat per file, as the
# tool's listing does); "unkeyed" leaves that stat out, as the yardstick did before. Prints each
# case's best time, its ratio to both loops, and the spread of its runs (slowest / best): once
# for the wall time, once for the CPU time (user + system) of the command.
#
#   bench/compare_picture.sh [BUILD_DIR] [COUNT]
#
# BUILD_DIR defaults to build/reader-release (configured and built Release here when missing);
# COUNT defaults to 10000. PN_BENCH_DIR chooses where the folders are made (default:
# BUILD_DIR/bench-pictures); PN_BENCH_RUNS the runs (default 5; the cases take turns within each
# run, so a busy machine slows them alike, and the best of each case counts). PN_BENCH_DETAIL=1
# also runs the tool once under `strace -c -f` and once under GNU time, and prints its system
# calls per file and its peak resident memory per file.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/reader-release}"
count="${2:-10000}"
runs="${PN_BENCH_RUNS:-5}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPN_BUILD_GUI=OFF \
    -DPN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target prefixnum bare_picture_loop >/dev/null

prefixnum="$build/src/cli/prefixnum"
loop="$build/bench/bare_picture_loop"
template="$root/tests/fixtures/jpeg/Canon_40D.jpg"
work="${PN_BENCH_DIR:-$build/bench-pictures}"
# prefixnum writes its debug log and its journal into its state folder: keep them beside the
# bare loop's log.
export XDG_STATE_HOME="$work/state"
mkdir -p "$work"
folder="$work/pics"
log="$work/bare.log"

# Each run starts without the logs of the last: the tool deletes an old log when it starts, and
# the bare loop's is gone before it starts.
fresh() {
  rm -rf "$folder" "$log" "$XDG_STATE_HOME/prefix-numbers/prefixnum.log"
  mkdir "$folder"
  "$loop" generate "$folder" "$count" "$template"
  sync
}

# seconds COMMAND...: runs COMMAND on a fresh folder and prints its wall time and its CPU time
# (user and system, from the shell's account of its children), in seconds.
seconds() {
  fresh
  (
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 </dev/null
    end=$(date +%s.%N)
    # The subshell's only child is the command; its times are the second line. The builtin
    # writes them itself (a pipe would run it in a subshell of its own, without children).
    times >"$work/times.txt"
    cpu=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m");
      t += p[1] * 60 + p[2] } printf "%.3f", t }' "$work/times.txt")
    awk -v a="$start" -v b="$end" -v c="$cpu" 'BEGIN { printf "%.4f:%s\n", b - a, c }'
  )
}

cases=("bare picture loop, unkeyed" "bare picture loop, keyed" "prefixnum number --by picture")
commands=("$loop number-unkeyed $folder $log" "$loop number $folder $log"
  "$prefixnum number --by picture $folder")
declare -a times cpus
for _ in $(seq "$runs"); do
  for i in "${!cases[@]}"; do
    # The folder's path holds no blank: the words of each command split as written.
    # shellcheck disable=SC2086
    measured=$(seconds ${commands[i]})
    times[i]="${times[i]:-} ${measured%%:*}"
    cpus[i]="${cpus[i]:-} ${measured##*:}"
  done
done

best() { tr ' ' '\n' <<<"$1" | awk 'NF { if (b == "" || $1 < b) b = $1 } END { print b }'; }
worst() { tr ' ' '\n' <<<"$1" | awk 'NF { if ($1 > w) w = $1 } END { print w }'; }
# table NAME RESULTS...: each case's best, its ratios to both loops' best, and its spread.
table() {
  local -n results=$1
  local unkeyed keyed
  unkeyed=$(best "${results[0]}")
  keyed=$(best "${results[1]}")
  for i in "${!cases[@]}"; do
    awk -v c="$count" -v n="${cases[i]}" -v t="$(best "${results[i]}")" \
      -v w="$(worst "${results[i]}")" -v u="$unkeyed" -v k="$keyed" \
      'BEGIN { printf "%-8s %-32s %8.3f %9.2f %9.2f %8.2f\n", c, n, t, t / u, t / k, w / t }'
  done
}
printf '%-8s %-32s %8s %9s %9s %8s\n' files case seconds "x unkeyed" "x keyed" spread
table times
# CPU time leaves out the waits for the disk and for other programs on a busy machine.
printf '%-8s %-32s %8s %9s %9s %8s\n' files "case (CPU time, user + system)" seconds \
  "x unkeyed" "x keyed" spread
table cpus
echo "runs: $runs, load: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "${PN_BENCH_DETAIL:-0}" = 1 ]; then
  fresh
  strace -c -f -o "$work/strace.txt" "$prefixnum" number --by picture "$folder" >/dev/null 2>&1 </dev/null
  echo "system calls per file (strace -c -f, $count files):"
  awk -v c="$count" '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $4 >= c / 2 {
      printf "  %-12s %6.2f\n", $NF, $4 / c }' "$work/strace.txt"
  fresh
  /usr/bin/time -f '%M' -o "$work/rss.txt" "$prefixnum" number --by picture "$folder" \
    >/dev/null 2>&1 </dev/null
  awk -v c="$count" '{ printf "peak RSS: %d KiB, %.3f KiB per file\n", $1, $1 / c }' \
    "$work/rss.txt"
fi
rm -rf "$folder" "$log" "$work/times.txt"
