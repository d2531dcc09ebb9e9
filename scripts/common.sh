# Shared by the set-up commands: installs what the build needs on a Debian machine, once.
set -euo pipefail

PN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages every build needs; scripts add their own on top. zlib: PNG files keep Exif data
# compressed in text chunks, which the capture-time reader inflates.
PN_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libicu-dev libcli11-dev nlohmann-json3-dev zlib1g-dev
  qt6-base-dev
)
# The sizes of the program's PNG icons (scripts/icons draws them, the package installs them).
PN_ICON_SIZES=(16 22 24 32 48 64 128 256)
# exfat-fuse and exfatprogs: the end-to-end test of a file system without hard links or
# RENAME_NOREPLACE (it skips where the machine cannot mount one). locales: the sources localedef
# makes the Turkish locale from, in which the C library folds no 'I'.
PN_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev exfat-fuse exfatprogs
  clang-format-14 bash-completion locales)
# The Windows build and its tests (scripts/test-windows): the MinGW-w64 cross compiler (the POSIX
# thread model, for std::thread), zlib built for it, GoogleTest's sources to build with it, Wine
# to run the tests, the locale sources Wine's languages are made from (localedef), the X server
# without a screen that the Win32 window's tests draw on, and Wine's own fonts: without them Wine
# draws the window's Tahoma in a wider font that the texts laid out for it do not fit. strace
# kills the Linux tool at a chosen rename, leaving the pass that prefixnum.exe then puts back; the
# Linux tool is built for that with g++, ICU and zlib.
PN_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine64 locales xvfb
  fonts-wine strace g++ pkg-config libicu-dev zlib1g-dev)
# What scripts/package-windows needs on top: NSIS's makensis makes the installer.
PN_WINDOWS_PACKAGE_PACKAGES=(nsis)
# What scripts/package needs on top of the build: dpkg-shlibdeps finds the package's dependencies.
PN_PACKAGE_PACKAGES=(dpkg-dev)
# What checks a package the way Debian and the desktops read it (tests/package/check_deb.sh).
PN_PACKAGE_CHECK_PACKAGES=(lintian desktop-file-utils appstream man-db file bash-completion)

pn_install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
}

# pn_configure BUILD_DIR [cmake options...]
pn_configure() {
  local dir="$1"
  shift
  local generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$PN_ROOT" -B "$dir" "${generator[@]}" "$@" >&2
  else
    cmake "$dir" "$@" >/dev/null
  fi
}

pn_jobs() { nproc 2>/dev/null || echo 2; }
