#!/usr/bin/env bash
# Kills prefixnum passes at random renames (SIGKILL, as a power cut would leave them) and checks
# that the next run puts every file back, then numbers the folder exactly as an uninterrupted run
# does, and that undo afterwards gives every file its first name back. Each file holds its own
# first name, so a swapped or garbled name shows even when the set of names looks right.
#
#   bench/kill_campaign.sh [OPTIONS]          the campaign: ext4, then an exFAT image
#   bench/kill_campaign.sh hashes [OPTIONS]   times a pass over files an exFAT record must hash
#
# Options:
#   --count N         kills on ext4 (default 200)
#   --files N         files per ext4 folder (default 20000)
#   --exfat-count N   kills on the exFAT image (default 50; 0 leaves exFAT out)
#   --exfat-files N   files per exFAT folder (default 2000)
#   --fs ext4|exfat   only this file system
#   --start I         begin at kill I (with --count 1: reproduce kill I of a report)
#   --seed S          the campaign's seed (default 1): kill I uses seed S*100000+I
#   --work DIR        where folders, image and results go (default build/kill-campaign; ext4)
#   --prefixnum PATH  the tool to test (default: built Release in build/numbering-release)
#   --fresh           forget the results of an earlier run of the same campaign
#   --size KIB        (hashes) each file's size (default 100)
# In hashes mode --files is the folder's file count (default 10000).
#
# Each kill: a folder made from the kill's seed (names, some numbered with shuffled numbers, a
# few numbered beside their plain name, dates), the same folder numbered once uninterrupted
# (the expected names: first name -> name after the pass, and the pass's rename count), then
# the pass under strace killed at a random rename, a rerun of the same command by another path
# or with another state folder (the same path, a symlink, a bind mount, the folder moved, another
# XDG_STATE_HOME, in turn), every third kill the rerun killed too at a random rename and a
# third run, the names and contents compared with the uninterrupted run, then undo and every
# file checked for its first name. On exFAT the image is unmounted and mounted again before
# contents are read, since the FUSE driver can show stale contents until then.
#
# Results go to WORK/results-FS-fFILES-sSEED.tsv, one line per kill (index, seed, command,
# kills that landed (1 or 2), the pass's renames in the folder, first and second kill's rename,
# the path of the rerun and of the third run, ok or MISMATCH, the check after the rerun and after
# undo, notes); a rerun with the same options skips the kills already there, so the campaign can
# be stopped and started again. On exFAT (whose inodes do not survive a remount) undo by the
# folder's own path does not find a pass that ran through a bind mount: such a kill is noted
# UNDO-BY-PATH, counted apart, and undone through the bind mount.
# A failing kill keeps its folders in WORK/failed-FS-I and names the command that repeats it.
# Needs root (loop device, mounts), strace, python3, and for exFAT exfatprogs and exfat-fuse.
# Runs one process at a time.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=campaign
if [ "${1:-}" = hashes ]; then
  mode=hashes
  shift
fi
count=200 files="" exfatCount=50 exfatFiles=2000 onlyFs="" start=0 seed=1
work="$root/build/kill-campaign" prefixnum="" fresh=0 sizeKib=100
while [ $# -gt 0 ]; do
  case "$1" in
  --count) count="$2" && shift 2 ;;
  --files) files="$2" && shift 2 ;;
  --exfat-count) exfatCount="$2" && shift 2 ;;
  --exfat-files) exfatFiles="$2" && shift 2 ;;
  --fs) onlyFs="$2" && shift 2 ;;
  --start) start="$2" && shift 2 ;;
  --seed) seed="$2" && shift 2 ;;
  --work) work="$2" && shift 2 ;;
  --prefixnum) prefixnum="$2" && shift 2 ;;
  --fresh) fresh=1 && shift ;;
  --size) sizeKib="$2" && shift 2 ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 2
    ;;
  esac
done

if [ -z "$prefixnum" ]; then
  build="$root/build/numbering-release"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPN_BUILD_GUI=OFF \
      -DPN_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" -j2 --target prefixnum >/dev/null
  prefixnum="$build/src/cli/prefixnum"
fi
for tool in strace python3; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing (apt-get install -y strace python3)" >&2
    exit 1
  }
