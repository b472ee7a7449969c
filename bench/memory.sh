#!/bin/sh
# Peak memory of long events of many planes: 2,000 independent planes of 5
# nodes over 48 hours in 1-minute steps, and 10,000 planes in independent
# cascades of 3, each run by the program on 1 and 4 element threads in a
# process of its own. Prints one table row per run: peak resident memory
# (/usr/bin/time -f %M), wall time, and whether the output files are those of
# the one-thread run.
#
#   bench/memory.sh [build-dir] [thread counts]
#   bench/memory.sh build "1 4"
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/bench/planes_case.sh"
build=${1:-$src/build}
threads=${2:-"1 4"}
start_bench "$build" "planes of 5 nodes, 2880 min in 1-minute steps"
echo "| planes | cascade | threads | peak MB | wall s | output as 1 thread |"
echo "|---:|---:|---:|---:|---:|:---|"
for spec in "2000 1" "10000 3"; do
  set -- $spec
  dir=$work/$1-$2
  make_case "$dir" "$1" "$2" 5 2880
  first=""
  for t in $threads; do
    set -- $spec $(run_case "$dir" "$program" "$t")
    check_same "$5"
    awk -v p="$1" -v c="$2" -v t="$t" -v k="$3" -v w="$4" -v s="$same" \
      'BEGIN { printf "| %d | %d | %d | %.1f | %.1f | %s |\n", p, c, t, k / 1024, w, s }'
  done
done
