#!/usr/bin/env bash
# `cmake --install` puts remplacer-cli, its manual page and its bash completion in
# place, and the window's page when the window is built; the pages read without
# a warning, the page and the completion know every option that --help lists
# (and the page every one the README's table lists),
# and the completion completes.
#   tests/cli_install_test.sh BUILD-FOLDER
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/remplacer-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

cli=$prefix/bin/remplacer-cli
page=$prefix/share/man/man1/remplacer-cli.1
completion=$prefix/share/bash-completion/completions/remplacer-cli
pages=("$page")
# The window, when it is built, has its page too.
[ -f "$prefix/bin/remplacer" ] && pages+=("$prefix/share/man/man1/remplacer.1")
for file in "$cli" "${pages[@]}" "$completion"; do
  [ -f "$file" ] || { echo "not installed: $file"; exit 1; }
done
# Pages that groff reads without a warning: every macro and escape known.
for file in "${pages[@]}"; do
  warnings=$(groff -k -man -Tutf8 -ww -z "$file" 2>&1)
  [ -z "$warnings" ] || { echo "$file: $warnings"; exit 1; }
done
# The page tells every exit status and the environment that changes the run.
for section in '"CODE DE SORTIE"' 'ENVIRONNEMENT'; do
  grep -q "^\.SH $section" "$page" || { echo "the manual page lacks $section"; exit 1; }
done
for word in 128+ LC_ALL LC_CTYPE LANG TMPDIR "modifié pendant le traitement"; do
  grep -q -- "$word" "$page" || { echo "the manual page lacks $word"; exit 1; }
done

page_text=$(sed 's/\\//g' "$page")
for option in $("$cli" --help | grep -o -- '--[a-z0-9-]*[a-z0-9]' | sort -u); do
  grep -q -- "$option" <<<"$page_text" || { echo "the manual page lacks $option"; exit 1; }
  grep -q -- "$option" "$completion" || { echo "the completion lacks $option"; exit 1; }
done
# The README's table of options is a summary: the page tells each in full.
readme=$(dirname "$0")/../README.md
options=$(sed -n '/^| option | meaning |$/,/^$/p' "$readme" | { grep -o -- '--[a-z0-9-]*[a-z0-9]' || true; } | sort -u)
[ -n "$options" ] || { echo "no table of options in $readme"; exit 1; }
for option in $options; do
  grep -q -- "$option" <<<"$page_text" || { echo "the manual page lacks $option, which the README lists"; exit 1; }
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
