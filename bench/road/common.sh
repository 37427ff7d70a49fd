# Shared by the whole-process benchmarks under bench/road/ (sourced, not run).
# ROAD_TMP is the scratch folder of the run; ROAD_RUNS how many times each command is timed.
: "${ROAD_RUNS:=3}"

# road_time CMD...: runs CMD ROAD_RUNS times (hyperfine, no shell in between) and prints
# "SECONDS PEAK_KB": the fastest wall time, and the peak resident memory of one more run under
# /usr/bin/time. A command that needs redirection goes through `sh -c`.
road_time() {
  json="$ROAD_TMP/hyperfine.json"
  hyperfine -N --style none --runs "$ROAD_RUNS" --export-json "$json" -- "$(road_quote "$@")" \
    >/dev/null 2>"$ROAD_TMP/hyperfine.err" || { cat "$ROAD_TMP/hyperfine.err" >&2; return 1; }
  seconds=$(/usr/bin/python3 -c 'import json,sys; print("%.4f" % min(json.load(open(sys.argv[1]))["results"][0]["times"]))' "$json")
  /usr/bin/time -f "%M" -o "$ROAD_TMP/time.out" "$@" >/dev/null 2>&1
  echo "$seconds $(tail -n 1 "$ROAD_TMP/time.out")"
}

# Quotes each argument for hyperfine's own splitting of the command line.
road_quote() {
  out=""
  for a in "$@"; do
    out="$out '$(printf '%s' "$a" | sed "s/'/'\\\\''/g")'"
  done
  printf '%s' "${out# }"
}

# road_row WORK VEXLODE_SECONDS VEXLODE_PEAK_KB PEER PEER_SECONDS GOAL MET
# prints one row of the results table in Markdown.
road_row() {
  printf '| %s | %.3f s | %.1f MB | %s | %s | %s | %s | %s |\n' "$1" "$2" "$(echo "$3" | awk '{print $1/1024}')" \
    "$4" "$5" "$(awk -v a="$2" -v b="$5" 'BEGIN { if (b + 0 > 0 && a + 0 > 0) printf "%.2f", b / a; else print "-" }')" "$6" "$7"
}
