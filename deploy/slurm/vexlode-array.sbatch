#!/bin/sh
# A run over many reports as a Slurm array job: each array task reads its own part of the list
# (-shard auto takes the part from SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and
# SLURM_ARRAY_TASK_COUNT), so N tasks on N nodes read every report once.
#
#   sbatch --array=0-3 --export=ALL,PROJECT=job.vxj,SOURCE=/shared/reports,\
#          OUTPUT='/shared/out/{stem}.csv' deploy/slurm/vexlode-array.sbatch
#
# PROJECT  the project file                SOURCE  a folder, a quoted pattern or @LIST
# OUTPUT   the -o target: a template such as /shared/out/{stem}.csv, or
#          postgresql://HOST/DB?table=T (the password in ~/.pgpass or PGPASSFILE, never here)
# LOGS     where each task writes its run log (default: the folder sbatch was called in)
# VEXLODE  the program (default: vexlode on the PATH)   WORKERS  -j (default: the task's CPUs)
# Every node must see the project, the reports and the output folder at the same paths.
#SBATCH --job-name=vexlode
#SBATCH --array=0-3
#SBATCH --cpus-per-task=2
#SBATCH --output=vexlode-%A_%a.out
set -eu
: "${PROJECT:?PROJECT names the project file}"
: "${SOURCE:?SOURCE names the reports}"
: "${OUTPUT:?OUTPUT names the output}"
logs=${LOGS:-${SLURM_SUBMIT_DIR:-.}}
workers=${WORKERS:-${SLURM_CPUS_PER_TASK:-1}}
exec "${VEXLODE:-vexlode}" "$PROJECT" -each "$SOURCE" -shard auto -j "$workers" -o "$OUTPUT" \
  -log "$logs/vexlode-${SLURM_ARRAY_JOB_ID:-0}-${SLURM_ARRAY_TASK_ID:-0}.jsonl"
