#!/bin/sh
# Reports and export texts from the command line, whole processes against awk in the same run:
# a grouped report of ROAD_REPORT_ROWS rows (1,000,000 unless set) written with -rf against the
# same report from bench/road/report.awk under mawk, and the same rows as a delimited export
# text written with -e against bench/road/export.awk. The rows come grouped by region, so the
# awk scripts stream them; the program's report and export queries still order them. Both
# outputs must be identical to the peer's, byte for byte.
#   bench/road/report.sh VEXLODE_BINARY
# Sourced-friendly: uses ROAD_TMP when set (a scratch folder of its own otherwise) and removes
# what it makes there.
road_report_main() {
  vexlode=$(realpath "$1") || return 1
  # bench/road itself, whether run or sourced from a script beside it or above it
  here=$(cd "$(dirname "$0")" && pwd)
  [ -f "$here/report.awk" ] || here="$here/road"
  . "$here/common.sh"
  rows=${ROAD_REPORT_ROWS:-1000000}
  own_tmp=""
  if [ -z "$ROAD_TMP" ]; then ROAD_TMP=$(mktemp -d); own_tmp=$ROAD_TMP; fi
  dir="$ROAD_TMP/report"
  mkdir -p "$dir"
  road_report_files "$dir" "$rows"
  status=0

  # Run on its own, it prints the table's head too; bench/road.sh prints one for all parts.
  if [ -n "$own_tmp" ]; then
    echo "| Work | Vexlode | Peak memory | Peer | Peer time | Ratio peer/vexlode | Goal | Met |"
    echo "|---|---|---|---|---|---|---|---|"
  fi
  # The grouped report.
  road_against_awk "$dir/report.txt" "$here/report.awk" "$dir/awk.txt" \
    "$vexlode" "$dir/report.vxj" -i "$dir/rows.txt" -rl "$dir/report.rpl" \
    -rs "$dir/report.sql" -rf "$dir/report.txt"
  case $? in
    0)
      size=$(stat -c %s "$dir/awk.txt")
      met=$(awk -v v="$vs" -v p="$ps" -v k="$vk" -v s="$size" \
        'BEGIN { print (v <= p / 2 && k * 1024 <= 2 * s) ? "yes" : "no" }')
      road_row "Grouped report, $rows rows, -rf ($(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }') MB)" \
        "$vs" "$vk" "mawk script" "$ps" "half the peer's time, peak <= 2 x output" "$met" ;;
    1)
      road_row "Grouped report, $rows rows, -rf: OUTPUT DIFFERS from the awk script's" 0 0 "mawk script" - "-" "no"
      status=1 ;;
    *) return 1 ;;
  esac

  # The delimited export text of the same rows, ordered by region.
  road_against_awk "$dir/export.txt" "$here/export.awk" "$dir/awk-export.txt" \
    "$vexlode" "$dir/report.vxj" -i "$dir/rows.txt" -es "$dir/report.sql" -e "$dir/export.txt"
  case $? in
    0)
      road_row "Delimited export, $rows rows, -e" "$vs" "$vk" "mawk script" "$ps" \
        "≥ 2 × mawk" "$(awk -v v="$vs" -v p="$ps" 'BEGIN { print (p / v >= 2) ? "yes" : "no" }')"
      # What any program pays for the same job before it cuts a value (bench/road/floor.cc):
      # mapping the rows and finding their lines, and writing the export's bytes durably.
      c++ -O2 -o "$dir/floor" "$here/floor.cc"
      set -- $(road_time "$dir/floor" lines "$dir/rows.txt")
      floor_lines=$1
      set -- $(road_time "$dir/floor" write "$(stat -c %s "$dir/export.txt")" "$dir/floor.txt")
      floor_write=$1
      road_row "Floor for -e: map the rows, find their lines, write the $(($(stat -c %s "$dir/export.txt") / 1000000)) MB durably (C++)" \
        "$(awk -v a="$floor_lines" -v b="$floor_write" 'BEGIN { print a + b }')" 0 "mawk script" "$ps" "-" "-" ;;
    1)
      road_row "Delimited export, $rows rows, -e: OUTPUT DIFFERS from awk's" 0 0 "awk" - "-" "no"
      status=1 ;;
    *) return 1 ;;
  esac

  rm -rf "$dir"
  [ -n "$own_tmp" ] && rm -rf "$own_tmp"
  return $status
}

