#!/usr/bin/env bash
# Times remplacer-cli against a durable plain copy (dd conv=fsync) and the common
# tools (sed -i, perl -pi, sd) on generated files, checks that they all wrote the
# same text where their rules agree, and writes a Markdown table of times,
# ratios and peak memory to bench/results.md. Its dry run (-n: read and match,
# write nothing) is timed against ripgrep counting the same word.
#
#   bench/compare.sh              # 1 GiB corpus, 5 runs each (about 25 minutes, many files included)
#   RUNS=3 SIZE_MIB=256 bench/compare.sh
set -euo pipefail
source "$(dirname "$0")/prepare.sh" hyperfine sd time perl ripgrep
size_mib=${SIZE_MIB:-1024}

# --- corpora ---------------------------------------------------------------
# repeat SOURCE BYTES OUT: SOURCE over and over, cut at BYTES. Where SOURCE has
# lines, OUT ends with a line break, as the other tools keep a missing one missing.
repeat() {
  [ -s "$3" ] && [ "$(stat -c %s "$3")" -eq "$2" ] && return 0
  while cat "$1"; do :; done 2>/dev/null | head -c "$2" >"$3" || true
  if [ "$(head -c 65536 "$1" | tr -cd '\n' | wc -c)" -gt 0 ]; then
    printf '\n' | dd of="$3" bs=1 seek=$(($2 - 1)) conv=notrunc status=none
  fi
}
if [ ! -s headers.src ]; then
  find /usr/include -name '*.h' -type f -print0 | sort -z | xargs -0 cat | tr -d '\000\r' >headers.src
fi
mib=$((1 << 20))
repeat headers.src $((size_mib * mib)) headers.txt
repeat headers.src $((3 * size_mib * mib)) headers-3x.txt
[ -s noline.src ] || tr -d '\n' <headers.src >noline.src
repeat noline.src $((size_mib * mib)) noline.txt
if [ ! -s french.src ]; then
  # Accent-heavy French: words drawn with a fixed seed, capitals here and there.
  perl -CS -e 'use utf8; srand(42); my @w = qw(été Été ÉTÉ élève fenêtre château déjà très où
    garçon œuvre Noël naïf cœur hôpital forêt côté à çà île répété théâtre être
    l un de la le et les des pour dans avec sur par);
    for (1 .. 400000) { print join(" ", map { $w[int rand @w] } 1 .. 12), ".\n" }' >french.src
fi
repeat french.src $((size_mib / 4 * mib)) french.txt

# Worst cases, at two sizes to show that the cost grows with the size alone.
small=$((size_mib / 16 * mib))
large=$((size_mib / 4 * mib))
make_worst() {  # NAME SOURCE-COMMAND
  [ -s "worst-$1.src" ] || eval "$2" >"worst-$1.src" || true  # a generator may end on SIGPIPE
  repeat "worst-$1.src" $small "worst-$1-small.txt"
  repeat "worst-$1.src" $large "worst-$1-large.txt"
}
make_worst all-a "head -c $mib /dev/zero | tr '\\0' a"
make_worst every-line "yes 'extern int x;' | head -c $mib"
make_worst long-lines "head -c $((8 * mib)) noline.src; echo"
make_worst cr-only "tr '\\n' '\\r' <headers.src"
make_worst lf-cr "perl -pe 's/\\n/\\n\\r/' <headers.src"

