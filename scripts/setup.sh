# Sourced by run.sh and test.sh: installs the Debian packages the build needs,
# only those that are missing, then configures and builds into build/.
set -euo pipefail

REMPLACER_PACKAGES=(g++ cmake make pkg-config libicu-dev libgtest-dev libgmock-dev
  libbenchmark-dev qt6-base-dev libgl-dev libqt6svg6 qt6-translations-l10n
  clang-14 libclang-rt-14-dev  # clang: the fuzzing build in .ci/run; its FuzzedDataProvider.h
                               # also decodes the seeds replayed in the ordinary tests
  xvfb openbox x11-utils wmctrl # the window's tests under an X server and window manager
                               # (wmctrl closes a window as a desktop does)
  desktop-file-utils appstream # validating the desktop entry and the AppStream metadata
  dpkg-dev file lintian        # cpack -G DEB: dpkg-shlibdeps; the package's checks
  g++-mingw-w64-x86-64-posix wine64 googletest xdotool  # the Windows programs, under Wine
  nsis unzip                   # the Windows installer and zip
  e2fsprogs xfsprogs btrfs-progs bindfs fuse3)  # loop images of ext4, xfs and btrfs for the
                               # power cuts (mkfs, xfs_io's shutdown, FUSE mounted over
                               # them) and the short-disk tests

remplacer_install_missing() {
  local missing=()
  for package in "${REMPLACER_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installation de : ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# The Linux programs and their tests, built into build/ (the linux preset in
# CMakePresets.json).
remplacer_build() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  (cd "$root" && cmake --preset linux "$@" && cmake --build --preset linux -j "$(nproc)")
}

# The Windows programs, cross-built into build-windows/ (the windows preset).
remplacer_build_windows() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  (cd "$root" && cmake --preset windows "$@" && cmake --build --preset windows -j "$(nproc)")
  # Wine makes the tests' prefix on first use. It is made here, once: tests
  # started side by side on a fresh machine race to make it, and one of them
  # once failed that way, without a word of output.
  local prefix=$root/build-windows/wine-prefix
  if [[ ! -d $prefix ]]; then
    WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
      /usr/lib/wine/wine64 wineboot --init
    WINEPREFIX=$prefix /usr/lib/wine/wineserver --wait
  fi
}
