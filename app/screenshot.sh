#!/usr/bin/env bash
# Starts the real window on a virtual X server and saves a picture of it.
# Usage: app/screenshot.sh [program] [picture]
# Needs Xvfb (xvfb), xwininfo and xdpyinfo (x11-utils) and import (imagemagick).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/app/remplacer}
picture=${2:-$root/docs/window.png}
display=:${SCREENSHOT_DISPLAY:-97}
title="Remplacer un mot dans un fichier texte "

Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
app=
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 100); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && break
  sleep 0.1
done

DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" &
app=$!

info=
for _ in $(seq 100); do
  if info=$(xwininfo -display "$display" -name "$title" 2>/dev/null) &&
     grep -q 'Map State: IsViewable' <<<"$info"; then
    break
  fi
  info=
  sleep 0.1
done
[[ -n $info ]] || { echo "the window did not appear" >&2; exit 1; }
sleep 1  # let it paint

field() { awk -F: -v name="$1" '$1 ~ name { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
x=$(field 'Absolute upper-left X')
y=$(field 'Absolute upper-left Y')
width=$(field 'Width')
height=$(field 'Height')

mkdir -p "$(dirname "$picture")"
import -display "$display" -window root -crop "${width}x${height}+${x}+${y}" +repage "$picture"
echo "$picture: ${width}x${height} at ${x},${y}"
