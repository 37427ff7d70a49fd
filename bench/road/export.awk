# The export text of bench/road/report.sh written by hand: the delimited rows ordered by their
# first value (rows with the same value keep their order), each line ending in CR LF.
BEGIN { FS = ";" }
{ if (!($1 in n)) { n[$1] = 0; k[++m] = $1 }; r[$1, ++n[$1]] = $0 }
END {
  for (i = 2; i <= m; i++) for (j = i; j > 1 && k[j] < k[j - 1]; j--) { t = k[j]; k[j] = k[j - 1]; k[j - 1] = t }
  for (i = 1; i <= m; i++) for (j = 1; j <= n[k[i]]; j++) printf "%s\r\n", r[k[i], j]
}
