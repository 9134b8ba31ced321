#!/usr/bin/env bash
# Saves docs/windows-window.png: remplacer.exe from build-windows/ under Wine, on
# a virtual X display with a window manager for the frame (Xvfb, openbox,
# xdotool, ImageMagick).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export DISPLAY=:83 WINEPREFIX=$root/build-windows/wine-prefix WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $openbox $xvfb 2>/dev/null || true' EXIT
sleep 1
openbox >/dev/null 2>&1 &
openbox=$!
/usr/lib/wine/wine64 "$root/build-windows/app/win32/remplacer.exe" &
app=$!
window=''
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name '^Remplacer un mot dans un fichier texte $' | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
sleep 2
import -window "$window" -frame "$root/docs/windows-window.png"
