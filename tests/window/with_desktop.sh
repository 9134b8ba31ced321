#!/usr/bin/env bash
# Runs a command on a virtual X server (Xvfb) with a window manager (openbox), as
# on a desktop, where windows are framed only after they are shown.
# Usage: with_desktop.sh COMMAND [ARGUMENT...]
# The first free display from :72 to :78 is taken; QT_QPA_PLATFORM is set to xcb
# and REMPLACER_DESKTOP to the display.
set -euo pipefail

server=
manager=
cleanup() {
  [[ -n $manager ]] && kill "$manager" 2>/dev/null
  [[ -n $server ]] && kill "$server" 2>/dev/null
  wait 2>/dev/null || true
}
trap cleanup EXIT

start_desktop() {
  for number in 72 73 74 75 76 77 78; do
    [[ -e /tmp/.X$number-lock ]] && continue
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 100); do
      xdpyinfo -display ":$number" >/dev/null 2>&1 && break
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    # A server that lost the display to another one quits at once; whichever
    # answered may then be the other one's, so look again a moment later.
    sleep 0.3
    if kill -0 "$server" 2>/dev/null && xdpyinfo -display ":$number" >/dev/null 2>&1; then
      export DISPLAY=":$number"
      break
    fi
    server=
  done
  [[ -n $server ]] || { echo "no X display could be started from :72 to :78" >&2; exit 1; }

  openbox >/dev/null 2>&1 &
  manager=$!
  # The manager is running once it has named itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  # It names itself before it has finished taking over the screen.
  sleep 1
}

export QT_QPA_PLATFORM=xcb
start_desktop
export REMPLACER_DESKTOP=$DISPLAY
"$@"