# --- measuring ---------------------------------------------------------------
declare -A median peak cpu found
# time_it NAME SOURCE COMMAND: median wall time of the shell command over $runs
# runs, each on a fresh copy of SOURCE named w.txt, with the disk quiet before
# it starts; then one more run for the peak memory and the output.
time_it() {
  local name=$1 source=$2 command=$3
  hyperfine --runs "$runs" --style none --export-csv "$name.csv" \
    --prepare "cp $source w.txt && sync" "$command" >/dev/null
  median[$name]=$(awk -F, 'NR==2 {printf "%.3f", $4}' "$name.csv")
  cp "$source" w.txt && sync
  peak[$name]=$(/usr/bin/time -f %M sh -c "$command" 2>&1 >/dev/null | tail -n 1)
  mv w.txt "$name.out"
}
# time_reading NAME COMMAND...: median wall time of each command over $runs runs,
# in one hyperfine run so that all meet the same conditions, on files already
# in the page cache (one warm-up run each).
time_reading() {
  local csv=$1
  shift
  local names=() commands=()
  while [ $# -gt 0 ]; do
    names+=("$1")
    commands+=("$2")
    shift 2
  done
  hyperfine --runs "$runs" --warmup 1 --style none --export-csv "$csv.csv" "${commands[@]}" >/dev/null
  for i in "${!names[@]}"; do
    median[${names[$i]}]=$(awk -F, -v row=$((i + 2)) 'NR == row {printf "%.3f", $4}' "$csv.csv")
    cpu[${names[$i]}]=$(awk -F, -v row=$((i + 2)) 'NR == row {printf "%.3f", $5 + $6}' "$csv.csv")
    found[${names[$i]}]=$(sh -c "${commands[$i]}" | awk '{print $NF == "remplacement(s)" ? $(NF - 1) : $NF}')
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
speed() { awk -v s="$1" -v t="$2" 'BEGIN {printf "%.0f", s / 1048576 / t}'; }
same_text() {  # OURS OTHER: our output, CR LF made LF, against another tool's
  if tr -d '\r' <"$1" | cmp -s - "$2"; then echo same; else echo DIFFERENT; fi
}

echo "Measuring on $size_mib MiB, $runs runs each, in $work"
bytes=$(stat -c %s headers.txt)
time_reading reading \
  read-1252 "$cli -n --code-page windows-1252 extern EXTERNE headers.txt" \
  read-utf8 "$cli -n --code-page UTF-8 extern EXTERNE headers.txt" \
  read-sjis "$cli -n --code-page Shift_JIS extern EXTERNE headers.txt" \
  rg "rg -c -i -F --no-mmap extern headers.txt"
# dd's copy goes to another name: w.txt is still read afterwards as its output.
time_it dd headers.txt "dd if=w.txt of=w.copy bs=1M conv=fsync status=none"
time_it ours-1252 headers.txt "$cli --code-page windows-1252 extern EXTERNE w.txt"
time_it ours-utf8 headers.txt "$cli --code-page UTF-8 extern EXTERNE w.txt"
time_it sed headers.txt "LC_ALL=C sed -i s/extern/EXTERNE/gI w.txt"
time_it perl headers.txt "perl -pi -e s/extern/EXTERNE/gi w.txt"
time_it sd headers.txt "sd -s -f i extern EXTERNE w.txt"
time_it sd-sync headers.txt "sd -s -f i extern EXTERNE w.txt && sync"
time_it ours-3x headers-3x.txt "$cli --code-page windows-1252 extern EXTERNE w.txt"
time_it ours-noline noline.txt "$cli --code-page windows-1252 extern EXTERNE w.txt"
time_it french-ours french.txt "LC_ALL=C.UTF-8 $cli été hiver w.txt"
time_it french-sed french.txt "LC_ALL=C.UTF-8 sed -i s/été/hiver/gI w.txt"
for case in all-a every-line long-lines cr-only lf-cr; do
  find=extern
  [ $case = all-a ] && find=a
  for size in small large; do
    time_it "worst-$case-$size" "worst-$case-$size.txt" \
      "$cli --code-page windows-1252 $find EXTERNE w.txt"
  done
done

# --- report -------------------------------------------------------------------
fastest_peer=sed
for peer in perl sd; do
  awk -v a="${median[$peer]}" -v b="${median[$fastest_peer]}" 'BEGIN {exit !(a < b)}' &&
    fastest_peer=$peer
done
{
  echo "# Speed and memory"
  echo
  echo "Measured by \`bench/compare.sh\` on $(date -u +%Y-%m-%d): $(nproc) cores" \
    "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)), $(free -g | awk '/Mem:/ {print $2}') GiB," \
    "$(df -T "$work" | awk 'NR==2 {print $2}') on $(uname -r). Median of $runs runs; each run on a fresh copy," \
    "after \`sync\`. remplacer-cli flushes the new file to disk before renaming it; sed, perl and sd do not flush."
  echo
  echo "## The $size_mib MiB corpus of C headers, 'extern' → 'EXTERNE' ignoring case"
  echo
  echo "| command | median s | MiB/s | peak memory | output |"
  echo "|---|---:|---:|---:|---|"
  for name in dd ours-1252 ours-utf8 sed perl sd sd-sync; do
    case $name in
      dd) output="(copy)" ;;
      ours-1252) output=reference ;;
      ours-utf8) output=$(cmp -s ours-1252.out ours-utf8.out && echo same || echo DIFFERENT) ;;
      *) output=$(same_text ours-1252.out "$name.out") ;;
    esac
    echo "| $name | ${median[$name]} | $(speed "$bytes" "${median[$name]}") | $((peak[$name] / 1024)) MiB | $output |"
  done
  echo
  echo "## Reading and matching only: \`remplacer-cli -n\` beside ripgrep"
  echo
  echo "Both read the file from the page cache with read(2). remplacer-cli counts the"
  echo "replacements, ripgrep the lines that hold the word. CPU is user + system time, the"
  echo "steadier figure on a shared machine."
  echo
  echo "| command | median s | MiB/s | mean CPU s | found |"
  echo "|---|---:|---:|---:|---:|"
  for name in read-1252 read-utf8 read-sjis rg; do
    echo "| $name | ${median[$name]} | $(speed "$bytes" "${median[$name]}") | ${cpu[$name]} | ${found[$name]} |"
  done
  echo
  echo "## Targets"
  echo
  echo "| target | measured | goal |"
  echo "|---|---:|---|"
  echo "| rewrite / durable copy (windows-1252) | $(ratio "${median[ours-1252]}" "${median[dd]}") | ≤ 1.05 |"
  echo "| rewrite / durable copy (UTF-8) | $(ratio "${median[ours-utf8]}" "${median[dd]}") | ≤ 1.05 |"
  echo "| -n / ripgrep (windows-1252) | $(ratio "${median[read-1252]}" "${median[rg]}") | ≤ 1 |"
  echo "| -n / ripgrep (UTF-8) | $(ratio "${median[read-utf8]}" "${median[rg]}") | ≤ 1 |"
  echo "| -n Shift_JIS / windows-1252 | $(ratio "${median[read-sjis]}" "${median[read-1252]}") | ≤ 1.3 |"
  echo "| fastest peer ($fastest_peer) / rewrite | $(ratio "${median[$fastest_peer]}" "${median[ours-1252]}") | ≥ 4 |"
  echo "| sd with sync / rewrite | $(ratio "${median[sd-sync]}" "${median[ours-1252]}") | (both durable) |"
  echo "| UTF-8 / windows-1252 | $(ratio "${median[ours-utf8]}" "${median[ours-1252]}") | ≤ 1.3 |"
  echo "| sed -i (UTF-8) / rewrite, accent-heavy French, $((large / mib)) MiB | $(ratio "${median[french-sed]}" "${median[french-ours]}") | ≥ 3 ($(same_text french-ours.out french-sed.out) output) |"
  echo "| peak memory, $size_mib MiB | $((peak[ours-1252] / 1024)) MiB | ≤ 64 MiB |"
  echo "| peak memory, $((3 * size_mib)) MiB ($(speed $((3 * bytes)) "${median[ours-3x]}") MiB/s) | $((peak[ours-3x] / 1024)) MiB | ≤ 64 MiB |"
  echo "| peak memory, $size_mib MiB without a line break ($(speed "$bytes" "${median[ours-noline]}") MiB/s) | $((peak[ours-noline] / 1024)) MiB | ≤ 64 MiB |"
  echo
  echo "## Worst cases: the cost grows with the size alone"
  echo
  echo "| case | $((small / mib)) MiB: s | $((large / mib)) MiB: s | MiB/s at $((large / mib)) MiB | time per byte, large / small |"
  echo "|---|---:|---:|---:|---:|"
  for case in all-a every-line long-lines cr-only lf-cr; do
    s=${median[worst-$case-small]}
    l=${median[worst-$case-large]}
    echo "| $case | $s | $l | $(speed $large "$l") | $(awk -v s="$s" -v l="$l" -v a=$small -v b=$large 'BEGIN {printf "%.2f", (l / b) / (s / a)}') |"
  done
} >"$results"
cat "$results"

# Then many files, as a section of its own in the same results.
"$root/bench/compare_many_files.sh"
