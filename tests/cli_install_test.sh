#!/usr/bin/env bash
# `cmake --install` puts remplacer-cli, its manual page and its bash completion in
# place; the page and the completion know every option that --help lists, and
# the completion completes.
#   tests/cli_install_test.sh BUILD-FOLDER
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/remplacer-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

cli=$prefix/bin/remplacer-cli
page=$prefix/share/man/man1/remplacer-cli.1
completion=$prefix/share/bash-completion/completions/remplacer-cli
for file in "$cli" "$page" "$completion"; do
  [ -f "$file" ] || { echo "not installed: $file"; exit 1; }
done

page_text=$(sed 's/\\//g' "$page")
for option in $("$cli" --help | grep -o -- '--[a-z0-9-]*[a-z0-9]' | sort -u); do
  grep -q -- "$option" <<<"$page_text" || { echo "the manual page lacks $option"; exit 1; }
  grep -q -- "$option" "$completion" || { echo "the completion lacks $option"; exit 1; }
done

completed=$(bash -c 'source "$1"; COMP_WORDS=(remplacer-cli --ver); COMP_CWORD=1
  _remplacer_cli; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$completed" = "--verbose --version" ] || { echo "--ver completed as: $completed"; exit 1; }

# A file name holding spaces is completed whole, as one word.
mkdir "$prefix/folder" && touch "$prefix/folder/un nom.txt" "$prefix/folder/une autre.txt"
completed=$(cd "$prefix/folder" && bash -c 'source "$1"; COMP_WORDS=(remplacer-cli chat chien un)
  COMP_CWORD=3; _remplacer_cli; printf "%s|\n" "${COMPREPLY[@]}" | sort' _ "$completion")
[ "$(tr -d '\n' <<<"$completed")" = "un nom.txt|une autre.txt|" ] || { echo "\"un\" completed as: $completed"; exit 1; }
completed=$(cd "$prefix/folder" && bash -c 'source "$1"; COMP_WORDS=(remplacer-cli --files0-from = "un ")
  COMP_CWORD=3; _remplacer_cli; printf "%s|" "${COMPREPLY[@]}"' _ "$completion")
[ "$completed" = "un nom.txt|" ] || { echo "--files0-from=\"un \" completed as: $completed"; exit 1; }
