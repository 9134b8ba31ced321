#!/usr/bin/env bash
# Times remplacer-cli on many files against sed -i, perl -pi and sd run by
# xargs: the C headers of /usr/include as a tree, and 1,000 files of two lines.
# Writes the "Many files" section of bench/results.md, keeping the rest; called
# at the end of bench/compare.sh, or alone.
#
#   bench/compare_many_files.sh    # 5 runs each (about 10 minutes)
#   RUNS=3 bench/compare_many_files.sh
set -euo pipefail
source "$(dirname "$0")/prepare.sh" hyperfine sd time perl

declare -A median peak sum
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

if [ ! -d tree.src ]; then
  mkdir tree.src
  (cd /usr/include && find . -name '*.h' -type f -print0 | tar --null -T - -cf -) |
    tar -xf - -C tree.src
fi
if [ ! -d tiny.src ]; then
  mkdir tiny.src
  for i in $(seq 1000); do printf 'extern int tiny_%d;\nint other_%d;\n' "$i" "$i" >"tiny.src/$i.h"; done
fi
# time_tree NAME SOURCE COMMAND: as time_it, each run on a fresh copy of the
# folder SOURCE named w; then a checksum of all it wrote.
time_tree() {
  local name=$1 source=$2 command=$3
  hyperfine --runs "$runs" --style none --export-csv "$name.csv" \
    --prepare "rm -rf w && cp -a $source w && sync" "$command" >/dev/null
  median[$name]=$(awk -F, 'NR==2 {printf "%.3f", $4}' "$name.csv")
  rm -rf w && cp -a "$source" w && sync
  peak[$name]=$(/usr/bin/time -f %M sh -c "$command" 2>&1 >/dev/null | tail -n 1)
  sum[$name]=$(find w -type f -print0 | sort -z | xargs -0 cat | md5sum | cut -c1-12)
  rm -rf w
}
each="find w -type f -print0 | xargs -0"
for corpus in tree tiny; do
  echo "Measuring many files: $corpus"
  time_tree $corpus-ours $corpus.src "$cli --code-page windows-1252 -r extern EXTERNE w"
  time_tree $corpus-ours-k $corpus.src "$cli --code-page windows-1252 -rk extern EXTERNE w"
  time_tree $corpus-ours-n $corpus.src "$cli --code-page windows-1252 -rn extern EXTERNE w"
  time_tree $corpus-sed $corpus.src "$each env LC_ALL=C sed -i s/extern/EXTERNE/gI"
  time_tree $corpus-perl $corpus.src "$each perl -pi -e s/extern/EXTERNE/gi"
  time_tree $corpus-sd $corpus.src "$each sd -s -f i extern EXTERNE"
done

# --- report -------------------------------------------------------------------

# --- report -------------------------------------------------------------------
many_files_report() {
  echo "## Many files"
  echo
  echo "Measured by \`bench/compare.sh\` on $(date -u +%Y-%m-%d), same machine. Median of $runs runs," \
    "each on a fresh copy of the folder after \`sync\`. The tree is the" \
    "$(find tree.src -type f | wc -l) headers of /usr/include ($(du -sm tree.src | cut -f1) MiB);" \
    "the tiny files are 1,000 files of two lines. remplacer-cli walks the folder (\`-r\`) and" \
    "flushes every new file to disk before renaming it; the peers are run by \`find -print0 | xargs -0\`" \
    "and do not flush. Ratio: the command's time over remplacer-cli's (-r)."
  echo
  echo "| command | tree: median s | tree: ratio | tiny: median s | tiny: ratio | peak memory, tree | output |"
  echo "|---|---:|---:|---:|---:|---:|---|"
  for tool in ours ours-k ours-n sed perl sd; do
    # The peers keep each line's break, as -k does: their output must be the same.
    case $tool in
      ours) output="CR LF" ;;
      ours-k) output=reference ;;
      ours-n) output="(writes nothing)" ;;
      *) output=same
        for corpus in tree tiny; do
          [ "${sum[$corpus-$tool]}" = "${sum[$corpus-ours-k]}" ] || output=DIFFERENT
        done ;;
    esac
    label=$tool
    case $tool in
      ours) label="remplacer-cli -r" ;; ours-k) label="remplacer-cli -rk" ;;
      ours-n) label="remplacer-cli -rn" ;; sed) label="sed -i" ;; perl) label="perl -pi" ;;
    esac
    echo "| $label | ${median[tree-$tool]} | $(ratio "${median[tree-$tool]}" "${median[tree-ours]}") |" \
      "${median[tiny-$tool]} | $(ratio "${median[tiny-$tool]}" "${median[tiny-ours]}") |" \
      "$((peak[tree-$tool] / 1024)) MiB | $output |"
  done
  local fastest
  echo
  echo "| target | measured | goal |"
  echo "|---|---:|---|"
  for corpus in tree tiny; do
    fastest=sed
    for peer in perl sd; do
      awk -v a="${median[$corpus-$peer]}" -v b="${median[$corpus-$fastest]}" 'BEGIN {exit !(a < b)}' &&
        fastest=$peer
    done
    echo "| $corpus: fastest peer ($fastest) / remplacer-cli -r | $(ratio "${median[$corpus-$fastest]}" "${median[$corpus-ours]}") | ≥ 1, aim 2 |"
  done
  echo "| tree: sed -i / remplacer-cli -rn | $(ratio "${median[tree-sed]}" "${median[tree-ours-n]}") | ≥ 5 |"
  echo "| peak memory, tree | $((peak[tree-ours] / 1024)) MiB | ≤ 64 MiB |"
}

single_part=$( [ -f "$results" ] && sed '/^## Many files/,$d' "$results" || true)
{
  [ -n "$single_part" ] && printf '%s\n\n' "$single_part"
  many_files_report
} >"$results.new"
mv "$results.new" "$results"
sed -n '/^## Many files/,$p' "$results"
