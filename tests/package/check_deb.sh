#!/usr/bin/env bash
# Checks a built prefix-numbers package the way Debian and the desktops read it:
#   check_deb.sh PACKAGE.deb
# lintian, the files and their modes, the desktop entry, the metainfo, the manual pages and a
# simulated install. With CI=true it also installs the package for real, tries it and purges it.
set -euo pipefail
deb="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== package: $*" >&2; }

app=org.example.PrefixNumbers
icon_sizes=(16 22 24 32 48 64 128 256)

step "lintian"
lintian --fail-on error,warning --display-info "$deb" >&2 || fail "lintian reports errors or warnings"

step "files, owners and modes"
dpkg -x "$deb" "$root"
expected=(
  ./usr/bin/PrefixNumbers
  ./usr/bin/prefixnum
  ./usr/share/applications/$app.desktop
  ./usr/share/bash-completion/completions/prefixnum
  ./usr/share/doc/prefix-numbers/changelog.gz
  ./usr/share/doc/prefix-numbers/copyright
  ./usr/share/icons/hicolor/scalable/apps/$app.svg
  ./usr/share/man/man1/PrefixNumbers.1.gz
  ./usr/share/man/man1/prefixnum.1.gz
  ./usr/share/metainfo/$app.metainfo.xml
)
for size in "${icon_sizes[@]}"; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) \
  <(cd "$root" && find . ! -type d | LC_ALL=C sort) >&2 ||
  fail "the package's files differ from the list above (< missing, > unexpected)"
wrong_dirs="$(cd "$root" && find . -type d ! -perm 0755)"
[ -z "$wrong_dirs" ] || fail "folders not 0755: $wrong_dirs"
wrong_files="$(cd "$root" && find . -type f ! -path './usr/bin/*' ! -perm 0644)"
[ -z "$wrong_files" ] || fail "files not 0644: $wrong_files"
wrong_programs="$(cd "$root" && find ./usr/bin -type f ! -perm 0755)"
[ -z "$wrong_programs" ] || fail "programs not 0755: $wrong_programs"
owners="$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '{print $2}' | sort -u)"
[ "$owners" = "root/root" ] || fail "owners are not all root/root: $owners"
for size in "${icon_sizes[@]}"; do
  picture="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png"
  file -b "$picture" | grep -q "^PNG image data, $size x $size," ||
    fail "the ${size}x${size} icon is $(file -b "$picture")"
done
for page in "$root"/usr/share/man/man1/*.gz "$root"/usr/share/doc/prefix-numbers/changelog.gz; do
  file -b "$page" | grep -q "^gzip compressed data, max compression, from Unix" ||
    fail "$page is not gzip -9n: $(file -b "$page")"
done

step "desktop entry"
desktop_output="$(desktop-file-validate "$root/usr/share/applications/$app.desktop" 2>&1)" ||
  fail "desktop-file-validate refuses the entry"
[ -z "$desktop_output" ] || echo "$desktop_output" >&2
# A MimeType of inode/directory would make us the folder opener wherever the desktop sets none,
# and so the opener of our own Explorer box.
if grep -q '^MimeType=' "$root/usr/share/applications/$app.desktop"; then
  fail "the desktop entry claims a MimeType"
fi

step "metainfo"
appstreamcli validate-tree --no-net "$root" >&2 || fail "appstreamcli refuses the metainfo"

step "manual pages"
for page in "$root"/usr/share/man/man1/*.gz; do
  warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man warns about $(basename "$page"): $warnings"
done

step "apt-get install --simulate"
apt-get install --simulate "$deb" >"$scratch/simulate.log" 2>&1 || {
  cat "$scratch/simulate.log" >&2
  fail "apt-get cannot install the package"
}

if [ "${CI:-}" = "true" ]; then
  step "a real install (CI)"
  # Without the recommended packages: the programs must run on what the package depends on, and
  # the purge below then leaves the machine as it found it.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >&2 ||
    fail "the install failed"
  [ "$(man -w prefixnum 2>&1)" = /usr/share/man/man1/prefixnum.1.gz ] ||
    fail "man -w prefixnum gives $(man -w prefixnum 2>&1)"
  completion="$(bash -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader prefixnum; complete -p prefixnum' 2>&1)"
  [ "$completion" = "complete -F _prefixnum prefixnum" ] ||
    fail "bash-completion does not load the completion: $completion"
  version="$(prefixnum --version 2>&1)"
  [ "$version" = "prefixnum $(dpkg-deb -f "$deb" Version)" ] || fail "prefixnum --version: $version"
  for program in /usr/bin/prefixnum /usr/bin/PrefixNumbers; do
    if ldd "$program" | grep -q "not found"; then
      fail "$program misses libraries: $(ldd "$program" | grep "not found")"
    fi
  done
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq prefix-numbers >&2 || fail "the purge failed"
  if dpkg-query -W -f='${Status}' prefix-numbers 2>/dev/null | grep -q 'install ok installed'; then
    fail "the package is still installed after the purge"
  fi
  [ ! -e /usr/bin/prefixnum ] || fail "/usr/bin/prefixnum is left after the purge"
fi

[ "$failures" -eq 0 ] || exit 1
echo "The package passed every check: $deb" >&2
