#!/bin/sh
# Scaling benchmark: generated events of 1, 10 and 100 planes with 20, 100 and
# 200 nodes, 1-minute steps over 6 hours at 50 mm/h, impervious without
# transport ("routing") and with soil and mode-3 transport ("whole"). One line
# per run: time per run, per node-sub-step and peak memory of the process.
# The 100-plane cases of 200 nodes take some minutes each.
#
#   bench/scaling.sh [build-dir] [plane counts] [node counts]
#   bench/scaling.sh build-bench "1 10" "20 100"
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-bench}
planes=${2:-"1 10 100"}
nodes=${3:-"20 100 200"}
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVAN2_BENCH=ON -DSORVAN2_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target plane_bench >/dev/null
for kind in routing whole; do
  for p in $planes; do
    for n in $nodes; do
      "$build/bench/plane/plane_bench" "$kind" "$n" --planes "$p" --repeat 1
    done
  done
done
