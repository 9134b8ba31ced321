#!/usr/bin/env bash
# Saves docs/windows-window.png: remplacer.exe from build-windows/ under Wine, on
# a virtual X display with a window manager for the frame (Xvfb, openbox,
# xdotool, ImageMagick).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# On a desktop of its own: a virtual X server with a window manager.
if [[ -z ${REMPLACER_DESKTOP:-} ]]; then exec "$root/tests/window/with_desktop.sh" "$0"; fi
export WINEPREFIX=$root/build-windows/wine-prefix WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=
/usr/lib/wine/wine64 "$root/build-windows/app/win32/remplacer.exe" &
app=$!
trap 'kill $app 2>/dev/null || true' EXIT
window=''
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name '^Remplacer un mot dans un fichier texte $' | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
sleep 2
import -window "$window" -frame "$root/docs/windows-window.png"
