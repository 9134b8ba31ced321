#!/usr/bin/env bash
# Times remplacer-cli on many files against sed -i, perl -pi and sd run by
# xargs, each followed by `sync -f` (one syncfs), since remplacer-cli puts every
# new content on disk before it ends: the C headers of /usr/include as a tree,
# and 1,000 files of two lines. On the file systems desktops use, each a
# loop-mounted image (which takes root): ext4 with its journal, xfs and btrfs;
# on every core, and held to two (`taskset -c 0,1` in front of every command).
# Writes the "Many files" section of bench/results.md, keeping the rest; called
# at the end of bench/compare.sh, or alone.
#
#   bench/compare_many_files.sh    # 5 runs each, 15 of the tiny files (about 25 minutes)
#   RUNS=3 DISKS="ext4 btrfs" CORES="all 2" bench/compare_many_files.sh
#   BEFORE=/path/to/older/remplacer-cli bench/compare_many_files.sh   # one more row
set -euo pipefail
source "$(dirname "$0")/prepare.sh" hyperfine sd time perl e2fsprogs xfsprogs btrfs-progs util-linux

if [ "$(id -u)" -ne 0 ]; then
  echo "The file systems are loop-mounted images: run as root." >&2
  exit 1
fi
read -r -a disks <<<"${DISKS:-ext4 xfs btrfs}"
read -r -a core_modes <<<"${CORES:-all 2}"
before=${BEFORE:-}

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

# mount_disk FS: a fresh image of FS at $work/disk-FS, holding both corpora.
mount_disk() {
  local dir=$work/disk-$1 image=$work/disk-$1.img
  mkdir -p "$dir"
  mountpoint -q "$dir" && umount "$dir"
  rm -f "$image"
  truncate -s 3G "$image"
  case $1 in
    ext4) mkfs.ext4 -q -F "$image" ;;
    xfs) mkfs.xfs -q -f "$image" ;;
    btrfs) mkfs.btrfs -q -f "$image" ;;
  esac
  mount -o loop "$image" "$dir"
  cp -a "$work/tree.src" "$work/tiny.src" "$dir/"
  sync -f "$dir"
}

# The tiny files take a tenth of a second, and from one run to the next both
# remplacer-cli and its peers move by a fifth on a journaled disk: three times
# the runs there, for medians that hold from one measurement to the next.
declare -A corpus_runs=([tree]=$runs [tiny]=$((runs * 3)))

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
  [sed]="$each env LC_ALL=C sed -i s/extern/EXTERNE/gI && sync -f w"
  [perl]="$each perl -pi -e s/extern/EXTERNE/gi && sync -f w"
  [sd]="$each sd -s -f i extern EXTERNE && sync -f w"
)
ours=(ours ours-k)
declare -A our_command=(
  [ours]="$cli --code-page windows-1252 -r extern EXTERNE w"
  [ours-k]="$cli --code-page windows-1252 -rk extern EXTERNE w"
)
if [ -n "$before" ]; then
  ours+=(before)
  our_command[before]="$before --code-page windows-1252 -r extern EXTERNE w"
fi
# held CORES COMMAND: COMMAND, its children included, on those cores.
held() {
  if [ "$1" = all ]; then echo "sh -c '$2'"; else echo "taskset -c 0-$(($1 - 1)) sh -c '$2'"; fi
}
for disk in "${disks[@]}"; do
  mount_disk "$disk"
  cd "$work/disk-$disk"
  for cores in "${core_modes[@]}"; do
    for corpus in tree tiny; do
      echo "Measuring many files: $corpus on $disk, $cores cores"
      for tool in "${ours[@]}"; do
        time_tree "$disk-$cores-$corpus-$tool" $corpus.src "$(held "$cores" "${our_command[$tool]}")"
      done
      for peer in "${peers[@]}"; do
        time_tree "$disk-$cores-$corpus-$peer" $corpus.src "$(held "$cores" "${peer_command[$peer]}")"
      done
    done
  done
  cd "$work"
  umount "$work/disk-$disk"
  rm -f "$work/disk-$disk.img"
done