done
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# The folders' files and their checks; each file holds its first name and a newline.
read -r -d '' helper <<'EOF' || true
import os, random, stat, sys

def make(folder, count, seed):
    rng = random.Random(seed)
    os.makedirs(folder)
    # Old numbers as wide as the pass's own, shuffled, so a folder looks numbered and the new
    # numbers land on names the old ones hold. Plain names start with "0" but no number, so
    # the numbered file with the highest number is the last by name.
    width = len(str(count))
    numbers = rng.sample(range(1, 10 ** width), count)
    stems = ["0img", "0IMG", "0doc", "0photo", "0scan de", "0b\u00e4r"]
    exts = [".jpg", ".JPG", ".txt", ".png", ".tar.gz", ""]
    names, i = [], 0
    while len(names) < count:
        stem = f"{rng.choice(stems)}_{i:05d}{rng.choice(exts)}"
        roll = rng.random()
        if roll < 0.40:
            names.append(f"{numbers[i % count]:0{width}d}_{stem}")
        elif roll < 0.42 and len(names) + 2 <= count:
            # A numbered name whose plain name is taken keeps its number when stripped.
            names += [stem, f"{numbers[i % count]:0{width}d}_{stem}"]
        else:
            names.append(stem)
        i += 1
    base = 1_600_000_000
    dates = [base + rng.randrange(0, count) * 2 for _ in names]
    # The highest old number is also the latest file: by date too the folder looks numbered.
    last = max((n for n in names if n[:width].isdigit()), default=None)
    for name, when in zip(names, dates):
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as out:
            out.write(name + "\n")
        # Some files share a date, so the date order has ties for the names to break.
        if name == last:
            when = base + count * 2
        os.utime(path, (when, when))

def read(folder):
    """first name -> [names], plus the entries that are no file of ours."""
    found, strange = {}, []
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        info = os.lstat(path)
        if not stat.S_ISREG(info.st_mode):
            strange.append(f"{name!r} is not a plain file")
            continue
        if info.st_nlink != 1:
            strange.append(f"{name!r} has {info.st_nlink} links")
        with open(path, "rb") as f:
            data = f.read()
        try:
            first = data.decode("utf-8")
        except UnicodeDecodeError:
            first = ""
        if not first.endswith("\n"):
            strange.append(f"{name!r} holds {data[:60]!r}")
            continue
        found.setdefault(first[:-1], []).append(name)
    return found, strange

def snapshot(folder, out):
    found, strange = read(folder)
    if strange:
        print("uninterrupted run left:", *strange[:5], file=sys.stderr)
        sys.exit(1)
    with open(out, "w", encoding="utf-8") as f:
        for first, names in sorted(found.items()):
            f.write(f"{first}\t{names[0]}\n")

def check(folder, expected_file, first_names):
    """Compares the folder with the uninterrupted run's names, or (first_names) the first ones."""
    with open(expected_file, encoding="utf-8") as f:
        expected = dict(line.rstrip("\n").split("\t") for line in f)
    if first_names:
        expected = {first: first for first in expected}
    found, strange = read(folder)
    lost, garbled = [], []
    for first, names in found.items():
        want = expected.get(first)
        if want is None:
            strange.append(f"{names[0]!r} holds the unknown name {first!r}")
        elif len(names) > 1:
            strange.append(f"{first!r} is held by {len(names)} files: {names[:3]}")
        elif names[0] != want:
            garbled.append(f"{names[0]!r} should be {want!r}")
    lost = [f for f in expected if f not in found]
    print(f"files={sum(map(len, found.values()))} garbled={len(garbled)} lost={len(lost)}"
          f" other={len(strange)}", end="")
    for what, items in (("garbled", garbled), ("lost", lost), ("other", strange)):
        for item in items[:3]:
            print(f" | {what}: {item}", end="")
    print()
    sys.exit(1 if garbled or lost or strange else 0)

