#!/usr/bin/env bash
# remplacer.exe under Wine, on a virtual X display with a window manager
# (openbox, both started by with_desktop.sh): closing the window while a
# command runs, the way a desktop does it (the manager's close request, as its
# close box or a taskbar sends it, and its Alt+F4), stops the command and ends
# the program, leaving the file as it was.
# The command waits meanwhile for the lock that lock_holder.exe holds, so it
# still runs when the close comes, however fast the machine.
# Usage: close_test.sh REMPLACER_EXE PROBE_EXE LOCK_HOLDER_EXE WINE_COMMAND...
set -euo pipefail
app=$1 probe=$2 holder=$3
shift 3
wine=("$@")

scratch=$(mktemp -d /tmp/windows-close-test.XXXXXX)
app_pid='' holder_pid=''
cleanup() {
  # Wine's programs may ignore SIGTERM; these are this test's own.
  for pid in "$app_pid" "$holder_pid"; do
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Waits until a window titled exactly $1 is shown.
wait_for() {
  for _ in $(seq 1 150); do
    "${wine[@]}" "$probe" "$1" 2>/dev/null | grep -q . && return 0
    sleep 0.2
  done
  return 1
}
# Waits for process $1 to end; the bound only keeps a broken build from hanging.
wait_for_end() {
  for _ in $(seq 1 150); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.2
  done
  return 1
}
windows_path() { echo "Z:${1//\//\\}"; }

form="Remplacer un mot dans un fichier texte "
content=$'extern int a;\nEXTERN\n'
for how in request alt+F4; do
  mkdir "$scratch/$how"
  file=$scratch/$how/locked.txt
  printf '%s' "$content" >"$file"
  "${wine[@]}" "$holder" "$(windows_path "$file")" >"$scratch/held" &
  holder_pid=$!
  for _ in $(seq 1 150); do
    grep -q held "$scratch/held" && break
    sleep 0.2
  done
  grep -q held "$scratch/held" || { fail "$how: the lock was not taken"; continue; }

  "${wine[@]}" "$app" &
  app_pid=$!
  wait_for "$form" || { fail "$how: the window did not open"; continue; }
  window=$(xdotool search --sync --name "^$form\$" | head -1)
  xdotool windowactivate --sync "$window"
  xdotool key space
  wait_for Open || { fail "$how: no open dialog"; continue; }
  xdotool type --delay 20 "$(windows_path "$file")"
  xdotool key Return
  # The progress box, once the command has waited a second.
  wait_for remplacer || fail "$how: no progress box"

  if [ "$how" = request ]; then
    wmctrl -i -c "$window"
  else
    xdotool windowactivate --sync "$window" key alt+F4
  fi
  if wait_for_end "$app_pid"; then
    wait "$app_pid" || fail "$how: the program ended with $?"
  else
    fail "$how: the program did not end"
  fi
  app_pid=''
  kill "$holder_pid"
  wait "$holder_pid" 2>/dev/null || true
  holder_pid=''

  [ "$(cat "$file")" = "${content%$'\n'}" ] || fail "$how: the file changed: $(od -c "$file")"
  [ "$(ls -A "$scratch/$how")" = locked.txt ] || fail "$how: left beside it: $(ls -A "$scratch/$how")"
done

[ "$failures" -eq 0 ] && echo "Win32 window, closed during a command: all checks passed"
exit "$failures"
