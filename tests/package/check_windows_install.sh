#!/usr/bin/env bash
# Checks the Windows installer under Wine: it asks for administrator rights, a silent install
# puts the files, the Start-menu shortcut to the window and the uninstall key in place, the
# installed prefixnum.exe numbers a folder, and a silent uninstall leaves no file, shortcut or
# key behind.
#   check_windows_install.sh SETUP.EXE
# Runs in the Wine prefix of WINEPREFIX (scripts/test-windows sets it up).
set -euo pipefail

setup="$1"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# No menu entries or file associations written to this machine's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Prefix Numbers'
installed="$WINEPREFIX/drive_c/Program Files/Prefix Numbers"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Prefix Numbers.lnk"
files=(PrefixNumbers.exe prefixnum.exe LICENSE.txt README.md THIRD-PARTY-NOTICES.txt uninstall.exe)
failures=0
fail() {
  echo "check_windows_install: $*" >&2
  failures=$((failures + 1))
}

# wineserver -w waits for the server to end, which a persistent one (scripts/test-windows starts
# one for the tests) never does: it is ended here, so each server ends with its last program.
"$wineserver" -k >/dev/null 2>&1 || true

# Wine runs everything elevated, so the request itself is what can be checked.
grep -aq 'requestedExecutionLevel level="requireAdministrator"' "$setup" ||
  fail "the installer's manifest does not ask for administrator rights"

"$wine" "$setup" /S </dev/null >/dev/null 2>&1 || fail "the silent install failed ($?)"
"$wineserver" -w
for file in "${files[@]}"; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut: $shortcut"
grep -aq 'PrefixNumbers.exe' "$shortcut" 2>/dev/null || fail "the shortcut does not start PrefixNumbers.exe"
values="$("$wine" reg query "$key" /reg:64 </dev/null 2>/dev/null | tr -d '\r')"
for value in DisplayName DisplayVersion Publisher DisplayIcon UninstallString \
  QuietUninstallString EstimatedSize; do
  grep -q "^ *$value " <<<"$values" || fail "no $value in the uninstall key"
done
grep -q '^ *QuietUninstallString .*uninstall.exe" /S$' <<<"$values" ||
  fail "QuietUninstallString does not uninstall silently: $values"

# A real pass with the installed tool.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
: >"$work/b.jpg"
: >"$work/a.jpg"
out="$("$wine" "C:\\Program Files\\Prefix Numbers\\prefixnum.exe" number --verbose \
  "Z:${work//\//\\}" </dev/null 2>/dev/null | tr -d '\r')" || fail "the installed tool failed"
[ "$out" = $'a.jpg -> 1_a.jpg\nb.jpg -> 2_b.jpg' ] || fail "the installed tool printed: $out"
[ -f "$work/1_a.jpg" ] && [ -f "$work/2_b.jpg" ] || fail "the installed tool renamed: $(ls "$work")"

# The uninstaller copies itself to the temporary folder and runs from there: wait for it.
"$wine" "C:\\Program Files\\Prefix Numbers\\uninstall.exe" /S </dev/null >/dev/null 2>&1 ||
  fail "the silent uninstall failed ($?)"
"$wineserver" -w
[ ! -e "$installed" ] || fail "left behind: $(ls -A "$installed")"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is left"
if "$wine" reg query "$key" /reg:64 </dev/null >/dev/null 2>&1; then
  fail "the uninstall key is left"
fi

[ "$failures" -eq 0 ] || exit 1
echo "check_windows_install: installed, ran and uninstalled $(basename "$setup")" >&2
