# The benchmark scripts' common start, sourced with the tools they need as
# arguments: installs what is missing, builds the programs, and moves to the
# scratch folder. Sets root, runs, work, cli and results.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source scripts/setup.sh
remplacer_install_missing "${REMPLACER_RUN_PACKAGES[@]}" "$@"
remplacer_build_programs >/dev/null

runs=${RUNS:-5}
work=${REMPLACER_BENCH_DIR:-/tmp/remplacer-bench}
cli=$root/build/cli/remplacer-cli
results=$root/bench/results.md
mkdir -p "$work"
cd "$work"
