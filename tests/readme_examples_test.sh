#!/usr/bin/env bash
# The README's first examples run as a newcomer types them, in an empty folder,
# and give what the README says they give. Linux only: they are shell commands.
#   tests/readme_examples_test.sh REMPLACER-CLI
set -euo pipefail
cli=$1
readme=$(cd "$(dirname "$0")/.." && pwd)/README.md
work=$(mktemp -d "${TMPDIR:-/tmp}/remplacer-readme-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/cli"
ln -s "$cli" "$work/build/cli/remplacer-cli"

# The shell blocks of the section, in their order.
sed -n '/^## A first replacement$/,/^## /p' "$readme" |
  awk '/^```sh$/ {inside = 1; next} /^```$/ {inside = 0; next} inside' >"$work/examples.sh"
[ "$(grep -c remplacer-cli "$work/examples.sh")" -ge 4 ] || {
  echo "the README's first examples are not found:"; cat "$work/examples.sh"; exit 1
}
(cd "$work" && LC_ALL=C.UTF-8 bash -euo pipefail examples.sh >out.txt 2>err.txt) || {
  echo "the README's examples fail:"; cat "$work/err.txt"; exit 1
}

# What a comment after a command says it prints, it prints.
expected=$(sed -n 's/.*  # //p' "$work/examples.sh" | sed 's| / |\n|g')
printed=$(grep -v '^[-+@]\|remplacement' "$work/out.txt")
[ "$printed" = "$expected" ] || {
  printf 'the examples print:\n%s\nthe README says:\n%s\n' "$printed" "$expected"; exit 1
}
# The tree example rewrote the folder below, and the dry run shows a diff.
grep -q '^essai/sous/b.h : 1 remplacement(s), réécrit$' "$work/out.txt" || {
  echo "-r did not rewrite essai/sous/b.h:"; cat "$work/out.txt"; exit 1
}
grep -q '^+++ b/essai/a.h$' "$work/out.txt" || { echo "--diff printed no diff"; exit 1; }
