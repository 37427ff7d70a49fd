#!/bin/sh
# Makes the PDF corpus of the layout reading: report-like PDFs from producers other than ours
# (reportlab, cairo, enscript and groff through ghostscript's ps2pdf, LibreOffice Writer and Calc),
# written to OUTPUT_FOLDER (default bench/pdf_corpus/out). Needs python3-reportlab, python3-cairo,
# enscript, groff, ghostscript and LibreOffice (libreoffice-writer-nogui, libreoffice-calc-nogui).
#   bench/pdf_corpus/make.sh [OUTPUT_FOLDER]
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${1:-$HERE/out}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
SRC="$OUT/src"
mkdir -p "$SRC"
cd "$SRC"
/usr/bin/python3 "$HERE/make_pdfs.py" "$SRC"
mv "$SRC"/*.pdf "$OUT"/

# enscript + ps2pdf: a fixed-pitch report, the same turned to landscape, two columns a page, and
# a small-print listing.
enscript -q -B -f Courier10 -o sales.ps sales.txt && ps2pdf sales.ps "$OUT/enscript_sales.pdf"
enscript -q -B -r -f Courier9 -o wide.ps wide.txt && ps2pdf wide.ps "$OUT/enscript_landscape.pdf"
enscript -q -B -2 -r -f Courier7 -o two.ps sales.txt && ps2pdf two.ps "$OUT/enscript_two_columns.pdf"
enscript -q -B -f Courier7 -o small.ps wide.txt && ps2pdf small.ps "$OUT/enscript_small.pdf"
# A header and page numbers from enscript itself, in Courier with a Helvetica header line.
enscript -q -f Courier8 -o header.ps sales.txt && ps2pdf header.ps "$OUT/enscript_header.pdf"

# groff: tbl tables in Times, in mixed fonts, boxed, in a memo with prose, and turned to landscape.
for name in groff_table groff_fonts groff_boxed; do
  groff -t -Tps "$name.tr" > "$name.ps" && ps2pdf "$name.ps" "$OUT/$name.pdf"
done
groff -t -ms -Tps groff_memo.ms > groff_memo.ps && ps2pdf groff_memo.ps "$OUT/groff_memo.pdf"
groff -t -Tps -P-l groff_table.tr > groff_landscape.ps &&
  ps2pdf groff_landscape.ps "$OUT/groff_landscape.pdf"

# LibreOffice: Calc exports of CSV tables, Writer exports of HTML tables and of a plain letter.
if command -v soffice > /dev/null; then
  PROFILE="$SRC/lo-profile"
  run_soffice() {
    soffice -env:UserInstallation="file://$PROFILE" --headless "$@" > /dev/null 2>&1
  }
  for k in 1 2 3 4; do
    run_soffice --convert-to pdf --outdir "$SRC/calc" "calc_$k.csv"
    mv "$SRC/calc/calc_$k.pdf" "$OUT/calc_$k.pdf"
  done
  for name in writer_1 writer_2; do
    run_soffice --convert-to "pdf:writer_web_pdf_Export" --outdir "$SRC/writer" "$name.html"
    mv "$SRC/writer/$name.pdf" "$OUT/$name.pdf"
  done
  run_soffice --infilter="Text (encoded):UTF8,LF,Liberation Mono,en-US" --convert-to pdf \
    --outdir "$SRC/writer" writer_letter.txt
  mv "$SRC/writer/writer_letter.pdf" "$OUT/writer_letter.pdf"
else
  echo "soffice is missing: the LibreOffice files are left out" >&2
fi
rm -rf "$SRC"
ls "$OUT"/*.pdf | wc -l | sed 's/$/ PDF files/'
