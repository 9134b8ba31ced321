#!/usr/bin/env bash
# `remplacer-cli -n --diff` shows what the rewrite would do as GNU diff -u does,
# and `patch -p1` applied to it gives what the rewrite gives, with and without
# -k. Linux only: GNU diff and patch are the peers, and Wine's tests have none.
#   tests/cli_diff_test.sh REMPLACER-CLI
set -euo pipefail
cli=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/remplacer-diff-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p old/src/sub
# Changes close together and far apart, CR LF, lone CRs, a last line without a
# break, a file with nothing to replace and an empty one.
printf 'un chat\ndeux\ntrois\nquatre\ncinq\nsix\nsept\nhuit\nneuf\ndix\nonze CHAT\r\ndouze\rchat\nfin Chat' \
  >old/src/a.txt
printf 'rien\nde neuf\n' >old/src/b.txt
printf 'x\r\ny chat\r\nz\r' >old/src/sub/c.txt
: >old/src/sub/empty.txt
files=(src/a.txt src/b.txt src/sub/c.txt src/sub/empty.txt)
for keep in "" -k; do
  rm -rf src patched rewritten && cp -r old/src src
  "$cli" -n --diff $keep chat chien "${files[@]}" >changes.diff 2>counts
  cmp -s old/src/a.txt src/a.txt || { echo "--diff wrote a file"; exit 1; }
  patch -s -p1 --binary <changes.diff
  mv src patched && cp -r old/src src
  "$cli" $keep chat chien "${files[@]}"
  diff -r src patched >/dev/null || { echo "patch gave another text than the rewrite ($keep)"; exit 1; }
  # The hunks are GNU diff's, byte for byte; only the file headers differ.
  for file in "${files[@]}"; do
    gnu=$(diff -u "old/$file" "$file" | tail -n +3 || true)
    ours=$(awk -v f="$file" '/^--- a\//{on = ($0 == "--- a/" f)} on' changes.diff | tail -n +3)
    [ "$gnu" = "$ours" ] || { echo "hunks of $file ($keep) differ from diff -u:"; echo "$ours"; exit 1; }
  done
  grep -q '^src/a.txt : 4 remplacement(s)$' counts || { echo "counts: $(cat counts)"; exit 1; }
done