# --- report -------------------------------------------------------------------
# fastest KEY-PREFIX: the peer with the smallest median.
fastest() {
  local best=sed peer
  for peer in perl sd; do
    awk -v a="${median[$1-$peer]}" -v b="${median[$1-$best]}" 'BEGIN {exit !(a < b)}' && best=$peer
  done
  echo $best
}
cores_label() { if [ "$1" = all ]; then echo "$(nproc) cores"; else echo "$1 cores"; fi; }
# cells_header FIRST CELL RULE: sets header and rule to a table's first lines,
# a column (or CELL's columns) for each corpus on each number of cores.
cells_header() {
  header=$1 rule="|---|"
  local cores corpus
  for cores in "${core_modes[@]}"; do
    for corpus in tree tiny; do
      header+=" $corpus, $(cores_label "$cores")$2"
      rule+=$3
    done
  done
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
    "puts every new content on disk before it takes its file's place; the peers are run by" \
    "\`find -print0 | xargs -0\` and followed by \`sync -f\`, so that theirs is on disk too." \
    "Each file system is a 3 GiB image, made afresh and loop-mounted. \"2 cores\" is" \
    "\`taskset -c 0,1\` in front of every command, ours and the peers'." \
    "Ratio: the command's time over remplacer-cli's (-r)."
  local disk cores tool label output corpus best key
  local header rule
  cells_header "| command |" ": s | ratio |" "---:|---:|"
  for disk in "${disks[@]}"; do
    echo
    echo "### $disk"
    echo
    echo "$header peak memory, tree | output |"
    echo "$rule---:|---|"
    for tool in "${ours[@]}" "${peers[@]}"; do
      # The peers keep each line's break, as -k does: their output must be the same.
      case $tool in
        ours) output="CR LF" label="remplacer-cli -r" ;;
        ours-k) output=reference label="remplacer-cli -rk" ;;
        before) output="CR LF" label="remplacer-cli -r, before" ;;
        *) output=same label="$tool"
          [ "$label" = sed ] && label="sed -i"
          [ "$label" = perl ] && label="perl -pi"
          label+=" && sync -f" ;;
      esac
      local row="| $label |"
      for cores in "${core_modes[@]}"; do
        for corpus in tree tiny; do
          key=$disk-$cores-$corpus
          row+=" ${median[$key-$tool]} | $(ratio "${median[$key-$tool]}" "${median[$key-ours]}") |"
          case $tool in sed | perl | sd)
            [ "${sum[$key-$tool]}" = "${sum[$key-ours-k]}" ] || output=DIFFERENT ;;
          esac
        done
      done
      echo "$row $((peak[$disk-${core_modes[0]}-tree-$tool] / 1024)) MiB | $output |"
    done
  done
  echo
  echo "Fastest durable peer ÷ remplacer-cli -r (goal: every cell ≥ 1.5, aim 2.0):"
  echo
  cells_header "| file system |" " |" "---:|"
  [ -n "$before" ] && header+=" before, for the same cells |" && rule+="---|"
  echo "$header"
  echo "$rule"
  for disk in "${disks[@]}"; do
    local row="| $disk |" then=""
    for cores in "${core_modes[@]}"; do
      for corpus in tree tiny; do
        key=$disk-$cores-$corpus
        best=$(fastest "$key")
        row+=" $(ratio "${median[$key-$best]}" "${median[$key-ours]}") ($best) |"
        [ -n "$before" ] && then+=" $(ratio "${median[$key-$best]}" "${median[$key-before]}")"
      done
    done
    [ -n "$before" ] && row+="$then |"
    echo "$row"
  done
  echo
  echo "| target | measured | goal |"
  echo "|---|---:|---|"
  for disk in "${disks[@]}"; do
    echo "| $disk, peak memory, tree | $((peak[$disk-${core_modes[0]}-tree-ours] / 1024)) MiB | ≤ 64 MiB |"
  done
}

single_part=$( [ -f "$results" ] && sed '/^## Many files/,$d' "$results" || true)
{
  [ -n "$single_part" ] && printf '%s\n\n' "$single_part"
  many_files_report
} >"$results.new"
mv "$results.new" "$results"
sed -n '/^## Many files/,$p' "$results"
