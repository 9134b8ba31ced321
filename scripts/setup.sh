# Sourced by run.sh, test.sh and .ci/run: installs the Debian packages asked
# for, only those that are missing, and configures and builds into build/.
set -euo pipefail

# Building and running the two Linux programs: what ./run.sh installs.
REMPLACER_RUN_PACKAGES=(g++ cmake make pkg-config libicu-dev qt6-base-dev libgl-dev
  libqt6svg6 qt6-translations-l10n)  # Qt loads them at run time: the icon; its French texts

# Every Linux test, besides the above: what ./test.sh adds.
REMPLACER_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev  # clang: the fuzzing build in .ci/run; its FuzzedDataProvider.h
                               # also decodes the seeds replayed in the ordinary tests
  xvfb openbox x11-utils       # the windows' tests under an X server and window manager,
  wmctrl xdotool               # driven as a user and a desktop drive them
  desktop-file-utils appstream # validating the desktop entry and the AppStream metadata
  dpkg-dev file lintian        # cpack -G DEB: dpkg-shlibdeps; the package's checks
  e2fsprogs xfsprogs btrfs-progs bindfs fuse3)  # loop images of ext4, xfs and btrfs for the
                               # power cuts (mkfs, xfs_io's shutdown, FUSE mounted over
                               # them) and the short-disk tests

# The Windows programs and their tests, under Wine: what ./test.sh adds too.
REMPLACER_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64
  googletest                   # its sources, built with the cross compiler
  nsis unzip)                  # the Windows installer and zip

# Installs those of the given packages that are missing.
remplacer_install_missing() {
  local missing=()
  for package in "$@"; do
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

# Runs ctest with the preset given and the arguments after it. When a test
# fails, the output of each failed one is printed again at the end, where the
# reader of a long log looks first.
remplacer_ctest() {
  local preset=$1 status=0
  shift
  (cd "$(remplacer_root)" && ctest --preset "$preset" "$@") || status=$?
  [ "$status" -eq 0 ] && return 0
  local folder=build-$preset
  [ "$preset" = linux ] && folder=build
  echo "== What the failed tests printed"
  awk '/^[0-9]+\/[0-9]+ Testing: / { section = "" }
       { section = section $0 "\n" }
       /^Test Failed\.$/ { printf "%s", section }' \
    "$(remplacer_root)/$folder/Testing/Temporary/LastTest.log" | head -n 600 || true
  return "$status"
}

remplacer_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

# The two Linux programs alone, built into build/ (the run preset in
# CMakePresets.json): no test, no benchmark.
remplacer_build_programs() {
  (cd "$(remplacer_root)" && cmake --preset run "$@" && cmake --build --preset run -j "$(nproc)")
}

# The Linux programs and their tests, built into build/ (the linux preset).
remplacer_build() {
  (cd "$(remplacer_root)" && cmake --preset linux "$@" && cmake --build --preset linux -j "$(nproc)")
}

# The Windows programs, cross-built into build-windows/ (the windows preset).
remplacer_build_windows() {
  local root
  root=$(remplacer_root)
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