def make_equal(folder, count, size, distinct):
    os.makedirs(folder)
    base = 1_600_000_000
    for i in range(count):
        path = os.path.join(folder, f"clip_{i:05d}.bin")
        with open(path, "wb") as out:
            out.write(i.to_bytes(8, "little") * (size // 8))
        when = base + (i * 2 if distinct else 0)
        os.utime(path, (when, when))

def hashed(state):
    """Counts the entries with a content hash in the newest pass record of a state folder."""
    records = []
    for name in os.listdir(state):
        path = os.path.join(state, name)
        with open(path, "rb") as f:
            fields = f.read().split(b"\0")
        if len(fields) > 9 and fields[2] in (b"D", b"U"):
            records.append((os.path.getmtime(path), fields))
    if not records:
        print("no record")
        return
    fields = max(records, key=lambda r: r[0])[1]
    at, entries, hashes = 9, 0, 0
    for _ in range(int(fields[8])):
        size = int(fields[at])
        at += 1
        for _ in range(size):
            entries += 1
            hashes += fields[at + 3] != b"0"
            at += 6
    print(f"{hashes} of {entries} renames hashed")

command = sys.argv[1]
if command == "make":
    make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
elif command == "snapshot":
    snapshot(sys.argv[2], sys.argv[3])
elif command == "check":
    check(sys.argv[2], sys.argv[3], sys.argv[4:] == ["first"])
elif command == "make-equal":
    make_equal(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == "distinct")
elif command == "hashed":
    hashed(sys.argv[2])
EOF
# Debian's own python3 starts faster than a shim in front of it.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
py() { "$python" -c "$helper" "$@"; }

image="$work/exfat.img"
mnt="$work/exfat"
loop=""
binds=()

cleanup() {
  set +e
  for b in "${binds[@]}"; do
    mountpoint -q "$b" && umount "$b"
  done
  if mountpoint -q "$mnt"; then
    umount "$mnt"
  fi
  [ -n "$loop" ] && losetup -d "$loop"
  loop=""
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mountExfat() {
  mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1
}

# The FUSE driver shows what the disk holds only after a new mount.
remountExfat() {
  sync
  umount "$mnt"
  mountExfat
}

openExfat() {
  local size="$1"
  for tool in mkfs.exfat mount.exfat-fuse losetup; do
    command -v "$tool" >/dev/null || {
      echo "$tool is missing (apt-get install -y exfatprogs exfat-fuse)" >&2
      exit 1
    }
  done
  mkdir -p "$mnt"
  if mountpoint -q "$mnt"; then
    umount "$mnt"
  fi
  rm -f "$image"
  truncate -s "$size" "$image"
  loop="$(losetup --find --show "$image")"
  mkfs.exfat "$loop" >/dev/null
  mountExfat
}

millis() { date +%s%3N; }

# The rename system call the tool makes on a folder: renameat2 where the file system refuses a
# taken name itself, else (FUSE exFAT) a test of the name and rename.
renameCall=""

# setPath HOW: $path becomes the folder spelled HOW (same, symlink, bind, moved, state).
path=""
setPath() {
  case "$1" in
  symlink)
    # Symlinks live on ext4: exFAT has none.
    ln -sfn "$folder" "$work/link"
    path="$work/link"
    ;;
  bind)
    mkdir -p "$k/bind"
    mount --bind "$folder" "$k/bind"
    binds+=("$k/bind")
    path="$k/bind"
    ;;
  moved)
    local to="$k/moved-$((++moves))"
    mv "$folder" "$to"
    folder="$to"
    path="$folder"
    ;;
  *) path="$folder" ;;
  esac
}

unbind() {
  if mountpoint -q "$k/bind" 2>/dev/null; then
    umount "$k/bind"
  fi
}

# run PATHMODE KILLAT: the kill's command on the folder, killed at rename KILLAT (0: not).
run() {
  local how="$1" at="$2"
  setPath "$how"
  [ "$how" = state ] && state="$stateBase/state-$((++states))"
  local tool=("$prefixnum")
  if [ "$at" -gt 0 ]; then
    tool=(strace -f -o /dev/null -e "trace=$renameCall"
      -e "inject=$renameCall:signal=SIGKILL:when=$at" "$prefixnum")
  fi
  status=0
  # The shell's own "Killed" line for the killed pass goes with the pass's output.
  {
    XDG_STATE_HOME="$state" "${tool[@]}" "${cmd[@]}" "$path" >"$k/out" 2>&1 </dev/null ||
      status=$?
  } 2>/dev/null
  unbind
}

pathModes=(same symlink bind moved state)
variants=("number --by name --strip-first" "number --by date --descending --keep-numbers"
  "number --by date --strip-first" "strip")

