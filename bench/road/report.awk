# The grouped report of bench/road/report.sh written by hand: reads the delimited rows
# (Region;Customer;Item;Qty;Price;Amount), orders them by region as the report query does
# (rows of a region keep their order) and lays them out in 66-line pages with the page number,
# region headers, a count and sum per region, a page total and the grand total and average.
BEGIN { FS = ";"; lines_per_page = 66; footer_lines = 1; page = 1; line_no = 1 }
{ if (!($1 in size)) { size[$1] = 0; keys[++nkeys] = $1 }; rows[$1, ++size[$1]] = $0 }
function pad(s, w) { s = sprintf("%-" w "s", s); return substr(s, 1, w) }
function rpad(s, w) { s = sprintf("%" w "s", s); return substr(s, 1, w) }
function commas(x, d,   s, sign, int_part, frac, out) {
  s = sprintf("%." d "f", x); sign = ""
  if (substr(s, 1, 1) == "-") { sign = "-"; s = substr(s, 2) }
  int_part = s; frac = ""
  if (d > 0) { int_part = substr(s, 1, length(s) - d - 1); frac = substr(s, length(s) - d) }
  out = ""
  while (length(int_part) > 3) { out = "," substr(int_part, length(int_part) - 2) out; int_part = substr(int_part, 1, length(int_part) - 3) }
  return sign int_part out frac
}
# A line break of a band: a page that is full gets its footer and the next page its header.
function brk(band) {
  printf "\r\n"; ++line_no
  if (band != "pf" && footer_lines + line_no > lines_per_page) {
    page_footer(); line_no = 1; ++page
    if (band != "ph") page_header()
  }
}
function page_header() {
  page_sum = 0
  printf "Page %s   Region     Customer              Item      Qty     Amount", pad(page, 9); brk("ph")
}
function page_footer() { printf "  Page total %s", pad(commas(page_sum, 2), 18); brk("pf") }
END {
  for (i = 2; i <= nkeys; i++) for (j = i; j > 1 && keys[j] < keys[j - 1]; j--) { t = keys[j]; keys[j] = keys[j - 1]; keys[j - 1] = t }
  printf "Invoice listing of %s rows", pad(commas(NR, 0), 11); brk("h")
  page_header()
  for (k = 1; k <= nkeys; k++) {
    g = keys[k]; group_sum = 0; group_count = 0
    printf "Region %s", pad(g, 11); brk("gh")
    for (r = 1; r <= size[g]; r++) {
      split(rows[g, r], f, ";"); ++group_count; ++count
      printf "       %s %s %s %s %s", pad(f[2], 22), pad(f[3], 10), rpad(f[4], 8), rpad(f[5], 11), rpad(f[6], 13)
      brk("d")
      total += f[6]; group_sum += f[6]; page_sum += f[6]
    }
    printf "  Total %s %s %s", pad(g, 11), pad(commas(group_count, 2), 11), pad(commas(group_sum, 2), 17); brk("gf")
  }
  page_footer()
  printf "Grand total %s average %s", pad(commas(total, 2), 19), pad(commas(count ? total / count : 0, 2), 16); brk("f")
}
