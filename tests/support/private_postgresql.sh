#!/bin/sh
# A private PostgreSQL server for tests and benchmarks: its cluster and its Unix socket live in
# FOLDER, it listens on no network address, and it lets the local user "postgres" in without a
# password. Run as root, the server runs as the system user postgres (the server refuses root).
#   private_postgresql.sh start FOLDER   exit 77 when the server's programs are not installed
#   private_postgresql.sh stop FOLDER
# Clients connect with: psql -h FOLDER -U postgres postgres
set -e
action=$1
folder=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "PostgreSQL's server is not installed (Debian package postgresql)" >&2
  exit 77
fi
as_server() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case $action in
  start)
    [ "$(id -u)" = 0 ] && chown postgres "$folder"
    as_server "$bin/initdb" -D "$folder/data" -U postgres -A trust -E UTF8 --no-sync >"$folder/initdb.log" 2>&1
    as_server "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
      -o "-c listen_addresses= -c unix_socket_directories=$folder -c fsync=off" start >/dev/null
    ;;
  stop)
    as_server "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null
    ;;
  *)
    echo "usage: $0 start|stop FOLDER" >&2
    exit 2
    ;;
esac
