#!/bin/sh
# Whole-process SQL benchmarks: vexlode running a user query file against a table file, beside
# DuckDB's Node client (group-by and sort) and the sqlite3 shell (comma join), in the same run.
#
#   bench/road/sql.sh VEXLODE_BINARY
#
# Prints one Markdown row per work item (see road_row in common.sh); a failed output check prints
# a row that says so and makes the script exit 1. ROAD_SQL_SIZES overrides the table sizes
# (default "1000000 5000000"); ROAD_TMP and ROAD_RUNS as in common.sh.
set -u
ROAD_DIR=$(cd "$(dirname "$0")" && pwd)
. "$ROAD_DIR/common.sh"

VEXLODE=$(realpath "${1:?usage: sql.sh VEXLODE_BINARY}")
SIZES=${ROAD_SQL_SIZES:-1000000 5000000}
if [ -z "${ROAD_TMP:-}" ]; then
  ROAD_TMP=$(mktemp -d)
  sql_own_tmp=1
else
  sql_own_tmp=0
fi
SQL_TMP="$ROAD_TMP/sql"
mkdir -p "$SQL_TMP"
sql_cleanup() {
  rm -rf "$SQL_TMP"
  [ "$sql_own_tmp" = 1 ] && rm -rf "$ROAD_TMP"
}
trap sql_cleanup EXIT
sql_failed=0

# DuckDB's Node client lives in a cache folder of its own; it is no part of the program.
DUCKDB_DIR=${XDG_CACHE_HOME:-$HOME/.cache}/vexlode-bench/duckdb
if [ ! -d "$DUCKDB_DIR/node_modules/@duckdb/node-api" ]; then
  mkdir -p "$DUCKDB_DIR"
  (cd "$DUCKDB_DIR" && npm install --silent --no-audit --no-fund @duckdb/node-api >/dev/null) ||
    { echo "sql.sh: npm install @duckdb/node-api failed" >&2; exit 1; }
fi
cat > "$SQL_TMP/duck.js" <<'JS'
// node duck.js TABLE_FILE OUTPUT_FILE QUERY  (QUERY names the table file as t)
const { DuckDBInstance } = require(process.env.DUCKDB_DIR + '/node_modules/@duckdb/node-api');
(async () => {
  const [file, out, query] = process.argv.slice(2);
  const db = await DuckDBInstance.create(':memory:', { threads: '2' });
  const con = await db.connect();
  await con.run(`CREATE VIEW t AS SELECT * FROM read_csv('${file}', delim=';', header=true)`);
  await con.run(`COPY (${query}) TO '${out}' (HEADER, DELIMITER '\t')`);
})().catch((e) => { console.error(e); process.exit(1); });
JS
export DUCKDB_DIR

# The table file of the in-process SQL benchmark: id;region;amount;name;date;qty, CR LF.
make_table() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
rows, path = int(sys.argv[1]), sys.argv[2]
mask = (1 << 64) - 1
seed = 12345
out = []
with open(path, "w", newline="") as f:
    f.write("id;region;amount;name;date;qty\r\n")
    for i in range(rows):
        v = []
        for _ in range(6):
            seed = (seed * 6364136223846793005 + 1442695040888963407) & mask
            v.append(seed >> 33)
        cents = v[0] % 100000
        out.append("%d;region%02d;%d.%02d;name%d;2024-%02d-%02d;%d\r\n" % (
            i + 1, v[1] % 20, cents // 100, cents % 100, v[2] % 5000, v[3] % 12 + 1,
            v[4] % 28 + 1, v[5] % 50))
        if len(out) >= 100000:
            f.write("".join(out))
            out = []
    f.write("".join(out))
PY
}

# The smallest project that loads: no traps, the user query only (SQLOrder 2).
make_project() {
  {
    printf '1.2\r\nsmall.txt\r\n\r\n1\r\n\r\n2\r\n0\r\n0\r\n30\r\n'
    i=0
    while [ $i -lt 12 ]; do printf '\r\n'; i=$((i + 1)); done
    printf '\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n0\r\n0\r\n0\r\n'
  } > "$1/bench.vxj"
  printf 'one line\r\n' > "$1/small.txt"
}

# vexlode_query FOLDER NAME QUERY: writes FOLDER/NAME.sql for the table folder.
vexlode_query() {
  printf "CONNECT TO '%s';\r\n%s\r\n" "$1" "$3" > "$1/$2.sql"
}

# Prints the result rows of a tab-delimited file (header dropped) with every number field printed
# with two decimals and the line ends made plain, so that both programs' outputs compare.
normalise() {
  tail -n +2 "$1" | tr -d '\r' | awk -F '\t' 'BEGIN { OFS = "\t" }
    { for (i = 1; i <= NF; i++) if ($i ~ /^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$/) $i = sprintf("%.2f", $i); print }'
}

check_row() {  # check_row WORK OK VEXLODE_TIME PEAK PEER PEER_TIME GOAL MET
  if [ "$2" = ok ]; then
    road_row "$1" "$3" "$4" "$5" "$6" "$7" "$8"
  else
    road_row "$1 (OUTPUT CHECK FAILED: $2)" "$3" "$4" "$5" "$6" "$7" "no"
    sql_failed=1
  fi
}

met() {  # met VEXLODE_S PEAK_KB PEER_S FILE_BYTES: at most half the peer's time, memory <= 2 x file
  awk -v v="$1" -v m="$2" -v p="$3" -v f="$4" 'BEGIN {
    t = (v <= 0.5 * p) ? "yes" : "no"; mem = (m * 1024 <= 2 * f) ? "yes" : "no"
    printf "time %s, memory %s (%.2f x file)", t, mem, m * 1024 / f }'
}