# killOne FS I FILES BASEDIR: one kill; appends its line to $results.
killOne() {
  local fs="$1" i="$2" n="$3" base="$4"
  local kseed=$((seed * 100000 + i)) began
  began=$(millis)
  RANDOM=$kseed
  local variant="${variants[$(((i / 3) % ${#variants[@]}))]}"
  local double=$((i % 3 == 2))
  read -r -a cmd <<<"$variant"
  k="$base/k"
  # State folders stay on ext4, where a user's home is, also when the folder is on exFAT.
  stateBase="$work/k-state"
  rm -rf "$k" "$work/link" "$stateBase"
  mkdir -p "$k"
  folder="$k/pics"
  moves=0 states=0 state="$stateBase/state-0"
  py make "$folder" "$n" "$kseed"
  py make "$k/ref" "$n" "$kseed"
  local note="" result=ok killed=0 recovered=""
  XDG_STATE_HOME="$stateBase/state-ref" strace -f -o "$k/calls" --seccomp-bpf \
    -e trace=rename,renameat2 "$prefixnum" "${cmd[@]}" "$k/ref" >"$k/ref.out" 2>&1 </dev/null ||
    note="uninterrupted run: $(tail -1 "$k/ref.out")"
  if [ -z "$renameCall" ]; then
    # The call that renamed the folder's files: the one with the most successes.
    renameCall=$(awk '/ = 0$/ { n[$2]++ } END { for (c in n) if (n[c] > best) { best = n[c]; call = c }
      print call }' FS='[ (]+' "$k/calls")
    echo "$fs: the tool renames with $renameCall" >&2
  fi
  # The pass's renames in the folder, before it moves its record into the state folder (which
  # on exFAT is the same call).
  local total
  total=$(grep -c "^[0-9]* *$renameCall(.*$k/ref/" "$k/calls" || true)
  local first=$(((RANDOM * 32768 + RANDOM) % total + 1))
  local second=0 how1="${pathModes[$((i % 5))]}" how2="${pathModes[$(((i + 2) % 5))]}"

  run same "$first"
  [ "$status" -eq 137 ] && killed=1 || note="pass not killed (status $status)"
  if [ "$double" -eq 1 ]; then
    # Kill the recovery or the new pass behind it.
    second=$(((RANDOM * 32768 + RANDOM) % (first + total) + 1))
    run "$how1" "$second"
    if [ "$status" -eq 137 ]; then
      killed=2
    else
      note="${note:+$note; }rerun not killed at $second (status $status)"
    fi
    recovered="$(grep -o 'interrupted: [0-9]* files' "$k/out" | head -1 || true)"
    run "$how2" 0
  else
    run "$how1" 0
  fi
  local last="$status" lastHow="$how1"
  [ "$double" -eq 1 ] && lastHow="$how2"
  recovered="${recovered:+$recovered / }$(grep -o 'interrupted: [0-9]* files' "$k/out" |
    head -1 || true)"
  [ "$last" -eq 0 ] || note="${note:+$note; }final rerun status $last: $(tail -1 "$k/out")"
  if [ "$fs" = exfat ]; then
    remountExfat
  fi
  py snapshot "$k/ref" "$k/expected" || note="${note:+$note; }uninterrupted run failed"
  local after undone
  after="$(py check "$folder" "$k/expected")" || result=MISMATCH
  status=0
  XDG_STATE_HOME="$state" "$prefixnum" undo "$folder" >"$k/undo.out" 2>&1 </dev/null || status=$?
  if [ "$status" -eq 4 ] && [ "$lastHow" = bind ]; then
    # Where inodes do not survive a remount, the state folder knows the pass only by the path
    # it was given: undo then needs that path.
    note="${note:+$note; }UNDO-BY-PATH: undo by the folder's own path: $(tail -1 "$k/undo.out")"
    setPath bind
    status=0
    XDG_STATE_HOME="$state" "$prefixnum" undo "$path" >"$k/undo.out" 2>&1 </dev/null || status=$?
    unbind
  fi
  [ "$status" -eq 0 ] || note="${note:+$note; }undo status $status: $(tail -1 "$k/undo.out")"
  if [ "$fs" = exfat ]; then
    remountExfat
  fi
  undone="$(py check "$folder" "$k/expected" first)" || result=MISMATCH
  [ "$last" -eq 0 ] && [ "$status" -eq 0 ] || result=MISMATCH
  local line
  line="$(printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s' "$i" "$kseed" "$variant" \
    "$killed" "$total" "$first" "$second" "$how1" "$([ "$double" -eq 1 ] && echo "$how2")" \
    "$result" "after: $after" "undo: $undone" "${recovered}${note:+; $note}")"
  echo "$line" >>"$results"
  printf '%s %4d %-45s kills=%d at %6d/%-6d %6d %-8s %s %5.1f s\n' "$fs" "$i" "$variant" \
    "$killed" "$first" "$total" "$second" "$how1" "$result" \
    "$(awk -v ms=$(($(millis) - began)) 'BEGIN { print ms / 1000 }')"
  if [ "$result" != ok ]; then
    rm -rf "$work/failed-$fs-$i"
    cp -a "$k" "$work/failed-$fs-$i"
    cp -a "$stateBase" "$work/failed-$fs-$i/k-state"
    echo "  $after | $undone | $note" >&2
    echo "  repeat: $0 --fs $fs --seed $seed --start $i --count 1 --exfat-count 1 --files $n" \
      "--exfat-files $n --work DIR" >&2
  fi
  rm -rf "$k" "$stateBase"
}

