#!/usr/bin/env bash
# Times remplacer-cli on many files against sed -i, perl -pi and sd run by
# xargs: the C headers of /usr/include as a tree, and 1,000 files of two lines;
# on two disks: the scratch folder's, and a journaled ext4 (an image made with
# mkfs.ext4 and loop-mounted, which takes root), as a desktop has. Each peer is
# timed alone and followed by `sync`, since remplacer-cli puts every new
# content on disk before it ends. Writes the "Many files" section of
# bench/results.md, keeping the rest; called at the end of bench/compare.sh,
# or alone.
#
#   bench/compare_many_files.sh    # 5 runs each, 30 of the tiny files (about 20 minutes)
#   RUNS=3 bench/compare_many_files.sh
set -euo pipefail
source "$(dirname "$0")/prepare.sh" hyperfine sd time perl e2fsprogs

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

disks=(scratch)
journaled=$work/journaled
if [ "$(id -u)" -eq 0 ]; then
  if ! mountpoint -q "$journaled"; then
    mkdir -p "$journaled"
    truncate -s 2G "$work/journaled.img"
    mkfs.ext4 -q -F "$work/journaled.img"
    mount -o loop "$work/journaled.img" "$journaled"
  fi
  rm -rf "$journaled"/{tree,tiny}.src
  cp -a tree.src tiny.src "$journaled/"
  disks+=(journaled)
else
  echo "Not root: the journaled ext4 (a loop mount) is skipped."
fi

# The tiny files take a tenth of a second, and from one run to the next both
# remplacer-cli and its peers move by a fifth on a journaled disk: six times
# the runs there, for medians that hold from one measurement to the next.
declare -A corpus_runs=([tree]=$runs [tiny]=$((runs * 6)))

# time_tree NAME SOURCE COMMAND: the median of ${corpus_runs[SOURCE's corpus]}
# runs of COMMAND, each on a fresh copy of the folder SOURCE named w after
# `sync`; its peak memory; and a checksum of all it wrote.
time_tree() {
  local name=$1 source=$2 command=$3
  hyperfine --runs "${corpus_runs[${source%.src}]}" --style none --export-csv "$work/$name.csv" \
    --prepare "rm -rf w && cp -a $source w && sync" "$command" >/dev/null
  median[$name]=$(awk -F, 'NR==2 {printf "%.3f", $4}' "$work/$name.csv")
  rm -rf w && cp -a "$source" w && sync
  peak[$name]=$(/usr/bin/time -f %M sh -c "$command" 2>&1 >/dev/null | tail -n 1)
  sum[$name]=$(find w -type f -print0 | sort -z | xargs -0 cat | md5sum | cut -c1-12)
  rm -rf w
}
each="find w -type f -print0 | xargs -0"
peers=(sed perl sd)
declare -A peer_command=(
  [sed]="$each env LC_ALL=C sed -i s/extern/EXTERNE/gI"
  [perl]="$each perl -pi -e s/extern/EXTERNE/gi"
  [sd]="$each sd -s -f i extern EXTERNE"
)
for disk in "${disks[@]}"; do
  [ "$disk" = scratch ] && cd "$work" || cd "$journaled"
  for corpus in tree tiny; do
    echo "Measuring many files: $corpus, $disk disk"
    time_tree $disk-$corpus-ours $corpus.src "$cli --code-page windows-1252 -r extern EXTERNE w"
    time_tree $disk-$corpus-ours-k $corpus.src "$cli --code-page windows-1252 -rk extern EXTERNE w"
    time_tree $disk-$corpus-ours-n $corpus.src "$cli --code-page windows-1252 -rn extern EXTERNE w"
    for peer in "${peers[@]}"; do
      time_tree $disk-$corpus-$peer $corpus.src "${peer_command[$peer]}"
      time_tree $disk-$corpus-$peer-sync $corpus.src "${peer_command[$peer]} && sync"
    done
  done
done
cd "$work"

