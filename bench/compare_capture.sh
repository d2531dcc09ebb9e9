#!/usr/bin/env bash
# Times whole `prefixnum number --by capture` passes (process start included) side by side with
# `--by picture` passes, and measures how many bytes the capture order reads per file:
#
#   jpeg   COUNT copies of a camera JPEG with their own capture dates, as compare_picture.sh makes
#          them: the capture pass against the picture pass over the same folder (goal: 1.1x).
#   card   a camera card of COUNT files: 40% JPEG copies, 20% CR2 copies named like JPEGs (RAW +
#          JPEG), 5% each of CR3, RW2 and RAF copies, 10% MOV copies, 10% XMP sidecars of the
#          CR2s and 5% HEIC copies. RAW files are 25 MB and videos 250 MB, sparse: the sample's
#          real bytes, then holes; each video is ftyp, a 64-bit mdat, then the sample's moov at the
#          end, as cameras write them. The capture pass against the picture pass (goal: 1.5x).
#   bytes  the bytes the capture order reads from each JPEG, RAW and video copy (strace), at 25 MB
#          and at 250 MB: they should not grow with the file.
#
#   bench/compare_capture.sh [BUILD_DIR] [COUNT]
#
# BUILD_DIR defaults to build/reader-release (configured and built Release here when missing);
# COUNT defaults to 10000. PN_BENCH_DIR chooses where the folders are made (default:
# BUILD_DIR/bench-capture); PN_BENCH_RUNS the runs per case (default 3, best kept);
# PN_BENCH_CASES which cases run (default "jpeg card bytes"); PN_RAW_FIXTURES the folder of the
# RAW, HEIC and MOV samples (default tests/fixtures/raw).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/reader-release}"
count="${2:-10000}"
runs="${PN_BENCH_RUNS:-3}"
cases="${PN_BENCH_CASES:-jpeg card bytes}"
raw="${PN_RAW_FIXTURES:-$root/tests/fixtures/raw}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPN_BUILD_GUI=OFF \
    -DPN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target prefixnum bare_picture_loop >/dev/null

prefixnum="$build/src/cli/prefixnum"
loop="$build/bench/bare_picture_loop"
template="$root/tests/fixtures/jpeg/Canon_40D.jpg"
work="${PN_BENCH_DIR:-$build/bench-capture}"
# prefixnum writes its debug log and journal into its state folder, not the user's.
export XDG_STATE_HOME="$work/state"
rm -rf "$work/jpeg" "$work/card" "$work/bytes" "$work/pass"
mkdir -p "$work"

# be32 N / be64 N: N as 4 or 8 big-endian bytes, for printf.
be32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) \
  $(($1 >> 8 & 255)) $(($1 & 255)); }
be64() { printf '%s%s' "$(be32 $(($1 >> 32)))" "$(be32 $(($1 & 0xffffffff)))"; }

# The top-level box of type TYPE in FILE, written to OUT.
extract_box() {
  local file="$1" type="$2" out="$3" offset=0 size name
  local length
  length=$(stat -c %s "$file")
  while [ "$offset" -lt "$length" ]; do
    size=$(od -An -tu4 --endian=big -j "$offset" -N 4 "$file" | tr -d ' ')
    name=$(dd if="$file" bs=1 skip=$((offset + 4)) count=4 status=none)
    if [ "$size" -eq 1 ]; then
      size=$(od -An -tu8 --endian=big -j $((offset + 8)) -N 8 "$file" | tr -d ' ')
    elif [ "$size" -eq 0 ]; then
      size=$((length - offset))
    fi
    if [ "$name" = "$type" ]; then
      dd if="$file" of="$out" bs=1M iflag=skip_bytes,count_bytes skip="$offset" count="$size" \
        status=none
      return 0
    fi
    [ "$size" -ge 8 ] || break
    offset=$((offset + size))
  done
  echo "no $type box in $file" >&2
  return 1
}

# sparse_copy SAMPLE BYTES OUT: the sample's bytes, then a hole up to BYTES.
sparse_copy() {
  cp "$1" "$3"
  truncate -s "$2" "$3"
}

# moov_last MOOV BYTES OUT: ftyp, a 64-bit mdat of holes, and the movie box at the end.
moov_last() {
  local moov="$1" bytes="$2" out="$3" moovSize mdatSize
  moovSize=$(stat -c %s "$moov")
  mdatSize=$((bytes - 20 - moovSize))
  {
    printf '%b' "$(be32 20)ftypqt  $(be32 0)qt  "
    printf '%b' "$(be32 1)mdat$(be64 "$mdatSize")"
  } >"$out"
  truncate -s $((20 + mdatSize)) "$out"
  cat "$moov" >>"$out"
}

# Templates of each kind at each size, made once.
make_templates() {
  local t="$work/templates"
  [ -d "$t" ] && return 0
  mkdir -p "$t"
  extract_box "$raw/QuickTime.mov" moov "$t/moov"
  for mb in 25 250; do
    sparse_copy "$template" $((mb << 20)) "$t/$mb.jpg"
    sparse_copy "$raw/CanonRaw.cr2" $((mb << 20)) "$t/$mb.cr2"
    sparse_copy "$raw/CanonRaw.cr3" $((mb << 20)) "$t/$mb.cr3"
    sparse_copy "$raw/Panasonic.rw2" $((mb << 20)) "$t/$mb.rw2"
    sparse_copy "$raw/FujiFilm.raf" $((mb << 20)) "$t/$mb.raf"
    moov_last "$t/moov" $((mb << 20)) "$t/$mb.mov"
  done
}

