#!/usr/bin/env bash
# Installs what building and running the two programs needs, if missing,
# builds them alone (no test, no benchmark), and starts the window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
remplacer_install_missing "${REMPLACER_RUN_PACKAGES[@]}"
echo "== Construction de remplacer et remplacer-cli dans build/"
remplacer_build_programs
if [ -x build/app/qt/remplacer ]; then
  exec build/app/qt/remplacer "$@"
fi
exec build/cli/remplacer-cli --help