# --- report -------------------------------------------------------------------
# fastest DISK CORPUS SUFFIX: the peer with the smallest median.
fastest() {
  local best=sed peer
  for peer in perl sd; do
    awk -v a="${median[$1-$2-$peer$3]}" -v b="${median[$1-$2-$best$3]}" 'BEGIN {exit !(a < b)}' &&
      best=$peer
  done
  echo $best
}
many_files_report() {
  echo "## Many files"
  echo
  echo "Measured by \`bench/compare_many_files.sh\` on $(date -u +%Y-%m-%d): $(nproc) cores" \
    "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)), $(free -g | awk '/Mem:/ {print $2}') GiB," \
    "on $(uname -r). Median of $runs runs" \
    "for the tree and ${corpus_runs[tiny]} for the tiny files," \
    "each on a fresh copy of the folder after \`sync\`. The tree is the" \
    "$(find tree.src -type f | wc -l) headers of /usr/include ($(du -sm tree.src | cut -f1) MiB);" \
    "the tiny files are 1,000 files of two lines. remplacer-cli walks the folder (\`-r\`) and" \
    "puts every new content on disk before it takes its file's place, by batch (one \`syncfs\`" \
    "for many files); the peers are run by \`find -print0 | xargs -0\`, alone (they do not" \
    "flush) and followed by \`sync\`. Disks: \`scratch\`, this machine's ext4 without a journal;" \
    "\`journaled\`, an ext4 image made by \`mkfs.ext4\` and loop-mounted, as a desktop's disk" \
    "is journaled. Ratio: the command's time over remplacer-cli's (-r)."
  local disk tool label output corpus
  for disk in "${disks[@]}"; do
    echo
    echo "### $disk disk"
    echo
    echo "| command | tree: median s | tree: ratio | tiny: median s | tiny: ratio | peak memory, tree | output |"
    echo "|---|---:|---:|---:|---:|---:|---|"
    for tool in ours ours-k ours-n sed sed-sync perl perl-sync sd sd-sync; do
      # The peers keep each line's break, as -k does: their output must be the same.
      case $tool in
        ours) output="CR LF" label="remplacer-cli -r" ;;
        ours-k) output=reference label="remplacer-cli -rk" ;;
        ours-n) output="(writes nothing)" label="remplacer-cli -rn" ;;
        *) output=same label="${tool%-sync}"
          [ "$label" = sed ] && label="sed -i"
          [ "$label" = perl ] && label="perl -pi"
          [ "$tool" != "${tool%-sync}" ] && label+=" && sync"
          for corpus in tree tiny; do
            [ "${sum[$disk-$corpus-$tool]}" = "${sum[$disk-$corpus-ours-k]}" ] || output=DIFFERENT
          done ;;
      esac
      echo "| $label | ${median[$disk-tree-$tool]} | $(ratio "${median[$disk-tree-$tool]}" "${median[$disk-tree-ours]}") |" \
        "${median[$disk-tiny-$tool]} | $(ratio "${median[$disk-tiny-$tool]}" "${median[$disk-tiny-ours]}") |" \
        "$((peak[$disk-tree-$tool] / 1024)) MiB | $output |"
    done
  done
  echo
  echo "| target | measured | goal |"
  echo "|---|---:|---|"
  local best
  for disk in "${disks[@]}"; do
    for corpus in tree tiny; do
      best=$(fastest $disk $corpus "")
      echo "| $disk, $corpus: fastest peer ($best) / remplacer-cli -r | $(ratio "${median[$disk-$corpus-$best]}" "${median[$disk-$corpus-ours]}") | ≥ 1, aim 2 |"
      best=$(fastest $disk $corpus -sync)
      echo "| $disk, $corpus: fastest peer then sync ($best) / remplacer-cli -r | $(ratio "${median[$disk-$corpus-$best-sync]}" "${median[$disk-$corpus-ours]}") | (both durable) |"
    done
    best=$(fastest $disk tree "")
    echo "| $disk, tree: fastest peer ($best) / remplacer-cli -rk | $(ratio "${median[$disk-tree-$best]}" "${median[$disk-tree-ours-k]}") | ≥ 1.5 |"
    echo "| $disk, tree: sed -i / remplacer-cli -rn | $(ratio "${median[$disk-tree-sed]}" "${median[$disk-tree-ours-n]}") | ≥ 5 |"
    echo "| $disk, peak memory, tree | $((peak[$disk-tree-ours] / 1024)) MiB | ≤ 64 MiB |"
  done
}

single_part=$( [ -f "$results" ] && sed '/^## Many files/,$d' "$results" || true)
{
  [ -n "$single_part" ] && printf '%s\n\n' "$single_part"
  many_files_report
} >"$results.new"
mv "$results.new" "$results"
sed -n '/^## Many files/,$p' "$results"
