#!/usr/bin/env bash
# The Windows downloads, made by cpack from the Windows build. The zip holds
# the two programs, the README and the copyright (plain text with CR LF), and
# nothing else. The
# installer, under Wine, is installed silently (/S) for the current user with
# the same files, a Start-menu entry and an entry in the list of installed
# programs that names Remplacer as its publisher; the installed remplacer-cli.exe
# rewrites a file; uninstalled silently, it leaves nothing behind (files,
# folders, the Start-menu entry, the uninstall registry key). Windows only: the
# Linux programs come in the Debian package (package_test.sh).
# Usage: windows_installer_test.sh BUILD_FOLDER WINE_COMMAND...
set -euo pipefail
build=$1
shift
wine=("$@")

work=$(mktemp -d /tmp/remplacer-installer.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
unix_path() { "${wine[@]}" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_value() { "${wine[@]}" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Remplacer'
registered() { "${wine[@]}" reg query "$key" >/dev/null 2>&1; }

cpack -G "ZIP;NSIS" --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
installer=$(ls "$work"/remplacer-*-win64.exe)

zipped=$(unzip -Z1 "$work"/remplacer-*-win64.zip | grep -v '/$' | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
[ "$zipped" = "COPYRIGHT.txt README.txt bin/remplacer-cli.exe bin/remplacer.exe " ] ||
  fail "the zip holds: $zipped"
# Its texts are for Windows users: plain text, every line ending in CR LF.
for text in README.txt COPYRIGHT.txt; do
  unzip -p "$work"/remplacer-*-win64.zip "*/$text" >"$work/$text"
  [ -s "$work/$text" ] || fail "$text is empty"
  [ "$(grep -c $'\r$' "$work/$text")" = "$(wc -l <"$work/$text")" ] ||
    fail "$text has lines that do not end in CR LF"
  [ "$(tail -c 2 "$work/$text" | od -An -c | tr -d ' ')" = '\r\n' ] ||
    fail "$text does not end in CR LF"
done
tr -d '\r' <"$work/README.txt" | grep -nE '^#|^```|\]\(|^\|.*\|$' &&
  fail "README.txt is Markdown"

# Wine starts the installed programs by their Windows names.
windows_folder="$(windows_value LOCALAPPDATA)\\Programs\\Remplacer"
programs=$(unix_path "$(windows_value LOCALAPPDATA)\\Programs")
folder=$programs/Remplacer
shortcut=$(unix_path "$(windows_value APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Remplacer.lnk")
[ -e "$folder" ] && { echo "already installed in $folder"; exit 1; }
programs_before=$([ -d "$programs" ] && echo there || echo absent)

"${wine[@]}" "$installer" /S
for installed in bin/remplacer.exe bin/remplacer-cli.exe README.txt COPYRIGHT.txt desinstaller.exe; do
  [ -f "$folder/$installed" ] || fail "not installed: $installed"
done
[ -f "$shortcut" ] || fail "no Start-menu entry"
registered || fail "not in the list of installed programs"
publisher=$("${wine[@]}" reg query "$key" /v Publisher 2>/dev/null | tr -d '\r' |
  sed -nE 's/^ +Publisher +REG_SZ +//p' || true)
[ "$publisher" = Remplacer ] || fail "the list of installed programs names the publisher \"$publisher\""

printf 'extern int a;\nEXTERN\n' >"$work/texte.txt"
"${wine[@]}" "$windows_folder\\bin\\remplacer-cli.exe" EXTERN EXTERNE "Z:${work//\//\\}\\texte.txt" ||
  fail "the installed remplacer-cli.exe failed"
[ "$(cat "$work/texte.txt")" = $'EXTERNE int a;\r\nEXTERNE\r' ] ||
  fail "the installed remplacer-cli.exe wrote: $(od -c "$work/texte.txt")"

# The uninstaller runs from a copy of itself, so that it can delete itself, and
# returns at once: its work is waited for. The bound only keeps a broken
# uninstaller from hanging the test.
"${wine[@]}" "$windows_folder\\desinstaller.exe" /S
for _ in $(seq 1 300); do
  [ -e "$folder" ] || registered || break
  sleep 0.2
done
[ -e "$folder" ] && fail "left behind: $(find "$folder")"
[ -e "$shortcut" ] && fail "the Start-menu entry is left"
registered && fail "still in the list of installed programs"
programs_after=$([ -d "$programs" ] && echo there || echo absent)
[ "$programs_after" = "$programs_before" ] || fail "$programs was $programs_before, is $programs_after"

[ "$failures" -eq 0 ] && echo "installed, ran and uninstalled $(basename "$installer")"
exit "$failures"
