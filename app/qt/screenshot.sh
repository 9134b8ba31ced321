#!/usr/bin/env bash
# Starts the real program on a virtual X server with a window manager (openbox)
# and saves pictures of its window, of "Traitement terminé" and of a failure box.
# Usage: app/qt/screenshot.sh [program] [folder]
# Installs what it needs (Xvfb, openbox, x11-utils, xdotool, ImageMagick) if missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:-$root/build/app/qt/remplacer}
folder=${2:-$root/docs}
title="Remplacer un mot dans un fichier texte "
source "$root/scripts/setup.sh"
remplacer_install_missing xvfb openbox x11-utils xdotool imagemagick

# On a desktop of its own: a virtual X server with a window manager.
if [[ -z ${REMPLACER_DESKTOP:-} ]]; then
  exec "$root/tests/window/with_desktop.sh" "$0" "$program" "$folder"
fi

work=$(mktemp -d /tmp/remplacer-screenshot.XXXXXX)
app=
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The id of the visible window named exactly $1, once there is one.
window_named() {
  local id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      echo "$id"
      return
    done
    sleep 0.1
  done
  echo "no window named \"$1\" appeared" >&2
  exit 1
}

# Saves the window $1 with the frame the window manager put around it as the
# picture $2.
picture() {
  sleep 1  # framed, centred and painted
  local inside x y width height left right top bottom
  inside=$(xwininfo -id "$1")
  field() { awk -F: -v name="$1" '$1 ~ name { gsub(/ /, "", $2); print $2 }' <<<"$inside"; }
  IFS=', ' read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | cut -d= -f2)
  x=$(($(field 'Absolute upper-left X') - left))
  y=$(($(field 'Absolute upper-left Y') - top))
  width=$(($(field 'Width') + left + right))
  height=$(($(field 'Height') + top + bottom))
  mkdir -p "$folder"
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$folder/$2"
  echo "$folder/$2: ${width}x${height} at ${x},${y}"
}

# Runs one command: clicks "Executer" and types $1 in the open dialog.
command_on() {
  xdotool windowactivate --sync "$window" key --clearmodifiers space
  window_named "Ouvrir" >/dev/null
  sleep 0.5
  xdotool type --delay 5 "$1"
  xdotool key Return
}

LC_ALL=C.UTF-8 "$program" &
app=$!
window=$(window_named "$title")
picture "$window" window.png

printf 'extern int a;\nEXTERN\n' >"$work/texte.txt"
command_on "$work/texte.txt"
box=$(window_named "$(basename "$program")")
picture "$box" done.png
xdotool key Escape

command_on "$work/un dossier qui n'existe pas/texte.txt"
box=$(window_named "$(basename "$program")")
picture "$box" failure.png
xdotool key Escape
