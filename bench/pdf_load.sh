#!/bin/sh
# PDF input as a user meets it: a 1,000-page printed report (enscript + ps2pdf, compressed
# content), loaded by vexlode beside pdftotext on the same file. Prints the wall time and peak
# memory of each, and the number of lines each found.
#   bench/pdf_load.sh [VEXLODE_BINARY] [PAGES]
set -e
cd "$(dirname "$0")/.."
BIN=$(realpath "${1:-build-dev/src/vexlode}")
PAGES=${2:-1000}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cp examples/invoices.vxj examples/invoices.txt "$DIR"
# 60 detail lines and a heading per page, a form feed between pages.
mawk -v pages="$PAGES" 'BEGIN {
  split("North South East West", region, " ")
  for (p = 1; p <= pages; p++) {
    if (p > 1) printf "\f"
    printf "ACME CORP          SALES REPORT            PAGE %d\n\n", p
    printf "CUSTOMER     REGION      QTY      AMOUNT\n"
    for (i = 0; i < 60; i++) {
      n = p * 100 + i
      printf "Cust%07d  %-10s %5d %11.2f\n", n, region[n % 4 + 1], (n * 37) % 500, n * 7.5
    }
  }
}' > "$DIR/report.txt"
enscript -q -B -f Courier10 -o "$DIR/report.ps" "$DIR/report.txt"
ps2pdf "$DIR/report.ps" "$DIR/report.pdf"
rm "$DIR/report.ps"
echo "input: $(pdfinfo "$DIR/report.pdf" | sed -n 's/^Pages: *//p') pages, $(stat -c %s "$DIR/report.pdf") bytes"
cd "$DIR"
# Without an output option vexlode reads the project and loads the input, then stops.
/usr/bin/time -f "vexlode load: %e s wall, %U s user, peak memory %M KB" \
  "$BIN" invoices.vxj -i report.pdf > /dev/null 2> vexlode.log || { cat vexlode.log; exit 1; }
grep "vexlode load" vexlode.log
/usr/bin/time -f "vexlode on the project's text report alone: %e s wall, peak memory %M KB" \
  "$BIN" invoices.vxj > /dev/null 2> base.log
grep "text report alone" base.log
for mode in -layout -raw; do
  /usr/bin/time -f "pdftotext $mode: %e s wall, %U s user, peak memory %M KB" \
    pdftotext $mode report.pdf out.txt 2> pdftotext.log
  cat pdftotext.log
  echo "pdftotext $mode: $(grep -c . out.txt) lines with text"
done
