# The extraction of bench/extract_bench.cc written for mawk, for the speed comparison: the same
# four line kinds, the same ten fields (trimmed, numeric filter, amounts with two decimals) and
# the same tab-delimited output with CR LF line ends. The dense register: -v width=16.
function trim(s) {
  gsub(/^[ \t]+|[ \t]+$/, "", s)
  return s
}
function numeric(s) {
  gsub(/[^0-9+.,Ee-]/, "", s)
  return s
}
function money(s) {
  gsub(/,/, "", s)
  return sprintf("%.2f", s + 0)
}
function emit() {
  if (open) print r_page, r_custno, r_custname, total, invoice, date, sku, item, qty, amount
  open = 0
}
BEGIN {
  # the item description's width: 24 in the invoice register, 16 in the dense one (-v width=16)
  if (width == "") width = 24
  OFS = "\t"
  ORS = "\r\n"
  print "Page", "CustNo", "CustName", "CustTotal", "Invoice", "Date", "Sku", "Item", "Qty", "Amount"
}
{ sub(/\r$/, "") }
substr($0, 1, 14) == "ACME WHOLESALE" {
  page = trim(substr($0, 78, 6))
  next
}
/^CUSTOMER: [0-9.,]/ {
  custno = trim(substr($0, 11, 6))
  custname = trim(substr($0, 19, 30))
  next
}
/^  INV-[0-9.,][0-9.,][0-9.,][0-9.,][0-9.,][0-9.,][0-9.,]/ {
  emit()
  open = 1
  total = ""
  # A record carries the header values that held when it started.
  r_page = page
  r_custno = custno
  r_custname = custname
  invoice = trim(substr($0, 3, 11))
  date = trim(substr($0, 16, 10))
  sku = trim(substr($0, 28, 9))
  item = trim(substr($0, 39, width))
  qty = numeric(trim(substr($0, 39 + width, 4)))
  amount = money(numeric(trim(substr($0, 45 + width, 12))))
  next
}
substr($0, 41, 15) == "CUSTOMER TOTAL:" {
  total = money(numeric(trim(substr($0, 58, 16))))
  next
}
END { emit() }
