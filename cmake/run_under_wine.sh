#!/bin/sh
# Runs a Windows program under Wine: the cross build's emulator, for the tests.
# Usage: run_under_wine.sh WINE WINESERVER PROGRAM [ARGUMENT...], WINEPREFIX set.
# The first Wine program to start starts the wineserver too, which then holds
# that program's output open until every Wine program has ended: CTest counted
# all that time to whichever test came first. The server is started here, on
# no output of a test; one already running leaves at once. Tests side by side
# start it one at a time, and it stays a minute after its last program, so
# that none meets it starting or stopping: either made a test fail at once,
# without a word of output.
wine=$1 wineserver=$2
shift 2
flock -o "$WINEPREFIX.server-start" "$wineserver" -p60 </dev/null >/dev/null 2>&1
# Wine maps its shared user data at a fixed address. With the address space
# laid out at random, a program now and then finds that address taken and ends
# at once, its only word Wine's own ("failed to map the shared user data:
# c0000018", in a CI run). Its programs run with the layout fixed, where the
# system allows that.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$wine" "$@"
fi
exec "$wine" "$@"