# road_against_awk OUTPUT AWK_SCRIPT AWK_OUTPUT VEXLODE_COMMAND...: runs the command once and
# the awk script on the rows; when the two outputs are the same byte for byte, times both and sets
# vs and vk (vexlode's time and peak memory) and ps (the awk script's time). Returns 1 when the
# outputs differ (cmp's words on standard error), 2 when a timing failed.
road_against_awk() {
  out=$1 script=$2 awk_out=$3
  shift 3
  "$@" >"$out.log" 2>&1
  mawk -f "$script" "$dir/rows.txt" >"$awk_out"
  if ! cmp -s "$out" "$awk_out"; then
    cmp "$out" "$awk_out" >&2
    return 1
  fi
  set -- $(road_time "$@")
  [ $# -eq 2 ] || return 2
  vs=$1 vk=$2
  set -- $(road_time sh -c 'mawk -f "$1" "$2" >"$3"' sh "$script" "$dir/rows.txt" "$awk_out")
  [ $# -eq 2 ] || return 2
  ps=$1
}

# road_report_files DIR ROWS: the input rows, the project that reads them, the report layout
# and the query that orders the report by its group.
road_report_files() {
  mawk -v n="$2" 'BEGIN { split("East North South West", region, " ")
    for (i = 0; i < n; i++)
      printf "%s;Customer %d;A-%d;%d;%d.25;%d.50\n", region[int(i * 4 / n) + 1], i % 5000, 100 + i % 900,
        1 + i % 40, i % 100, (1 + i % 40) * (i % 100) }' >"$1/rows.txt"
  printf 'SELECT * FROM datatable ORDER BY Region\r\n' >"$1/report.sql"
  # Report bands, one a line: Header, Page Header, Group Header, Detail, Group Footer,
  # Page Footer, Footer; \001 is a line break inside a band.
  {
    printf 'Invoice listing by region\001\r\n'
    printf 'Page <%%PageNo>   Region     Customer              Item      Qty     Amount\001\r\n'
    printf 'Region <Region   >\001\r\n'
    printf '       <Customer            > <Item    > <   Qty> <    Price> <     Amount>\001\r\n'
    printf '  Total <Region   > <%%count   > <%%sum(Amount)   >\001\r\n'
    printf '  Page total <%%sum(Amount)    >\001\r\n'
    printf 'Grand total <%%sum(Amount)     > average <%%avg(Amount)  >\001\r\n'
  } >"$1/report.rpl"
  {
    # version, input, sample, Pascal, user query, query order, header and footer lines, lines
    # per page
    printf '1.2\r\nrows.txt\r\n\r\n1\r\n\r\n0\r\n0\r\n0\r\n66\r\n'
    # twelve bands: the report's seven come from the layout file; the export's five here
    printf '\r\n\r\n\r\n\r\n\r\n\r\n\r\n'
    printf '\r\n\r\n<Region><Customer><Item><Qty><Price><Amount>\001\r\n\r\n\r\n'
    # init, shut, script, delimiters, report group, export group, report and export query
    printf '\r\n\r\n\r\n;\r\nRegion,\r\nRegion,\r\n'
    printf 'SELECT * FROM datatable\r\nSELECT * FROM datatable\r\n'
    # table reformat, import delimiter, export layout (delimited), export delimiter, save data,
    # encodings, one trap
    printf '3\r\n;\r\n1\r\n;\r\n0\r\n0\r\n0\r\n1\r\n'
    printf 'Row\r\n\r\n0\r\n\r\n\r\n0\r\n1\r\n0\r\n1\r\n0\r\n6\r\n'
    token=1
    for field in Region:10 Customer:20 Item:10 Qty:10 Price:12 Amount:12; do
      printf '%s\r\n0\r\n%d\r\n0\r\n3\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n' "${field%:*}" "$token"
      printf '\r\n\r\n\r\n\r\n\r\n\r\n0\r\n0\r\n%d\r\n0\r\n32\r\n\r\n\r\n' "${field#*:}"
      token=$((token + 1))
    done
    # no table stored
    printf '0\r\n0\r\n'
  } >"$1/report.vxj"
}

case "$0" in
  *report.sh) road_report_main "$@" ;;
esac
