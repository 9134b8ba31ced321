#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: the Linux
# programs, then the Windows ones under Wine.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
remplacer_install_missing
remplacer_build
ctest --test-dir build --output-on-failure -j "$(nproc)" -E '^Desktop\.At'
# Now and then (one start in five here) a freshly started window manager frames
# nothing and the run stalls; the cause was not found. The tests under it get up
# to three tries: a real fault fails them all.
ctest --test-dir build --output-on-failure -R '^Desktop\.At' --repeat until-pass:3
remplacer_build_windows
ctest --preset windows -j "$(nproc)"
