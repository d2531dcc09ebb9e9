#!/usr/bin/env bash
# A pass of the Linux prefixnum killed at one of its renames (strace turns that rename into
# SIGKILL), then prefixnum.exe under Wine on the same folder, which Wine shows under Z:\: the
# files get their names back first, the pass then leaves the folder as an uninterrupted one does
# (names and contents), and undo gives every file its name from before. A copy of a killed
# folder, whose files the record cannot recognize, is left exactly as it is. With root and
# exfat-fuse, the same on an exFAT card, where files are known by size and date.
#   recover_windows.sh PREFIXNUM PREFIXNUM.EXE
# Runs in the Wine prefix of WINEPREFIX (scripts/test-windows sets it up).
set -euo pipefail

linux="$1"
exe="$2"
wine=/usr/lib/wine/wine64
work="$(mktemp -d)"
card_loop=""
cleanup() {
  if [ -n "$card_loop" ]; then
    umount "$work/card" 2>/dev/null || true
    losetup -d "$card_loop" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "recover_windows: $*" >&2
  failures=$((failures + 1))
}

# Six files of one name swap numbers (temporary names), three more are numbered over.
keep_files="1_a.txt=a1 2_a.txt=a2 3_a.txt=a3 4_a.txt=a4 5_a.txt=a5 6_a.txt=a6 7_b7.txt=b7 8_b8.txt=b8
  9_b9.txt=b9"
keep_options="--descending --keep-numbers"
# The four files lose their numbers in the first stage; the second numbers them again.
strip_files="1_b.txt=B 2_a.txt=A 3_c.txt=C 4_d.txt=D"
strip_options="--descending --strip-first"

fill() {
  local folder="$1" file
  mkdir -p "$folder"
  for file in $2; do
    printf '%s' "${file#*=}" >"$folder/${file%%=*}"
  done
}
# Every entry of a folder, the record of a pass too, as NAME=CONTENTS lines.
snapshot() {
  local name
  find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | while read -r name; do
    printf '%s=%s\n' "$name" "$(tr '\0' '|' <"$1/$name")"
  done
}
windows_path() { echo "Z:${1//\//\\}"; }
# prefixnum.exe under Wine with its output in $work/out; its status.
run_exe() {
  local status=0
  "$wine" "$exe" "$@" </dev/null >"$work/out" 2>&1 || status=$?
  return "$status"
}
# The Linux tool on folder, killed when it makes its rename number n; fails unless it died so.
kill_linux_pass() {
  local folder="$1" n="$2" options="$3" status=0
  # In a shell of its own, which tells of the kill where nobody reads it.
  # shellcheck disable=SC2086
  (
    strace -f -o /dev/null -e trace=renameat2 -e "inject=renameat2:signal=SIGKILL:when=$n" \
      "$linux" number $options "$folder" </dev/null >/dev/null 2>&1
    exit $?
  ) 2>/dev/null || status=$?
  [ "$status" = 137 ] || fail "$folder: the Linux pass was not killed at rename $n (status $status)"
  [ -s "$folder/.prefixnum-pass" ] || fail "$folder: the killed pass left no record"
}
# How many renames the Linux tool makes numbering a fresh copy of files.
linux_renames() {
  local folder="$work/count-$RANDOM"
  fill "$folder" "$1"
  # shellcheck disable=SC2086
  strace -f -o "$work/trace" -e trace=renameat2 "$linux" number $2 "$folder" </dev/null \
    >/dev/null 2>&1
  grep -c 'RENAME_NOREPLACE) = 0' "$work/trace"
}

# One killed pass recovered under Wine, then undone: FOLDER FILES OPTIONS N EXPECTED.
check_recovery() {
  local folder="$1" files="$2" options="$3" n="$4" expected="$5" row="$1 killed at rename $4"
  # shellcheck disable=SC2086
  if ! run_exe number $options "$(windows_path "$folder")"; then
    fail "$row: the pass under Wine failed: $(cat "$work/out")"
  fi
  grep -qF "The last pass in $(windows_path "$folder") was interrupted: " "$work/out" ||
    fail "$row: no recovery was told: $(cat "$work/out")"
  [ "$(snapshot "$folder")" = "$expected" ] ||
    fail "$row: after the recovery and the pass:"$'\n'"$(snapshot "$folder")"
  run_exe undo "$(windows_path "$folder")" || fail "$row: undo failed: $(cat "$work/out")"
  fill "$work/original" "$files"
  [ "$(snapshot "$folder")" = "$(snapshot "$work/original")" ] ||
    fail "$row: after the undo:"$'\n'"$(snapshot "$folder")"
  rm -rf "$work/original"
}

