#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (Xvfb) with a window manager
# (openbox), as on a desktop, where windows are framed only after they are shown.
# Usage: with_desktop.sh [--no-window-manager] [--time-limit SECONDS] COMMAND [ARGUMENT...]
# The server takes a display no other one holds (-displayfd); DISPLAY and
# REMPLACER_DESKTOP name it and QT_QPA_PLATFORM is set to xcb. The run fails,
# saying why, when the server or the window manager does not start or ends
# before the command does. Past the time limit the command is stopped; either
# way, what the X server then shows is printed.
set -euo pipefail

window_manager=openbox
time_limit=
while [[ $# -gt 0 ]]; do
  case $1 in
    --no-window-manager) window_manager= ;;
    --time-limit) time_limit=$2 && shift ;;
    *) break ;;
  esac
  shift
done
[[ $# -gt 0 ]] || { echo "usage: $0 [--no-window-manager] [--time-limit SECONDS] COMMAND..." >&2; exit 2; }

scratch=$(mktemp -d /tmp/remplacer-desktop.XXXXXX)
server='' manager='' command=''
cleanup() {
  [[ -z $command ]] || kill -- "-$command" 2>/dev/null || true
  for pid in $manager $server; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The windows on the server, the window manager's root properties and its log:
# what a stalled or failed run needs to be understood.
print_x_state() {
  {
    echo "== X state on $DISPLAY"
    if [[ -n $manager ]]; then
      kill -0 "$manager" 2>/dev/null && echo "openbox is running" || echo "openbox has ended"
      xprop -root _NET_SUPPORTING_WM_CHECK _NET_ACTIVE_WINDOW _NET_CLIENT_LIST 2>&1 || true
    fi
    xwininfo -root -tree 2>&1 || true
    local log
    for log in "$scratch"/*.log; do
      if [[ -s $log ]]; then
        echo "== $(basename "$log")"
        tail -n 20 "$log"
      fi
    done
  } >&2
}

fail() {
  echo "with_desktop.sh: $*" >&2
  [[ -n ${DISPLAY:-} ]] && print_x_state
  exit 1
}

# Polls `check` every tenth of a second for up to $1 seconds, while process $2 lives.
wait_until() {
  local seconds=$1 process=$2 check=$3
  for _ in $(seq $((seconds * 10))); do
    "$check" && return 0
    kill -0 "$process" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

start_server() {
  unset DISPLAY
  # Xvfb writes the display it took to descriptor 3 once it takes connections.
  : >"$scratch/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
  server=$!
  local number
  display_written() { read -r number <"$scratch/display"; }
  wait_until 30 "$server" display_written || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
  export DISPLAY=:$number
}

# Openbox names itself on the root window before it has looked at the windows
# already there: one mapped in between is never framed (one start in five here,
# for a window mapped at once). Windows are shown only once it says it has
# started, and it counts as ready once it has framed one of its own.
start_window_manager() {
  openbox --sm-disable --startup "touch $scratch/started" >"$scratch/openbox.log" 2>&1 &
  manager=$!
  started() { [[ -e $scratch/started ]]; }
  wait_until 30 "$manager" started || fail "openbox did not start"
  xev -name remplacer-frame-check -geometry 10x10 >"$scratch/check-window" 2>&1 &
  local check_window=$! window=''
  window_made() { window=$(grep -o -m1 'Outer window is 0x[0-9a-f]*' "$scratch/check-window"); }
  framed() { xprop -id "${window##* }" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; }
  wait_until 30 "$check_window" window_made || fail "xev made no window to frame"
  wait_until 30 "$manager" framed || fail "openbox framed no window within 30 seconds"
  kill "$check_window"
  wait "$check_window" 2>/dev/null || true
}

start_server
[[ -n $window_manager ]] && start_window_manager
export QT_QPA_PLATFORM=xcb REMPLACER_DESKTOP=$DISPLAY

# Run in the background to be watched, in a session of its own to be stopped
# whole, with SIGINT and SIGQUIT back to their defaults: a background job
# ignores them, and so would every program it starts.
(trap - INT QUIT && exec setsid "$@") &
command=$!
started=$SECONDS
while kill -0 "$command" 2>/dev/null; do
  kill -0 "$server" 2>/dev/null || fail "Xvfb ended before the command did"
  [[ -z $manager ]] || kill -0 "$manager" 2>/dev/null || fail "openbox ended before the command did"
  [[ -z $time_limit ]] || ((SECONDS - started < time_limit)) ||
    fail "the command was still running after $time_limit seconds: stopped"
  sleep 0.2
done
status=0
wait "$command" || status=$?
command=''
[[ $status -eq 0 ]] || print_x_state
exit "$status"
