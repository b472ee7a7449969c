#!/bin/sh
# A single long cascade on threads: 100 planes (and 1,000 with --long) of 20
# nodes draining one into the next, 6 hours in 1-minute steps, each run by the
# program on 1, 2, 4 and 8 element threads in a process of its own. The planes
# of a cascade run as a pipeline, each a time step behind the one above. One
# table row per run: wall time, speed-up over one thread, peak memory, and
# whether the output files are those of the one-thread run.
#
#   bench/cascade_threads.sh [build-dir] [--long] [thread counts]
#   bench/cascade_threads.sh build --long "1 8"
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/bench/planes_case.sh"
build=${1:-$src/build}
planes="100"
if [ "${2:-}" = "--long" ]; then
  planes="100 1000"
  shift
fi
threads=${2:-"1 2 4 8"}
start_bench "$build" "planes of 20 nodes, 360 min in 1-minute steps"
echo "| planes in the cascade | threads | wall s | speed-up | peak MB | output as 1 thread |"
echo "|---:|---:|---:|---:|---:|:---|"
for p in $planes; do
  dir=$work/$p
  make_case "$dir" "$p" "$p" 20 360
  base=""
  first=""
  for t in $threads; do
    set -- $(run_case "$dir" "$program" "$t")
    [ -z "$base" ] && base=$2
    check_same "$3"
    awk -v p="$p" -v t="$t" -v k="$1" -v w="$2" -v b="$base" -v s="$same" \
      'BEGIN { printf "| %d | %d | %.2f | %.2f | %.1f | %s |\n", p, t, w, b / w, k / 1024, s }'
  done
done
