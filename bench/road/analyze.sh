#!/bin/sh
# Analyze goals, whole processes: the invoice register of bench/extract_bench.cc (4 traps, 10
# fields) and its dense form (more records of fewer bytes) analyzed into a tab-delimited data file by `vexlode -o`, beside mawk doing the same cut
# into a file (bench/extract_register.awk) and `wc -l` reading the same file; 100,000 against
# 1,000,000 lines; the data file step's rate for .txt and .csv; and start-up to the first line
# analyzed (a one-line input).
#   bench/road/analyze.sh VEXLODE_BINARY [EXTRACT_BENCH_BINARY]
# (the generator defaults to $EXTRACT_BENCH, else the extract_bench of the binary's build)
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/road/common.sh"
VEXLODE=$(realpath "$1")
EXTRACT_BENCH=$(realpath "${2:-${EXTRACT_BENCH:-$(dirname "$VEXLODE")/../bench/extract_bench}}")
own_tmp=
if [ -z "$ROAD_TMP" ]; then ROAD_TMP=$(mktemp -d); own_tmp=1; fi
dir="$ROAD_TMP/analyze"
mkdir -p "$dir"
cleanup() { rm -rf "$dir"; [ -z "$own_tmp" ] || rm -rf "$ROAD_TMP"; }
trap cleanup EXIT

"$EXTRACT_BENCH" --write-project "$dir/register.vxj"
"$EXTRACT_BENCH" --write-project "$dir/dense.vxj" dense
"$EXTRACT_BENCH" --generate "$dir/r1m.txt" 1000000
"$EXTRACT_BENCH" --generate "$dir/d1m.txt" 1000000 dense
"$EXTRACT_BENCH" --generate "$dir/r100k.txt" 100000
head -n 1 "$dir/r1m.txt" > "$dir/r1.txt"
size=$(stat -c %s "$dir/r1m.txt")
dsize=$(stat -c %s "$dir/d1m.txt")
cat "$dir/r1m.txt" "$dir/d1m.txt" "$dir/r100k.txt" "$dir/r1.txt" > /dev/null  # the page cache holds them all

# The outputs first: vexlode's table must be mawk's, byte for byte, on both registers.
"$VEXLODE" "$dir/register.vxj" -i "$dir/r1m.txt" -o "$dir/v.txt" > /dev/null
mawk -f "$root/bench/extract_register.awk" "$dir/r1m.txt" > "$dir/m.txt"
"$VEXLODE" "$dir/dense.vxj" -i "$dir/d1m.txt" -o "$dir/dv.txt" > /dev/null
mawk -v width=16 -f "$root/bench/extract_register.awk" "$dir/d1m.txt" > "$dir/dm.txt"
if ! cmp -s "$dir/v.txt" "$dir/m.txt" || ! cmp -s "$dir/dv.txt" "$dir/dm.txt"; then
  echo "| Analyze 1M lines | output differs from mawk's | | | | | | no |"
  exit 1
fi

set -- $(road_time "$VEXLODE" "$dir/register.vxj" -i "$dir/r1m.txt" -o "$dir/v.txt")
v1m=$1 vpeak=$2
set -- $(road_time sh -c "mawk -f '$root/bench/extract_register.awk' '$dir/r1m.txt' > '$dir/m.txt'")
mawk=$1
set -- $(road_time "$VEXLODE" "$dir/dense.vxj" -i "$dir/d1m.txt" -o "$dir/dv.txt")
d1m=$1 dpeak=$2
set -- $(road_time sh -c "mawk -v width=16 -f '$root/bench/extract_register.awk' '$dir/d1m.txt' > '$dir/dm.txt'")
dmawk=$1
records=$(($(wc -l < "$dir/dv.txt") - 1))
set -- $(road_time wc -l "$dir/r1m.txt")
wc=$1
set -- $(road_time "$VEXLODE" "$dir/register.vxj" -i "$dir/r100k.txt" -o "$dir/v100k.txt")
v100k=$1
# Start-up to the first line analyzed: the register's project on its first line, its export text
# written to /dev/null (no file to flush: the time is the program's, not the disk's).
set -- $(ROAD_RUNS=20 road_time "$VEXLODE" "$dir/register.vxj" -i "$dir/r1.txt" -e /dev/null)
vone=$1
# The floor: a C++ program that only prints a line, started the same way.
printf '#include <cstdio>\nint main() { std::puts("hello"); }\n' > "$dir/hello.cc"
c++ -O2 -o "$dir/hello" "$dir/hello.cc"
set -- $(ROAD_RUNS=20 road_time "$dir/hello")
hello=$1