campaign() {
  local fs="$1" kills="$2" n="$3" base="$4"
  results="$work/results-$fs-f$n-s$seed.tsv"
  [ "$fresh" -eq 1 ] && rm -f "$results"
  renameCall=""
  local began
  began=$(millis)
  for ((i = start; i < start + kills; i++)); do
    if [ -f "$results" ] && awk -F'\t' -v i="$i" '$1 == i { f = 1 } END { exit !f }' "$results"; then
      continue
    fi
    killOne "$fs" "$i" "$n" "$base"
  done
  echo "$fs: $(((($(millis) - began) + 500) / 1000)) s for this run" >&2
  awk -F'\t' -v fs="$fs" -v n="$n" '
    { runs++; if ($4 == 2) d++; else if ($4 == 1) s++; else none++; if ($10 != "ok") bad++
      if ($13 ~ /UNDO-BY-PATH/) byPath++ }
    END { printf "%s, %d files: %d kills recorded: %d single, %d double (rerun killed too), %d not killed; %d mismatches\n",
      fs, n, runs, s, d, none, bad
      if (byPath) printf "%s: %d undos found the pass only by the bind-mount path it ran through\n", fs, byPath }' "$results"
}

if [ "$mode" = hashes ]; then
  n="${files:-10000}"
  openExfat 4G
  declare -A best
  for kind in equal distinct; do
    py make-equal "$mnt/$kind" "$n" $((sizeKib * 1024)) "$kind"
  done
  for round in 1 2 3; do
    for kind in equal distinct; do
      remountExfat
      export XDG_STATE_HOME="$work/hash-state-$kind"
      began=$(millis)
      "$prefixnum" number --by name "$mnt/$kind" >/dev/null 2>&1 </dev/null
      took=$(($(millis) - began))
      echo "round $round, $kind dates: ${took} ms, $(py hashed "$XDG_STATE_HOME/prefix-numbers")"
      if [ -z "${best[$kind]:-}" ] || [ "$took" -lt "${best[$kind]}" ]; then
        best[$kind]=$took
      fi
      "$prefixnum" undo "$mnt/$kind" >/dev/null 2>&1 </dev/null
    done
  done
  echo "exFAT, $n files of $sizeKib KiB, prefixnum number --by name, best of 3:"
  echo "  one size and one date (every file hashed): ${best[equal]} ms"
  echo "  one size, distinct dates (none hashed):    ${best[distinct]} ms"
  exit 0
fi

if [ -z "$onlyFs" ] || [ "$onlyFs" = ext4 ]; then
  campaign ext4 "$count" "${files:-20000}" "$work"
fi
if { [ -z "$onlyFs" ] || [ "$onlyFs" = exfat ]; } && [ "$exfatCount" -gt 0 ]; then
  openExfat 2G
  campaign exfat "$exfatCount" "$exfatFiles" "$mnt"
fi
