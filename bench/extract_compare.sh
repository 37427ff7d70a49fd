#!/bin/sh
# The extraction benchmark as a whole run: generates the invoice register, loads, analyzes and
# exports it with vexlode, runs the same extraction in mawk on the same file, checks that both
# wrote the same table and prints the times, the peak memory and the ratio.
#   bench/extract_compare.sh [EXTRACT_BENCH_BINARY] [LINES]
set -e
cd "$(dirname "$0")/.."
BIN=${1:-build-extract-rel/bench/extract_bench}
LINES=${2:-1000000}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$BIN" --generate "$DIR/register.txt" "$LINES"
echo "input: $LINES lines, $(stat -c %s "$DIR/register.txt") bytes"
"$BIN" --run "$DIR/register.txt" "$DIR/vexlode.txt" | tee "$DIR/vexlode.log"
/usr/bin/time -f "mawk: %e s wall, %U s user, peak memory %M KB" \
  mawk -f bench/extract_register.awk "$DIR/register.txt" > "$DIR/mawk.txt" 2> "$DIR/mawk.log"
cat "$DIR/mawk.log"
if cmp -s "$DIR/vexlode.txt" "$DIR/mawk.txt"; then
  echo "outputs: identical"
else
  echo "outputs: DIFFERENT"; diff "$DIR/vexlode.txt" "$DIR/mawk.txt" | head -5
fi
vexlode=$(sed -n 's/.*total \([0-9.]*\) s.*/\1/p' "$DIR/vexlode.log")
mawk=$(sed -n 's/mawk: \([0-9.]*\) s wall.*/\1/p' "$DIR/mawk.log")
awk -v v="$vexlode" -v m="$mawk" 'BEGIN { printf "ratio mawk / vexlode (load + analyze + write): %.2f\n", m / v }'