GROUP_QUERY='SELECT region, sum(amount), count(id) FROM t WHERE amount > 10 GROUP BY region ORDER BY #amount desc'
DUCK_GROUP='SELECT region, sum(amount) AS amount, count(id) AS id FROM t WHERE amount > 10 GROUP BY region ORDER BY sum(amount) DESC'
SORT_QUERY='SELECT * FROM t ORDER BY #amount'
# The engine's sort is stable and the file is in id order, so ties keep id order.
DUCK_SORT='SELECT * FROM t ORDER BY amount, id'

for rows in $SIZES; do
  dir="$SQL_TMP/t$rows"
  mkdir -p "$dir"
  make_table "$rows" "$dir/t.txt"
  make_project "$dir"
  bytes=$(stat -c %s "$dir/t.txt")
  label=$(awk -v r="$rows" 'BEGIN { printf "%gM rows", r / 1e6 }')

  vexlode_query "$dir" group "$GROUP_QUERY"
  cd "$dir" || exit 1
  set -- $(road_time "$VEXLODE" bench.vxj -i small.txt -s group.sql -so 2 -o group.txt)
  v_time=$1 v_peak=$2
  set -- $(road_time node "$SQL_TMP/duck.js" "$dir/t.txt" "$dir/duck_group.txt" "$DUCK_GROUP")
  d_time=$1
  status=ok
  [ "$(normalise group.txt | wc -l)" -eq 20 ] || status="vexlode gave $(normalise group.txt | wc -l) groups"
  normalise group.txt > group.norm
  normalise duck_group.txt > duck_group.norm
  cmp -s group.norm duck_group.norm || status="group rows differ from DuckDB's"
  check_row "group-by, $label ($((bytes / 1000000)) MB file)" "$status" "$v_time" "$v_peak" \
    "DuckDB node" "$d_time" "<= 0.5 x DuckDB's time, memory <= 2 x file" "$(met "$v_time" "$v_peak" "$d_time" "$bytes")"

  vexlode_query "$dir" sort "$SORT_QUERY"
  set -- $(road_time "$VEXLODE" bench.vxj -i small.txt -s sort.sql -so 2 -o sort.txt)
  v_time=$1 v_peak=$2
  set -- $(road_time node "$SQL_TMP/duck.js" "$dir/t.txt" "$dir/duck_sort.txt" "$DUCK_SORT")
  d_time=$1
  status=ok
  [ "$(($(wc -l < sort.txt) - 1))" -eq "$rows" ] || status="vexlode wrote $(($(wc -l < sort.txt) - 1)) rows"
  [ "$(($(wc -l < duck_sort.txt) - 1))" -eq "$rows" ] || status="DuckDB wrote $(($(wc -l < duck_sort.txt) - 1)) rows"
  for end in head tail; do
    a=$(normalise sort.txt | $end -n 1)
    b=$(normalise duck_sort.txt | $end -n 1)
    [ "$a" = "$b" ] || status="$end rows differ: '$a' against DuckDB's '$b'"
  done
  check_row "sort, $label" "$status" "$v_time" "$v_peak" "DuckDB node" "$d_time" \
    "<= 0.5 x DuckDB's time, memory <= 2 x file" "$(met "$v_time" "$v_peak" "$d_time" "$bytes")"
  rm -f "$dir"/*.txt
  cd "$SQL_TMP" || exit 1
done

# Comma join of two 2,000-row tables on equal ids, against the sqlite3 shell.
dir="$SQL_TMP/join"
mkdir -p "$dir"
make_project "$dir"
/usr/bin/python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
with open(d + "/l.txt", "w", newline="") as l, open(d + "/r.txt", "w", newline="") as r:
    l.write("id;a\r\n")
    r.write("id;b\r\n")
    for i in range(2000):
        l.write("%d;left%d\r\n" % (i, i))
        r.write("%d;right%d\r\n" % (1999 - i, i))
PY
JOIN_QUERY='SELECT l.a, r.b FROM l, r WHERE l.id = r.id'
vexlode_query "$dir" join "$JOIN_QUERY"
cd "$dir" || exit 1
set -- $(road_time "$VEXLODE" bench.vxj -i small.txt -s join.sql -so 2 -o join.txt)
v_time=$1 v_peak=$2
set -- $(road_time sh -c "sqlite3 :memory: -cmd '.separator ;' -cmd '.import l.txt l' -cmd '.import r.txt r' '$JOIN_QUERY' > sqlite_join.txt")
s_time=$1
status=ok
# The pipeline loads every set from position 2 on, and the join's second table holds position 2:
# the output has r's own rows too (empty in l.a and r.b). The join's rows are those with an l.a.
tr -d '\r' < join.txt | awk -F '\t' 'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
  $c["l.a"] != "" { print $c["l.a"] ";" $c["r.b"] }' | sort > join.sorted
tr -d '\r' < sqlite_join.txt | sort > sqlite_join.sorted
[ "$(wc -l < join.sorted)" -eq 2000 ] || status="vexlode gave $(wc -l < join.sorted) rows"
cmp -s join.sorted sqlite_join.sorted || status="join rows differ from sqlite3's"
met_join=$(awk -v v="$v_time" -v s="$s_time" 'BEGIN { print (v <= 2 * s) ? "yes" : "no" }')
check_row "comma join 2,000 x 2,000" "$status" "$v_time" "$v_peak" "sqlite3" "$s_time" \
  "within 2 x of sqlite3" "$met_join"
cd "$SQL_TMP" || exit 1
[ "$sql_failed" = 0 ]
