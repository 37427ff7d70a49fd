#!/bin/sh
# The speed and memory goals on the whole road, measured as users meet them: the whole vexlode
# program started from the command line, beside its peers, in one run. Builds the Release tree
# with the benchmarks (build-bench, or the folder given), then runs each part under bench/road/
# and prints one table with the ratios (peer time / vexlode time: above 1 vexlode is faster).
#   bench/road.sh [BUILD_FOLDER]
# ROAD_RUNS (default 3) sets how often each command is timed; the fastest run counts.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXLODE_BENCH=ON -DVEXLODE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
export ROAD_TMP
ROAD_TMP=$(mktemp -d)
trap 'rm -rf "$ROAD_TMP"' EXIT
vexlode="$build/src/vexlode"

# The analyze part takes its generator from the same build.
export EXTRACT_BENCH="$build/bench/extract_bench"

# Prints the table of every part for one vexlode binary ($1; $2 says which version it is).
road_table() {
  echo "vexlode: $1 $2"
  echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  echo "| Work | Vexlode | Peak memory | Peer | Peer time | Ratio | Goal | Met |"
  echo "|---|---|---|---|---|---|---|---|"
  for part in analyze sql report; do
    script="$root/bench/road/$part.sh"
    if [ -x "$script" ]; then
      "$script" "$1" || status=1
    else
      echo "| $part | not measured: bench/road/$part.sh is missing | | | | | | no |"
      status=1
    fi
  done
}

status=0
# ROAD_BEFORE names an earlier vexlode binary to measure first, in the same run, for comparison.
if [ -n "$ROAD_BEFORE" ]; then
  echo "## Before"
  road_table "$ROAD_BEFORE" ""
  echo
  echo "## After"
fi
road_table "$vexlode" "($(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown))"
exit $status
