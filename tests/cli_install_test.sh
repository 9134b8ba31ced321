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
