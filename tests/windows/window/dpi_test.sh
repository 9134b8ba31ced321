#!/usr/bin/env bash
# remplacer.exe at 96, 120 and 144 dpi under Wine (LogPixels in a Wine prefix
# of the test's own), on a virtual X display with no window manager (started
# by with_desktop.sh). At each, the controls grow with the text height and the
# window with them, by the same ratio (the designed layout scaled whole), so
# that every control lies inside the client area. The manifest says the
# program is aware of the dpi, and the program carries it.
# Usage: dpi_test.sh REMPLACER_EXE PROBE_EXE DESIGNED_LAYOUT_EXE MANIFEST WINE_COMMAND...
set -euo pipefail
app=$1 probe=$2 designed_layout=$3 manifest=$4
shift 4
wine=("$@")

scratch=$(mktemp -d /tmp/windows-dpi-test.XXXXXX)
app_pid=''
# The prefix is the test's own: the dpi is a setting of the whole prefix.
wineserver=''
for i in "${!wine[@]}"; do
  case ${wine[$i]} in
    WINEPREFIX=*) wine[i]=WINEPREFIX=$scratch/prefix ;;
    */run_under_wine.sh) wineserver=${wine[i + 2]} ;;
  esac
done
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wineserver" ] && WINEPREFIX=$scratch/prefix "$wineserver" -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
form="Remplacer un mot dans un fichier texte "
wait_for_form() {
  for _ in $(seq 1 150); do
    "${wine[@]}" "$probe" "$form" --client 2>/dev/null | tr -d '\r' >"$scratch/probe" &&
      [ -s "$scratch/probe" ] && return 0
    sleep 0.2
  done
  return 1
}
wait_for_no_form() {
  for _ in $(seq 1 150); do
    "${wine[@]}" "$probe" "$form" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}
field() { sed -nE "s/^$1\\|$2$/\\1/p" "$scratch/probe"; }

grep -q '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>' \
  "$manifest" || fail "the manifest does not say the program is aware of the dpi"
grep -q '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">system</dpiAwareness>' \
  "$manifest" || fail "the manifest does not give the dpi awareness"
grep -qa '<dpiAwareness' "$app" || fail "$app carries no manifest that names the dpi awareness"

declare -A designed
while read -r name place; do
  designed[$name]=$place
done < <("${wine[@]}" "$designed_layout" | tr -d '\r')
IFS=, read -r _ _ form_width form_height <<<"${designed[Form1]}"
IFS=, read -r _ _ button_width button_height <<<"${designed[Button1]}"

declare -A button_widths
for dpi in 96 120 144; do
  "${wine[@]}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1 || { fail "LogPixels $dpi not set"; continue; }
  "${wine[@]}" "$app" &
  app_pid=$!
  if ! wait_for_form; then
    fail "$dpi dpi: the window did not open"
    continue
  fi
  IFS=, read -r _ _ width height <<<"$(field window "$form\\|(.*)")"
  IFS=, read -r client_width client_height <<<"$(field client-size '(.*)')"
  IFS=, read -r _ _ shown_button_width shown_button_height <<<"$(field 'control\|Button\|Executer' '(.*)')"
  button_widths[$dpi]=$shown_button_width
  echo "$dpi dpi: window ${width}x$height, client area ${client_width}x$client_height," \
    "button ${shown_button_width}x$shown_button_height"
  # The window's size is its designed one scaled as the button's is, to a
  # pixel of the button's rounding.
  [ $((width * button_width - form_width * shown_button_width)) -le "$form_width" ] &&
    [ $((form_width * shown_button_width - width * button_width)) -le "$form_width" ] &&
    [ $((height * button_height - form_height * shown_button_height)) -le "$form_height" ] &&
    [ $((form_height * shown_button_height - height * button_height)) -le "$form_height" ] ||
    fail "$dpi dpi: a window of ${width}x$height for a button of ${shown_button_width}x$shown_button_height"
  while IFS='|' read -r _ type text place marks; do
    # The fields' hidden names for assistive technology are not shown.
    [[ $marks == *hidden* ]] && continue
    IFS=, read -r left top control_width control_height <<<"$place"
    [ "$((left + control_width))" -le "$client_width" ] &&
      [ "$((top + control_height))" -le "$client_height" ] ||
      fail "$dpi dpi: $type \"$text\" at $place, outside the client area ${client_width}x$client_height"
  done < <(grep '^control|' "$scratch/probe")
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=''
  wait_for_no_form || fail "$dpi dpi: the window did not close"
done
# Else the dpi never took, and the checks above showed nothing.
[ "${button_widths[96]:-0}" -lt "${button_widths[120]:-0}" ] &&
  [ "${button_widths[120]:-0}" -lt "${button_widths[144]:-0}" ] ||
  fail "the button does not grow with the dpi: ${button_widths[*]}"

[ "$failures" -eq 0 ] && echo "Win32 window at 96, 120 and 144 dpi: all checks passed"
exit "$failures"
