#!/bin/sh
# Routing against its bare kernel: the instructions the program spends per
# node-sub-step on plane_bench's "routing" event (one impervious plane without
# rills, no transport; RUN_SORVAN2 counted whole by callgrind, set-up, soil
# step, accounting and outputs included) beside those of bench/routing_kernel,
# the same sub-steps, residual and solver on the same event and nothing else
# (its routeKernel counted), and their ratio; then the same event on a plane
# with rills (plane_bench --rills), whose sweep takes the residual with the
# rills' cross-section. The build is a Release one (-O3) without -g.
#
#   bench/routing_kernel.sh [build-dir] [node counts]
#   bench/routing_kernel.sh build-bench "20 100"
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-bench}
nodes=${2:-"20 100 200"}
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVAN2_BENCH=ON -DSORVAN2_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target plane_bench routing_kernel >/dev/null

# Instructions per node-sub-step of one run: toggle-collect pattern, program and its arguments
perStep() {
  pattern=$1
  shift
  log=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$pattern" "$@" >"$log" 2>&1
  ir=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$log")
  steps=$(sed -n 's/.* sub-steps, \([0-9]*\) node-sub-steps,.*/\1/p' "$log")
  rm -f "$log"
  echo "$ir $steps" | awk '{ printf "%.1f", $1 / $2 }'
}

printf '%5s %14s %14s %9s %14s\n' N "routing Ir/nss" "kernel Ir/nss" "ratio" "rilled Ir/nss"
for n in $nodes; do
  program=$(perStep 'RUN_SORVAN2*' "$build/bench/plane/plane_bench" routing "$n" --repeat 1)
  kernel=$(perStep '*routeKernel*' "$build/bench/routing_kernel/routing_kernel" "$n")
  rilled=$(perStep 'RUN_SORVAN2*' "$build/bench/plane/plane_bench" routing "$n" --repeat 1 --rills)
  printf '%5s %14s %14s %9s %14s\n' "$n" "$program" "$kernel" \
    "$(echo "$program $kernel" | awk '{ printf "%.3f", $1 / $2 }')" "$rilled"
done
