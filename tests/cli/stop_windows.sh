#!/usr/bin/env bash
# prefixnum.exe under Wine, stopped while its output goes to a pipe that nobody reads: the
# interrupt (Wine turns SIGINT into the console's Ctrl+C) puts the renamed files back and ends
# the tool by it; a second interrupt ends it at once, and the next run puts the files back.
#   stop_windows.sh PREFIXNUM.EXE
# Runs in the Wine prefix of WINEPREFIX (scripts/test-windows sets it up).
set -euo pipefail

exe="$1"
wine=/usr/lib/wine/wine64
work="$(mktemp -d)"
reader=""
trap '[ -z "$reader" ] || kill "$reader" 2>/dev/null || true; rm -rf "$work"' EXIT
folder="$work/many"
mkdir "$folder"
for i in $(seq 1 3000); do
  : >"$folder/file with a rather long name number $i.jpg"
done
failures=0
fail() {
  echo "stop_windows: $*" >&2
  failures=$((failures + 1))
}
numbered() { find "$folder" -name '[0-9]*_*' | wc -l; }

# Starts a verbose pass into a pipe nobody reads and waits until it stops renaming.
start_blocked() {
  rm -f "$work/pid" "$work/status"
  { (
    echo "$BASHPID" >"$work/pid"
    exec "$wine" "$exe" number --verbose "Z:${folder//\//\\}" 2>"$work/err" </dev/null
  ) || echo "$?" >"$work/status"; } | sleep 120 &
  reader=$!
  local last=-1 now
  for _ in $(seq 1 120); do
    sleep 1
    now="$(numbered)"
    [ "$now" -gt 0 ] && [ "$now" = "$last" ] && break
    last="$now"
  done
  [ -s "$work/pid" ] || fail "the tool did not start"
  echo "stop_windows: the pass waits on the pipe after $(numbered) renames" >&2
}

# The seconds until the tool ended, at most limit.
wait_for_end() {
  local limit="$1" waited=0
  while [ ! -e "$work/status" ] && kill -0 "$(cat "$work/pid")" 2>/dev/null && [ "$waited" -lt "$limit" ]; do
    sleep 1
    waited=$((waited + 1))
  done
  echo "$waited"
}

start_blocked
kill -INT "$(cat "$work/pid")"
took="$(wait_for_end 60)"
echo "stop_windows: one interrupt: ended after ${took} s" >&2
# STATUS_CONTROL_C_EXIT (0xC000013A): the shell sees its low byte.
[ "$(cat "$work/status" 2>/dev/null)" = 58 ] || fail "the exit status is not Ctrl+C's: $(cat "$work/status" 2>/dev/null)"
grep -q '^Stopped: [0-9]* files got their names back\.' "$work/err" || fail "stderr: $(cat "$work/err")"
[ "$(numbered)" -eq 0 ] || fail "$(numbered) files kept their numbers"
kill "$reader" 2>/dev/null || true

start_blocked
kill -INT "$(cat "$work/pid")"
sleep 0.5
kill -INT "$(cat "$work/pid")" 2>/dev/null || true
took="$(wait_for_end 10)"
echo "stop_windows: two interrupts: ended after ${took} s" >&2
[ -e "$work/status" ] || fail "a second interrupt did not end the tool within 10 s"
kill "$reader" 2>/dev/null || true
"$wine" "$exe" undo "Z:${folder//\//\\}" </dev/null >/dev/null 2>&1 || fail "the next undo found the folder locked"
[ "$(numbered)" -eq 0 ] || fail "$(numbered) files kept their numbers after the undo"

[ "$failures" -eq 0 ] || exit 1
