#!/bin/sh
# End-to-end test of the Slurm job script on a real one-node Slurm cluster that this script starts
# on the loopback address and stops again: munged, slurmctld and slurmd from Debian's packages,
# every file of theirs in a temporary folder. It runs vexlode-array.sbatch as an array of 4 tasks
# over generated reports and checks that the outputs equal those of one local run.
#   deploy/slurm/cluster_test.sh VEXLODE [REPORTS]     (REPORTS: default 40)
# Exits 77 (skipped) when Slurm's or MUNGE's daemons are not installed; must run as root (the
# daemons' user is the one who runs it, and slurmd must be root to start jobs as the submitter).
set -eu
vexlode=$(realpath "$1")
reports=${2:-40}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for program in munged slurmctld slurmd sbatch sinfo; do
  if ! command -v "$program" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$program" ]; then
    echo "SKIP: $program is not installed (Debian packages munge, slurmctld, slurmd, slurm-client)" >&2
    exit 77
  fi
done
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: the one-node cluster needs root to start slurmd" >&2
  exit 77
fi
PATH=/usr/sbin:$PATH

work=$(mktemp -d /tmp/vexlode-slurm-XXXXXX)
chmod 755 "$work"
pids=""
stop() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ -n "${KEEP:-}" ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap stop EXIT
trap 'exit 1' INT TERM

# Free ports on the loopback address for the controller and the node.
port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
ctld_port=$(port)
slurmd_port=$(port)
while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(port); done

# MUNGE: a key of its own and a socket in the folder.
mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/in" "$work/local" "$work/cluster" "$work/logs"
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 2>/dev/null
chmod 400 "$work/munge/munge.key"
munged --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
  --seed-file="$work/munge/munged.seed" --num-threads=2
for _ in $(seq 50); do [ -s "$work/munge/munged.pid" ] && break; sleep 0.1; done
pids="$(cat "$work/munge/munged.pid")"

cpus=$(nproc)
cat >"$work/slurm.conf" <<CONF
ClusterName=vexlodetest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SchedulerType=sched/builtin
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP OverSubscribe=YES
CONF
export SLURM_CONF="$work/slurm.conf"

slurmctld -D -i -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
pids="$pids $!"
slurmd -D -N localhost -f "$SLURM_CONF" >"$work/slurmd.out" 2>&1 &
pids="$pids $!"
ready=""
for _ in $(seq 120); do
  if sinfo -h -o %t 2>/dev/null | grep -qE '^(idle|mix|alloc)'; then ready=1; break; fi
  sleep 0.5
done
if [ -z "$ready" ]; then
  echo "FAIL: the one-node cluster did not come up" >&2
  tail -n 20 "$work/slurmctld.log" "$work/slurmd.log" "$work/slurmctld.out" "$work/slurmd.out" >&2 || true
  exit 1
fi

# The reports: the example listing cut after a different line each, with its own customer number.
example="$root/examples/invoices.txt"
lines=$(wc -l <"$example")
i=1
while [ "$i" -le "$reports" ]; do
  head -n $((8 + i * 7 % (lines - 8))) "$example" | sed "s/C1001/C$((5000 + i))/" \
    >"$work/in/$(printf 'branch-%03d' "$i").txt"
  i=$((i + 1))
done
cp "$root/examples/invoices.vxj" "$work/job.vxj"

"$vexlode" "$work/job.vxj" -each "$work/in" -o "$work/local/{stem}.csv" 2>"$work/local.err" || {
  echo "FAIL: the local run failed" >&2; cat "$work/local.err" >&2; exit 1; }

cd "$work/logs"
sbatch --wait --array=0-3 --cpus-per-task=1 --export=ALL,VEXLODE="$vexlode",PROJECT="$work/job.vxj",SOURCE="$work/in",OUTPUT="$work/cluster/{stem}.csv",LOGS="$work/logs" \
  "$here/vexlode-array.sbatch" >"$work/sbatch.out" 2>&1 || {
  echo "FAIL: the array job failed" >&2; cat "$work/sbatch.out" "$work"/logs/*.out >&2 || true; exit 1; }

tasks=$(ls "$work"/logs/*.jsonl | wc -l)
logged=$(cat "$work"/logs/*.jsonl | grep -c '"status":"ok"' || true)
if [ "$tasks" != 4 ] || [ "$logged" != "$reports" ]; then
  echo "FAIL: $tasks task logs with $logged reports read; expected 4 and $reports" >&2
  exit 1
fi
if ! diff -r "$work/local" "$work/cluster" >"$work/diff.out"; then
  echo "FAIL: the cluster's outputs differ from the local run's" >&2
  head -n 20 "$work/diff.out" >&2
  exit 1
fi
echo "1 passed, 0 failed: 4 Slurm array tasks read $reports reports; outputs equal the local run's"
