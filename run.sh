#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
remplacer_install_missing
remplacer_build >/dev/null
if [ -x build/app/qt/remplacer ]; then
  exec build/app/qt/remplacer "$@"
fi
exec build/cli/remplacer-cli --help