# The data file's own step: the .txt and .csv exports of the register's table, timed inside the
# whole run (VEXLODE_TIMES), the fastest of ROAD_RUNS runs; the rate is output bytes a second.
export_rate() {
  best=""
  for i in $(seq "$ROAD_RUNS"); do
    line=$(VEXLODE_TIMES=1 "$VEXLODE" "$dir/register.vxj" -i "$dir/r1m.txt" -o "$dir/rate.$1" 2>&1 >/dev/null |
      grep '^vexlode: data file')
    # "vexlode: data file SECONDS s, MB MB, RATE MB/s"
    set -- "$1" $(echo "$line" | sed 's/.*data file \([0-9.]*\) s, \([0-9.]*\) MB.*/\1 \2/')
    if [ -z "$best" ] || awk "BEGIN { exit !($2 < $best) }"; then best=$2 mb=$3; fi
  done
  echo "$best $mb"
}
set -- $(export_rate txt)
txt_s=$1 txt_mb=$2
set -- $(export_rate csv)
csv_s=$1 csv_mb=$2

# The floors: what any program that keeps the report's lines and writes the data file durably
# pays before it extracts a value (bench/road/floor.cc): mapping the input and finding its lines,
# and writing as many bytes as vexlode's output, flushing them and renaming over the old file.
c++ -O2 -o "$dir/floor" "$root/bench/road/floor.cc"
set -- $(road_time "$dir/floor" lines "$dir/r1m.txt")
floor_lines=$1
cp "$dir/v.txt" "$dir/floor.txt"
set -- $(road_time "$dir/floor" write "$(stat -c %s "$dir/v.txt")" "$dir/floor.txt")
floor_write=$1

met() { awk "BEGIN { print ($1) ? \"yes\" : \"no\" }"; }
road_row "Analyze 1M lines ($((size / 1000000)) MB) to -o .txt" "$v1m" "$vpeak" "mawk, same cut into a file" "$mawk" \
  "≥ 4 × mawk" "$(met "$mawk / $v1m >= 4")"
road_row "the same" "$v1m" "$vpeak" "wc -l, same file" "$wc" "within 15 × of wc -l (ratio ≥ 0.067)" \
  "$(met "$v1m <= 15 * $wc")"
road_row "the same: peak memory $(awk -v p="$vpeak" -v s="$size" 'BEGIN { printf "%.2f", p * 1024 / s }') × input" \
  "$v1m" "$vpeak" "input file" "-" "≤ 2 × input" "$(met "$vpeak * 1024 <= 2 * $size")"
road_row "Dense register: 1M lines ($((dsize / 1000000)) MB, $records records) to -o .txt" "$d1m" "$dpeak" \
  "mawk, same cut into a file" "$dmawk" "≥ 4 × mawk" "$(met "$dmawk / $d1m >= 4")"
road_row "the same: peak memory $(awk -v p="$dpeak" -v s="$dsize" 'BEGIN { printf "%.2f", p * 1024 / s }') × input" \
  "$d1m" "$dpeak" "input file" "-" "≤ 2 × input" "$(met "$dpeak * 1024 <= 2 * $dsize")"
road_row "Analyze 100k lines ($(awk -v a="$v100k" -v b="$v1m" 'BEGIN { printf "%.3f", a / b }') of 1M)" "$v100k" "0" \
  "vexlode, 1M lines" "$v1m" "≤ 1/7 of 1M" "$(met "$v100k * 7 <= $v1m")"
road_row "Floor: map the input and find its lines (C++)" "$floor_lines" "0" "wc -l, same file" "$wc" \
  "-" "-"
road_row "Floor: write the output's $(($(stat -c %s "$dir/v.txt") / 1000000)) MB, flush, rename over the old file (C++)" \
  "$floor_write" "0" "wc -l, same file" "$wc" "-" "-"
rate() { awk -v m="$1" -v s="$2" 'BEGIN { printf "%.0f", m / s }'; }
if [ -n "$txt_s" ] && [ -n "$csv_s" ]; then
  road_row "Data file step of the same run, -o .txt ($txt_mb MB): $(rate "$txt_mb" "$txt_s") MB/s" "$txt_s" "0" \
    "floor: the same bytes written durably" "$floor_write" "≥ 500 MB/s" "$(met "$txt_mb / $txt_s >= 500")"
  road_row "Data file step of the same run, -o .csv ($csv_mb MB): $(rate "$csv_mb" "$csv_s") MB/s" "$csv_s" "0" \
    "floor: the .txt's bytes written durably" "$floor_write" "≥ 500 MB/s" "$(met "$csv_mb / $csv_s >= 500")"
else
  road_row "Data file step, -o .txt and .csv: not measured (this binary does not time its steps)" 0 0 \
    "-" "-" "≥ 500 MB/s" "-"
fi
road_row "Start-up to the first line analyzed (1-line input, -e)" "$vone" "0" "C++ hello world (floor)" \
  "$hello" "< 10 ms" "$(met "$vone < 0.010")"
