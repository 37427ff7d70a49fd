# The grouped report of bench/road/report.sh written by hand. Reads the delimited rows
# (Region;Customer;Item;Qty;Price;Amount), which come grouped by region, and lays them out as
# the report does: 66-line pages with the page number in the page header, a header line per
# region, a count and sum per region, a page total and the grand total and average.
BEGIN { FS = ";"; lines_per_page = 66; footer_lines = 1; page = 1; line_no = 1 }
function pad(s, w) { s = sprintf("%-" w "s", s); return substr(s, 1, w) }
function rpad(s, w) { s = sprintf("%" w "s", s); return substr(s, 1, w) }
# x with two or no decimals and a comma between thousands.
function commas(x, d,   s, sign, int_part, frac, out) {
  s = sprintf("%." d "f", x); sign = ""
  if (substr(s, 1, 1) == "-") { sign = "-"; s = substr(s, 2) }
  int_part = s; frac = ""
  if (d > 0) { int_part = substr(s, 1, length(s) - d - 1); frac = substr(s, length(s) - d) }
  out = ""
  while (length(int_part) > 3) {
    out = "," substr(int_part, length(int_part) - 2) out
    int_part = substr(int_part, 1, length(int_part) - 3)
  }
  return sign int_part out frac
}
# A line break of a band: a full page gets its footer and the next page its header.
function brk(band) {
  printf "\r\n"; ++line_no
  if (band != "pf" && footer_lines + line_no > lines_per_page) {
    page_footer(); line_no = 1; ++page
    if (band != "ph") page_header()
  }
}
function page_header() {
  page_sum = 0
  printf "Page %s   Region     Customer              Item      Qty     Amount", pad(page, 9)
  brk("ph")
}
function page_footer() { printf "  Page total %s", pad(commas(page_sum, 2), 18); brk("pf") }
function group_footer() {
  printf "  Total %s %s %s", pad(group, 11), pad(commas(group_count, 0), 11), pad(commas(group_sum, 2), 17)
  brk("gf")
}
NR == 1 { printf "Invoice listing by region"; brk("h"); page_header() }
$1 != group || NR == 1 {
  if (NR > 1) group_footer()
  group = $1; group_sum = 0; group_count = 0
  printf "Region %s", pad(group, 11); brk("gh")
}
{
  ++group_count
  printf "       %s %s %s %s %s", pad($2, 22), pad($3, 10), rpad($4, 8), rpad($5, 11), rpad($6, 13)
  brk("d")
  total += $6; group_sum += $6; page_sum += $6
}
END {
  if (NR > 0) group_footer()
  page_footer()
  printf "Grand total %s average %s", pad(commas(total, 2), 19), pad(commas(NR ? total / NR : 0, 2), 16)
  brk("f")
}
