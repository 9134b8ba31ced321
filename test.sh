#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: the Linux
# programs, then the Windows ones under Wine.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
remplacer_install_missing "${REMPLACER_RUN_PACKAGES[@]}" "${REMPLACER_TEST_PACKAGES[@]}" \
  "${REMPLACER_WINDOWS_PACKAGES[@]}"
remplacer_build
ctest --preset linux -j "$(nproc)"
remplacer_build_windows
ctest --preset windows -j "$(nproc)"