# What an uninterrupted pass of prefixnum.exe leaves; the script ends when it fails.
uninterrupted() {
  local folder="$work/reference-$RANDOM"
  fill "$folder" "$1"
  # shellcheck disable=SC2086
  if ! run_exe number $2 "$(windows_path "$folder")"; then
    echo "recover_windows: the uninterrupted pass failed: $(cat "$work/out")" >&2
    return 1
  fi
  snapshot "$folder"
}

keep_expected="$(uninterrupted "$keep_files" "$keep_options")"
keep_total="$(linux_renames "$keep_files" "$keep_options")"
[ "$keep_total" -ge 9 ] || fail "the numbering made $keep_total renames, not one per file and more"
for n in $(seq 1 "$keep_total"); do
  folder="$work/keep-$n"
  fill "$folder" "$keep_files"
  kill_linux_pass "$folder" "$n" "$keep_options"
  check_recovery "$folder" "$keep_files" "$keep_options" "$n" "$keep_expected"
done
echo "recover_windows: a numbering killed at each of its $keep_total renames" >&2

strip_expected="$(uninterrupted "$strip_files" "$strip_options")"
strip_total="$(linux_renames "$strip_files" "$strip_options")"
for n in $(seq 5 "$strip_total"); do
  folder="$work/strip-$n"
  fill "$folder" "$strip_files"
  kill_linux_pass "$folder" "$n" "$strip_options"
  # Killed in the numbering stage: the strip stage took every old number off.
  for file in 1_b.txt 2_a.txt 3_c.txt 4_d.txt; do
    [ ! -e "$folder/$file" ] || fail "$folder: killed at rename $n, before the numbering stage"
  done
  check_recovery "$folder" "$strip_files" "$strip_options" "$n" "$strip_expected"
done
[ "$strip_total" -eq 8 ] || fail "the strip-first pass made $strip_total renames, not 4 and 4"
echo "recover_windows: a strip-first pass killed at renames 5 to $strip_total" >&2

# A copy of a killed folder: its files are other files than the record's, though their names
# are the same. Nothing is renamed and the record stays, whatever command runs.
fill "$work/killed" "$keep_files"
kill_linux_pass "$work/killed" 5 "$keep_options"
cp -r "$work/killed" "$work/copy"
copied="$(snapshot "$work/copy")"
for command in "number $keep_options" "number --dry-run $keep_options" undo; do
  status=0
  # shellcheck disable=SC2086
  run_exe $command "$(windows_path "$work/copy")" || status=$?
  [ "$status" = 4 ] || fail "copy, $command: status $status: $(cat "$work/out")"
  grep -q "was interrupted, but none of its files can be recognized here" "$work/out" ||
    fail "copy, $command: $(cat "$work/out")"
  grep -q '^4~a.txt keeps its name\.' "$work/out" || fail "copy, $command: $(cat "$work/out")"
  [ "$(snapshot "$work/copy")" = "$copied" ] || fail "copy, $command: the folder changed"
done
echo "recover_windows: a copy of a killed folder is left as it is" >&2

# An exFAT card: the Linux tool knows its files by size and date.
why=""
[ "$(id -u)" = 0 ] || why="not root"
[ -n "$why" ] || [ -e /dev/fuse ] || why="no /dev/fuse"
for tool in mkfs.exfat mount.exfat-fuse losetup; do
  [ -n "$why" ] || command -v "$tool" >/dev/null || why="no $tool"
done
if [ -z "$why" ]; then
  truncate -s 16M "$work/card.img"
  mkdir "$work/card"
  if card_loop="$(losetup --find --show "$work/card.img" 2>/dev/null)" &&
    mkfs.exfat "$card_loop" >/dev/null 2>&1 && mount.exfat-fuse "$card_loop" "$work/card" 2>/dev/null; then
    fill "$work/card" "$keep_files"
    kill_linux_pass "$work/card" 5 "$keep_options"
    grep -qa 'size-date' "$work/card/.prefixnum-pass" || fail "card: the record knows files by inode"
    check_recovery "$work/card" "$keep_files" "$keep_options" 5 "$keep_expected"
    echo "recover_windows: a numbering on an exFAT card killed at rename 5" >&2
  else
    why="exfat-fuse cannot mount here"
  fi
fi
[ -z "$why" ] || echo "recover_windows: no exFAT card ($why): the size-and-date case is left out" >&2

[ "$failures" -eq 0 ] || exit 1
