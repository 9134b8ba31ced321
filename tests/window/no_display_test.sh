#!/bin/bash
# Without a display the window cannot open: the program says so in French,
# points to remplacer-cli, and ends with the status its manual page gives,
# not with Qt's English abort.
# Usage: no_display_test.sh REMPLACER MANUAL_PAGE
set -u
program=$1 manual=$2
# The status the page gives under CODE DE SORTIE for a missing display.
documented=$(awk '/^\.SH "CODE DE SORTIE"/ {in_section = 1; next}
                  /^\.SH/ {in_section = 0}
                  in_section && /^\.B [0-9]+$/ {status = $2}
                  in_section && /affichage graphique/ {print status; exit}' "$manual")
if [ -z "$documented" ]; then
  echo "FAIL: $manual gives no status for a missing display"
  exit 1
fi
failed=0
# No display at all, and one named that nothing serves.
for display in "" ":7777"; do
  err=$(env -i PATH=/usr/bin:/bin HOME="${TMPDIR:-/tmp}" LC_ALL=C.UTF-8 \
        ${display:+DISPLAY=$display} "$program" 2>&1 >/dev/null)
  status=$?
  if [ -z "$display" ]; then
    expected="remplacer: aucun affichage graphique n'a été trouvé (DISPLAY et WAYLAND_DISPLAY sont vides) : la fenêtre ne peut pas s'ouvrir"
  else
    expected="remplacer: impossible d'ouvrir l'affichage graphique \"$display\" : la fenêtre ne peut pas s'ouvrir"
  fi
  expected+=". remplacer-cli fait le même travail sans affichage (remplacer-cli --help)."
  if [ "$status" != "$documented" ]; then
    echo "FAIL (DISPLAY='$display'): status $status, the manual page gives $documented"
    failed=1
  fi
  if [ "$err" != "$expected" ]; then
    printf 'FAIL (DISPLAY=%s): standard error was:\n%s\n' "'$display'" "$err"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "PASS"
exit "$failed"
