#!/bin/sh
# Optimisation-level benchmark: the instructions a node-sub-step costs when the
# model is built at -O2 and at -O3 (the Release default), counted by callgrind
# inside RUN_SORVAN2 and divided by the node-sub-steps plane_bench prints, for
# the generated events of plane_bench ("routing": impervious, no transport;
# "whole": soil and mode-3 transport). The root solver is flattened (its
# residual inlined into it by attribute), so routing costs the same within a
# few per cent at both levels. Builds one directory per level, <prefix>-O2 and
# <prefix>-O3; by hand the -O2 build is
#   cmake -S . -B build-bench-O2 -DCMAKE_BUILD_TYPE=Release -DSORVAN2_BENCH=ON "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
#
#   bench/optimisation.sh [build-prefix] [plane count] [node counts]
#   bench/optimisation.sh build-bench 2 "20 100"
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$src/build-bench}
planes=${2:-2}
nodes=${3:-"20 100"}
for level in O2 O3; do
  cmake -S "$src" -B "$prefix-$level" -DCMAKE_BUILD_TYPE=Release -DSORVAN2_BENCH=ON -DSORVAN2_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS_RELEASE=-$level -DNDEBUG" >/dev/null
  cmake --build "$prefix-$level" -j4 --target plane_bench >/dev/null
done

# Instructions per node-sub-step of one run: level kind nodes
perStep() {
  log=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='RUN_SORVAN2*' \
    "$prefix-$1/bench/plane/plane_bench" "$2" "$3" --planes "$planes" --repeat 1 >"$log" 2>&1
  ir=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$log")
  steps=$(sed -n 's/.* sub-steps, \([0-9]*\) node-sub-steps,.*/\1/p' "$log")
  rm -f "$log"
  echo "$ir $steps" | awk '{ printf "%.1f", $1 / $2 }'
}

printf '%-8s %5s %6s %12s %12s %7s\n' kind N planes "-O2 Ir/nss" "-O3 Ir/nss" "O2/O3"
for kind in routing whole; do
  for n in $nodes; do
    o2=$(perStep O2 "$kind" "$n")
    o3=$(perStep O3 "$kind" "$n")
    printf '%-8s %5s %6s %12s %12s %7s\n' "$kind" "$n" "$planes" "$o2" "$o3" \
      "$(echo "$o2 $o3" | awk '{ printf "%.3f", $1 / $2 }')"
  done
done
