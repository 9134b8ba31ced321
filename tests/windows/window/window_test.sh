#!/usr/bin/env bash
# remplacer.exe under Wine on a virtual X display with no window manager (started
# by with_desktop.sh): the title and layout; the fields' names for assistive
# technology; Space on the focused button opens the open dialog; a typed path
# is rewritten and "Traitement terminé" shows, captioned "remplacer"; the
# dialog offers that path again; a missing file gives the failure box with the
# full path and a full stop; the window stays usable afterwards. A long path
# without a space breaks after its backslashes, and its box fits on the screen.
# A command cancelled in its progress box says that the file was left as it
# was, and it is; each control shows its tooltip under the pointer.
# Usage: window_test.sh REMPLACER_EXE PROBE_EXE DESIGNED_LAYOUT_EXE LOCK_HOLDER_EXE WINE_COMMAND...
set -euo pipefail
app=$1 probe=$2 designed_layout=$3 holder=$4
shift 4
wine=("$@")

scratch=$(mktemp -d /tmp/windows-window-test.XXXXXX)
app_pid='' holder_pid=''
cleanup() {
  # Wine's programs may ignore SIGTERM; these are this test's own.
  [ -n "$holder_pid" ] && kill -9 "$holder_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Waits until a window titled exactly $1 is shown, or not shown with "gone".
wait_for() {
  for _ in $(seq 1 150); do
    if "${wine[@]}" "$probe" "$1" 2>/dev/null | tr -d '\r' >"$scratch/probe" &&
      [ -s "$scratch/probe" ]; then
      [ "${2:-}" != gone ] && return 0
    else
      [ "${2:-}" = gone ] && return 0
    fi
    sleep 0.2
  done
  return 1
}
# Waits until the window titled $1 shows a line matching the regular expression $2.
wait_showing() {
  for _ in $(seq 1 150); do
    "${wine[@]}" "$probe" "$1" 2>/dev/null | tr -d '\r' >"$scratch/probe" || true
    grep -qE "$2" "$scratch/probe" && return 0
    sleep 0.2
  done
  return 1
}
windows_path() { echo "Z:${1//\//\\}"; }

form="Remplacer un mot dans un fichier texte "
"${wine[@]}" "$app" &
app_pid=$!
wait_for "$form" || { fail "the window did not open"; exit 1; }

# Title, outer place and size, controls with their texts and places. The
# arrow's width follows its text: only its corner is compared.
declare -A designed
while read -r name place; do
  designed[$name]=$place
done < <("${wine[@]}" "$designed_layout" | tr -d '\r')
[ "${#designed[@]}" -eq 5 ] || { fail "the designed layout: ${designed[*]}"; exit 1; }
label_corner=$(cut -d, -f1,2 <<<"${designed[Label1]}"),
expected_layout="window|$form|${designed[Form1]}
control|Static|-->|$label_corner
control|Button|Executer|${designed[Button1]}
control|Edit|EXTERN|${designed[EditFrom]}
control|Edit|EXTERNE|${designed[EditTo]}"
# What the window shows: hidden labels apart.
layout=$(grep -E '^(window|control)\|' "$scratch/probe" | grep -v '|hidden$' |
  sed -E "s/^(control\|Static\|-->\|$label_corner).*/\1/")
[ "$layout" = "$expected_layout" ] || fail "layout:
$(cat "$scratch/probe")"
# What a screen reader says of each field (the button says its caption).
[ "$(grep '^name|' "$scratch/probe")" = "name|EXTERN|Mot à rechercher
name|EXTERNE|Mot de remplacement" ] || fail "the fields' names:
$(cat "$scratch/probe")"
cp "$scratch/probe" "$scratch/form"

printf 'extern int a;\nEXTERN\n' >"$scratch/a.txt"
target=$(windows_path "$scratch/a.txt")

# Space on the focused button opens the dialog; the typed path is rewritten.
xdotool key space
wait_for Open || fail "Space on the button opened no dialog"
xdotool type --delay 20 "$target"
xdotool key Return
if wait_for remplacer; then
  grep -qx 'control|Static|Traitement terminé|.*' "$scratch/probe" || fail "message: $(cat "$scratch/probe")"
  grep -q '|icon$' "$scratch/probe" && fail "the message has an icon"
  xdotool key Return
  wait_for remplacer gone || fail "the message did not close"
else
  fail "no \"Traitement terminé\" box"
fi
[ "$(cat "$scratch/a.txt")" = $'EXTERNE int a;\r\nEXTERNE\r' ] || fail "file: $(od -c "$scratch/a.txt")"

# The dialog offers the last path; a missing file gives the failure box. Its
# path is long, with no space, past the width of the screen: the box breaks it
# after a backslash (a zero-width space there, in what is shown only) and stays
# on the screen, the whole path shown.
absent=$scratch
while [ "${#absent}" -lt 230 ]; do absent+=/dossier-sans-espace-absent; done
absent+=/absent.txt
xdotool key space
if wait_for Open; then
  grep -qE '^control\|(Edit|ComboBox)\|a\.txt\|' "$scratch/probe" ||
    fail "the dialog does not offer a.txt: $(cat "$scratch/probe")"
  xdotool key ctrl+a
  xdotool type --delay 10 "$(windows_path "$absent")"
  xdotool key Return
fi
if wait_for remplacer; then
  zero_width_space=$'\u200b'
  shown=$(grep -F "control|Static|Impossible" "$scratch/probe" || true)
  expected="Impossible d'ouvrir le fichier \"$(windows_path "$absent")\". "
  grep -F "control|Static|$expected" <<<"${shown//$zero_width_space/}" | grep -qE '[^.]\.\|' ||
    fail "failure box: $(cat "$scratch/probe")"
  [[ $shown == *"\\$zero_width_space"dossier* ]] || fail "no break after the backslashes: $shown"
  box_width=$(sed -nE 's/^window\|remplacer\|-?[0-9]+,-?[0-9]+,([0-9]+),.*/\1/p' "$scratch/probe")
  screen_width=$(xdpyinfo | sed -nE 's/^ *dimensions: *([0-9]+)x.*/\1/p')
  [ -n "$box_width" ] && [ "$box_width" -le "$screen_width" ] ||
    fail "the failure box is ${box_width:-?} pixels wide, on a screen $screen_width wide"
  grep -q '|icon$' "$scratch/probe" || fail "the failure box has no stop icon"
  xdotool key Return
  wait_for remplacer gone || fail "the failure box did not close"
else
  fail "no failure box"
fi

# Still usable: the button opens the dialog again, and cancelling it does nothing.
xdotool key space
if wait_for Open; then
  xdotool key Escape
  wait_for Open gone || fail "the dialog did not close"
  sleep 1
  [ -n "$("${wine[@]}" "$probe" remplacer 2>/dev/null)" ] && fail "a box after cancelling"
else
  fail "the window is no longer usable"
fi
wait_for "$form" || fail "the window is gone"

# A command cancelled in its progress box: it waits meanwhile for the lock the
# holder takes, so the box shows however fast the machine.
mkdir "$scratch/held"
printf 'extern int a;\nEXTERN\n' >"$scratch/held/tenu.txt"
"${wine[@]}" "$holder" "$(windows_path "$scratch/held/tenu.txt")" >"$scratch/holder" &
holder_pid=$!
for _ in $(seq 1 150); do
  grep -q held "$scratch/holder" && break
  sleep 0.2
done
grep -q held "$scratch/holder" || fail "the lock was not taken"
xdotool key space
if wait_for Open; then
  xdotool type --delay 20 "$(windows_path "$scratch/held/tenu.txt")"
  xdotool key Return
fi
if wait_showing remplacer '^control\|Button\|Annuler\|'; then
  xdotool key space
  if wait_showing remplacer '^control\|Static\|Traitement annulé'; then
    grep -qx "control|Static|Traitement annulé : le fichier n'a pas été modifié.|.*" "$scratch/probe" ||
      fail "after the cancel: $(cat "$scratch/probe")"
    grep -q '|icon$' "$scratch/probe" && fail "the message after the cancel has an icon"
    xdotool key Return
    wait_for remplacer gone || fail "the message after the cancel did not close"
  else
    fail "nothing said after the cancel: $(cat "$scratch/probe")"
  fi
else
  fail "no progress box to cancel"
fi
kill -9 "$holder_pid"
wait "$holder_pid" 2>/dev/null || true
holder_pid=''
[ "$(cat "$scratch/held/tenu.txt")" = $'extern int a;\nEXTERN' ] ||
  fail "the cancelled command changed the file: $(od -c "$scratch/held/tenu.txt")"
[ "$(ls -A "$scratch/held")" = tenu.txt ] || fail "left beside it: $(ls -A "$scratch/held")"

# The pointer resting on each control shows its tooltip.
IFS=, read -r client_x client_y < <(sed -n 's/^client|//p' "$scratch/form")
while IFS='|' read -r kind text tip; do
  place=$(grep -F "control|$kind|$text|" "$scratch/form" | cut -d'|' -f4)
  IFS=, read -r x y width height <<<"$place"
  xdotool mousemove $((client_x + x + width / 2)) $((client_y + y + height / 2))
  shown=''
  for _ in $(seq 1 50); do
    shown=$("${wine[@]}" "$probe" --tooltip "$form" 2>/dev/null | tr -d '\r' || true)
    [ "$shown" = "tooltip|$tip" ] && break
    sleep 0.2
  done
  [ "$shown" = "tooltip|$tip" ] || fail "$kind $text: the tooltip shows \"$shown\", not \"$tip\""
done <<EOF
Button|Executer|Choisir le fichier et remplacer
Edit|EXTERN|Mot à rechercher, en majuscules ou en minuscules
Edit|EXTERNE|Mot qui le remplace, tel qu'il est tapé
EOF
xdotool mousemove 0 0

[ "$failures" -eq 0 ] && echo "Win32 window: all checks passed"
exit "$failures"
