#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: the Linux
# programs, then the Windows ones under Wine.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
remplacer_install_missing "${REMPLACER_RUN_PACKAGES[@]}" "${REMPLACER_TEST_PACKAGES[@]}" \
  "${REMPLACER_WINDOWS_PACKAGES[@]}"
remplacer_build
remplacer_ctest linux -j "$(nproc)"
remplacer_build_windows
remplacer_ctest windows -j "$(nproc)"