# copies TEMPLATE FOLDER PREFIX FROM TO SUFFIX: FOLDER/PREFIX<n>SUFFIX for n in FROM..TO-1.
copies() {
  local n
  for ((n = $4; n < $5; n++)); do
    cp --sparse=always "$1" "$(printf '%s/%s%06d%s' "$2" "$3" "$n" "$6")"
  done
}

make_jpeg() {
  mkdir -p "$1"
  "$loop" generate "$1" "$2" "$template"
}

make_card() {
  local folder="$1" n="$2"
  local jpegs=$((n * 40 / 100)) cr2=$((n * 20 / 100)) each=$((n * 5 / 100))
  local movs=$((n * 10 / 100)) xmps=$((n * 10 / 100))
  local heics=$((n - jpegs - cr2 - 3 * each - movs - xmps))
  make_jpeg "$folder" "$jpegs"
  # The generator names its copies "picture NNNNNN.jpg" from 0: the first CR2s share their names.
  copies "$work/templates/25.cr2" "$folder" "picture " 0 "$cr2" .CR2
  local i
  for ((i = 0; i < xmps; i++)); do
    printf '<x:xmpmeta xmlns:x="adobe:ns:meta/"/>\n' >"$(printf '%s/picture %06d.CR2.xmp' "$folder" "$i")"
  done
  copies "$work/templates/25.cr3" "$folder" "canon " 0 "$each" .CR3
  copies "$work/templates/25.rw2" "$folder" "lumix " 0 "$each" .RW2
  copies "$work/templates/25.raf" "$folder" "fuji " 0 "$each" .RAF
  copies "$work/templates/250.mov" "$folder" "clip " 0 "$movs" .MOV
  copies "$raw/QuickTime.heic" "$folder" "phone " 0 "$heics" .HEIC
}

# seconds FOLDER ORDER: the wall time of one pass over a fresh copy of FOLDER.
seconds() {
  local pass="$work/pass" start end
  rm -rf "$pass" "$XDG_STATE_HOME"
  cp -a --sparse=always "$1" "$pass"
  sync
  start=$(date +%s.%N)
  "$prefixnum" number --by "$2" "$pass" >/dev/null 2>&1 </dev/null
  end=$(date +%s.%N)
  rm -rf "$pass"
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

# side_by_side NAME FOLDER GOAL: the picture pass, then the capture pass over the same folder.
side_by_side() {
  local picture capture files
  files=$(find "$2" -maxdepth 1 -type f | wc -l)
  picture=$(best "$2" picture)
  capture=$(best "$2" capture)
  awk -v n="$1" -v c="$files" -v t="$picture" \
    'BEGIN { printf "%-6s %-7s %-34s %8.3f %8.2f\n", n, c, "prefixnum number --by picture", t, 1 }'
  awk -v n="$1" -v c="$files" -v t="$capture" -v b="$picture" -v g="$3" \
    'BEGIN { printf "%-6s %-7s %-34s %8.3f %8.2f  (goal %s)\n", n, c, "prefixnum number --by capture", t, t / b, g }'
}

# Bytes the capture order reads from each file of FOLDER, by the file's kind and size.
bytes_read() {
  local folder="$work/bytes" trace="$work/bytes.trace" kinds="jpg cr2 cr3 rw2 raf mov" copies=20
  local kind mb
  rm -rf "$folder" "$XDG_STATE_HOME"
  mkdir -p "$folder"
  for kind in $kinds; do
    for mb in 25 250; do
      copies "$work/templates/$mb.$kind" "$folder" "$kind-$mb " 0 "$copies" ".$kind"
    done
  done
  strace -f -y -e trace=read,pread64,readv,preadv,preadv2 -o "$trace" \
    "$prefixnum" number --by capture --dry-run "$folder" >/dev/null 2>&1 </dev/null
  printf '%-6s %-7s %-12s %s\n' kind size "bytes/file" "files read"
  awk -v folder="$folder/" -v kinds="$kinds" -v copies="$copies" '
    index($0, folder) && / = [0-9]+$/ {
      name = substr($0, index($0, folder) + length(folder))
      name = substr(name, 1, index(name, ">") - 1)
      split(name, parts, " ")
      bytes[parts[1]] += $NF
      if (!((parts[1], name) in seen)) {
        seen[parts[1], name] = 1
        files[parts[1]]++
      }
    }
    END {
      n = split(kinds, kind, " ")
      for (i = 1; i <= n; i++) {
        for (mb = 25; mb <= 250; mb += 225) {
          k = kind[i] "-" mb
          printf "%-6s %-7s %-12d %d of %d\n", kind[i], mb " MB", bytes[k] / copies, files[k], copies
        }
      }
    }' "$trace"
  rm -rf "$folder" "$trace"
}

if [[ " $cases " == *" jpeg "* || " $cases " == *" card "* ]]; then
  printf '%-6s %-7s %-34s %8s %8s\n' case files pass seconds "x picture"
fi
for c in $cases; do
  case $c in
    jpeg)
      make_jpeg "$work/jpeg" "$count"
      side_by_side jpeg "$work/jpeg" 1.1
      rm -rf "$work/jpeg"
      ;;
    card)
      make_templates
      make_card "$work/card" "$count"
      side_by_side card "$work/card" 1.5
      rm -rf "$work/card"
      ;;
    bytes)
      make_templates
      if command -v strace >/dev/null; then
        bytes_read
      else
        echo "bytes: strace is not installed"
      fi
      ;;
    *)
      echo "unknown case $c" >&2
      exit 2
      ;;
  esac
done
