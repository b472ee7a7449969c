#!/bin/sh
# Infiltration benchmark: the instructions of one call of INFILT (a
# plane-step: every node interval of a plane over one routing interval) and
# of one node interval in it (a node-step), under callgrind on plane_bench's
# "whole" event (soil KS 10 mm/h, G 100 mm under 50 mm/h for 6 h, counted
# inside RUN_SORVAN2). The Ir are INFILT's inclusive ones (its callees
# included, INFILT_RETAKE's few retaken node intervals not); the plane-steps
# are the calls of INFILT, the node-steps those calls times the N - 1 node
# intervals of a plane of N nodes. The build is a Release one without -g,
# under which callgrind names each function once, its inlined code included.
#
#   bench/infilt.sh [build-dir] [plane count] [node counts]
#   bench/infilt.sh build-bench 2 "20 100"
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-bench}
planes=${2:-2}
nodes=${3:-"20 100"}
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVAN2_BENCH=ON -DSORVAN2_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target plane_bench >/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# inclusive Ir of the function whose name starts with $1
inclusive() {
  callgrind_annotate --auto=no --inclusive=yes --threshold=100 "$out" | grep -F ":$1(" | head -1 | awk '{ gsub(",", "", $1); print $1 }'
}
# calls of INFILT, summed over its callers
calls() {
  callgrind_annotate --auto=no --tree=caller --threshold=100 "$out" | awk '
    /^$/ { sum = 0 }
    /^ *[0-9,]+ .*< / { c = $0; sub(/.*\(/, "", c); sub(/x\).*/, "", c); gsub(",", "", c); sum += c }
    /\*  .*:INFILT\(/ { print sum; exit }'
}

printf '%5s %12s %12s %13s %11s %14s %14s\n' N plane-steps node-steps "Ir INFILT" "Ir run" "Ir/plane-step" "Ir/node-step"
for n in $nodes; do
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='RUN_SORVAN2*' \
    "$build/bench/plane/plane_bench" whole "$n" --planes "$planes" --repeat 1 >/dev/null 2>&1
  echo "$n $(calls) $(inclusive INFILT) $(inclusive RUN_SORVAN2)" | awk '{
    ns = $2 * ($1 - 1)
    printf "%5d %12d %12d %13.0f %11.0f %14.0f %14.0f\n", $1, $2, ns, $3, $4, $3 / $2, $3 / ns }'
done
