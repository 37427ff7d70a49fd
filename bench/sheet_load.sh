#!/bin/sh
# Spreadsheet input as a user meets it: a workbook of 100,000 rows (.xlsx, .ods; an .xls sheet
# holds at most 65,536 rows, so the .xls has 65,000) loaded by vexlode, beside gnumeric's ssconvert
# and LibreOffice headless converting the same file to CSV, in the same run (and vexlode's whole
# batch run over the workbook, its lines analysed and the table written). Prints the wall
# time, CPU time and peak memory of each, the file's size and the lines each produced. A second
# vexlode binary (an earlier build, its modules beside it) is timed beside the first when given.
#   bench/sheet_load.sh [VEXLODE_BINARY] [ROWS] [OTHER_VEXLODE_BINARY]
set -e
cd "$(dirname "$0")/.."
BIN=$(realpath "${1:-build-dev/src/vexlode}")
ROWS=${2:-100000}
OTHER=${3:+$(realpath "$3")}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cp examples/invoices.vxj examples/invoices.txt "$DIR"
cd "$DIR"
# A customer, a region, a quantity, an amount, a date and a note in each row.
table() {
  mawk -v rows="$1" 'BEGIN {
    split("North South East West", region, " ")
    for (n = 1; n <= rows; n++) {
      printf "Cust%07d,%s,%d,%.2f,2024-%02d-%02d,note %d for row %d\n", n, region[n % 4 + 1],
             (n * 37) % 500, n * 7.5, n % 12 + 1, n % 28 + 1, n % 97, n
    }
  }'
}
table "$ROWS" > big.csv
table $((ROWS < 65000 ? ROWS : 65000)) > xls.csv
ssconvert -T Gnumeric_Excel:xlsx2 big.csv data.xlsx 2>/dev/null
ssconvert -T Gnumeric_OpenCalc:odf big.csv data.ods 2>/dev/null
ssconvert -T Gnumeric_Excel:excel_biff8 xls.csv data.xls 2>/dev/null
timed() {  # label, command...
  label=$1
  shift
  /usr/bin/time -f "%e %U %M" "$@" > /dev/null 2> time.log || { cat time.log; exit 1; }
  tail -n 1 time.log | mawk -v label="$label" '{
    printf "  %-34s %7.2f s wall %7.2f s user %9.1f MB peak\n", label, $1, $2, $3 / 1024 }'
}
/usr/bin/time -f "%M" "$BIN" invoices.vxj > /dev/null 2> base.log
echo "vexlode start-up with the project and its text report: $(tail -n 1 base.log | mawk '{ printf "%.1f MB", $1 / 1024 }')"
for extension in xls xlsx ods; do
  size=$(stat -c %s "data.$extension")
  echo "data.$extension: $size bytes ($(mawk -v s="$size" 'BEGIN { printf "%.1f MB", s / 1048576 }'))"
  timed "vexlode -i data.$extension" "$BIN" invoices.vxj -i "data.$extension"
  if [ -n "$OTHER" ]; then
    timed "other vexlode -i data.$extension" "$OTHER" invoices.vxj -i "data.$extension"
  fi
  # The same import, then every line analysed and the data table written: what a whole batch
  # run over the workbook holds.
  timed "vexlode -i data.$extension -o out.txt" "$BIN" invoices.vxj -i "data.$extension" -o out.txt
  if [ -n "$OTHER" ]; then
    timed "other vexlode ... -o out.txt" "$OTHER" invoices.vxj -i "data.$extension" -o out.txt
  fi
  timed "ssconvert to CSV" ssconvert "data.$extension" "ss-$extension.csv"
  mkdir -p lo
  timed "soffice --convert-to csv" soffice --headless --convert-to csv --outdir lo "data.$extension"
  echo "  lines: ssconvert $(wc -l < "ss-$extension.csv"), soffice $(wc -l < "lo/data.csv")"
done
