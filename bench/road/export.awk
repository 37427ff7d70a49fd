# The export text of bench/road/report.sh written by hand: the delimited rows, which come
# ordered by region, each line ending in CR LF.
{ printf "%s\r\n", $0 }
