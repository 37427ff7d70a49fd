#!/bin/sh
# The layout reading of PDF input against pdftotext -layout, whole processes in the same run:
# a 1,000-page printed report (enscript + ps2pdf, Courier) and a 1,000-page table report in
# Helvetica drawn column by column (reportlab), each loaded by vexlode with -pdf layout and with
# -pdf drawn, and turned into text by pdftotext -layout. Every command runs ROUNDS times in turn;
# the best wall time of each is printed, with the ratio to pdftotext.
#   bench/pdf_layout.sh [VEXLODE_BINARY] [PAGES] [ROUNDS]
set -e
cd "$(dirname "$0")/.."
BIN=$(realpath "${1:-build-dev/src/vexlode}")
PAGES=${2:-1000}
ROUNDS=${3:-3}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cp examples/invoices.vxj examples/invoices.txt "$DIR"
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
ps2pdf "$DIR/report.ps" "$DIR/printed.pdf"
rm "$DIR/report.ps" "$DIR/report.txt"
/usr/bin/python3 - "$DIR/table.pdf" "$PAGES" <<'PY'
import sys
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas
c = canvas.Canvas(sys.argv[1], pagesize=A4)
regions = ["North", "South", "East", "West"]
for p in range(int(sys.argv[2])):
    rows = [["Customer", "Region", "Qty", "Amount"]]
    for i in range(50):
        n = p * 100 + i
        rows.append(["Cust%07d" % n, regions[n % 4], str(n * 37 % 500), "%.2f" % (n * 7.5)])
    for j, x in enumerate([40, 160, 260, 330]):  # column by column
        for i, row in enumerate(rows):
            c.setFont("Helvetica-Bold" if i == 0 else "Helvetica", 9)
            c.drawString(x, 780 - 15 * i, row[j])
    c.showPage()
c.save()
PY
cd "$DIR"
best() {  # best COMMAND...: "WALL USER" in seconds of the fastest of ROUNDS runs
  least=""
  for _ in $(seq "$ROUNDS"); do
    /usr/bin/time -f "%e %U" -o time.txt "$@" > /dev/null 2> err.txt || { cat err.txt; exit 1; }
    t=$(cat time.txt)
    if [ -z "$least" ] || awk -v a="${t% *}" -v b="${least% *}" 'BEGIN { exit !(a < b) }'; then
      least=$t
    fi
  done
  echo "$least"
}
show() {  # show NAME "WALL USER" "WALL USER" of pdftotext
  awk -v name="$1" -v run="$2" -v ref="$3" 'BEGIN {
    split(run, r, " "); split(ref, p, " ")
    printf "  %-20s %6.2f s wall, %5.2f s user CPU: %.2f x as fast as pdftotext -layout\n",
      name, r[1], r[2], p[1] / r[1]
  }'
}
echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
for pdf in printed.pdf table.pdf; do
  echo "$pdf: $(pdfinfo "$pdf" | sed -n 's/^Pages: *//p') pages, $(stat -c %s "$pdf") bytes"
  pdftotext -layout "$pdf" ref.txt
  layout=$(best "$BIN" invoices.vxj -pdf layout -i "$pdf")
  drawn=$(best "$BIN" invoices.vxj -pdf drawn -i "$pdf")
  ref=$(best pdftotext -layout "$pdf" out.txt)
  show "vexlode -pdf layout" "$layout" "$ref"
  show "vexlode -pdf drawn" "$drawn" "$ref"
  show "pdftotext -layout" "$ref" "$ref"
done
