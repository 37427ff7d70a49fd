#!/bin/sh
# A 1,000,000-row dBase III table (50 MB: text, number, date and logical fields) imported by the
# whole vexlode program beside two peers that convert the same table to CSV: python3-dbfread and
# LibreOffice headless. Prints the wall time and peak memory of each, fastest of RUNS runs. A second
# vexlode binary (an earlier build, its modules beside it) is timed beside the first when given.
# LibreOffice takes 7 to 15 minutes a run on this table: DBF_PEERS=dbfread leaves it out.
#   bench/dbf_import.sh [VEXLODE_BINARY] [ROWS] [RUNS] [OTHER_VEXLODE_BINARY]
set -e
cd "$(dirname "$0")/.."
BIN=$(realpath "${1:-build-dev/src/vexlode}")
ROWS=${2:-1000000}
RUNS=${3:-3}
OTHER=${4:+$(realpath "$4")}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cp examples/invoices.vxj "$DIR"
/usr/bin/python3 - "$DIR/table.dbf" "$ROWS" <<'PY'
import struct, sys
path, rows = sys.argv[1], int(sys.argv[2])
fields = [(b'NAME', b'C', 20, 0), (b'QTY', b'N', 8, 0), (b'AMOUNT', b'N', 12, 2),
          (b'DAY', b'D', 8, 0), (b'OK', b'L', 1, 0)]
record = 1 + sum(f[2] for f in fields)
header = 32 + 32 * len(fields) + 1
with open(path, 'wb') as out:
    out.write(struct.pack('<B3BIHH20x', 3, 124, 12, 17, rows, header, record))
    for name, kind, length, decimals in fields:
        out.write(name.ljust(11, b'\0') + kind + bytes(4) + bytes([length, decimals]) + bytes(14))
    out.write(b'\r')
    chunk = []
    for i in range(rows):
        chunk.append(b' ' + (b'Customer %d' % i).ljust(20) + (b'%d' % (i % 9973)).rjust(8) +
                     (b'%.2f' % (i * 0.37)).rjust(12) +
                     b'%04d%02d%02d' % (1990 + i % 30, 1 + i % 12, 1 + i % 28) + b'TF'[i % 2:i % 2 + 1])
        if len(chunk) == 10000:
            out.write(b''.join(chunk))
            chunk = []
    out.write(b''.join(chunk) + b'\x1a')
PY
SIZE=$(stat -c %s "$DIR/table.dbf")
echo "input: $ROWS rows, $SIZE bytes"
cd "$DIR"
best() {  # best LABEL COMMAND...: the fastest of RUNS runs, with its peak memory
  label=$1; shift
  best_time=; best_mem=
  for run in $(seq "$RUNS"); do
    /usr/bin/time -f "%e %M" -o time.txt "$@" > /dev/null 2> err.txt || { cat err.txt; exit 1; }
    set -- "$@"
    t=$(cut -d' ' -f1 time.txt); m=$(cut -d' ' -f2 time.txt)
    if [ -z "$best_time" ] || [ "$(echo "$t < $best_time" | bc)" = 1 ]; then best_time=$t; best_mem=$m; fi
  done
  echo "$label: $best_time s, peak memory $((best_mem / 1024)) MB ($(echo "scale=2; $best_mem * 1024 / $SIZE" | bc) x the file)"
}
# Without an output option vexlode reads the project and loads the input, then stops.
best "vexlode load" "$BIN" invoices.vxj -i table.dbf
if [ -n "$OTHER" ]; then
  best "other vexlode load" "$OTHER" invoices.vxj -i table.dbf
fi
best "python3-dbfread to CSV" /usr/bin/python3 -c "
import csv, sys, dbfread
w = csv.writer(open('dbfread.csv', 'w', newline=''))
for r in dbfread.DBF('table.dbf', encoding='cp1252'): w.writerow(r.values())"
if [ "${DBF_PEERS:-all}" = all ] && command -v soffice > /dev/null; then
  # LibreOffice reads dBase tables through its database drivers (libreoffice-base-drivers).
  best "LibreOffice headless to CSV" soffice -env:UserInstallation=file://$DIR/profile --headless \
      --convert-to csv --outdir "$DIR/lo" table.dbf
  [ "$(wc -l < "$DIR/lo/table.csv")" -eq $((ROWS + 1)) ] || { echo "LibreOffice wrote no whole CSV"; exit 1; }
fi
