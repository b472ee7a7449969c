#!/bin/sh
# Infiltration benchmark: the instructions of one call of INFILT (a
# plane-step: every node interval of a plane over one routing interval) and
# of one node interval in it (a node-step), under callgrind on plane_bench's
# "whole" event (soil KS 10 mm/h, G 100 mm under 50 mm/h for 6 h, counted
# inside RUN_SORVAN2). The Ir are INFILT's inclusive ones (its callees
# included, INFILT_RETAKE's few retaken node intervals not); the plane-steps
# are the calls of INFILT, the node-steps those calls times the N - 1 node
# intervals of a plane of N nodes (the build: bench/callgrind_plane.sh).
#
#   bench/infilt.sh [build-dir] [plane count] [node counts]
#   bench/infilt.sh build-bench 2 "20 100"
. "$(dirname "$0")/callgrind_plane.sh"
# calls of INFILT, summed over its callers
calls() {
  callgrind_annotate --auto=no --tree=caller --threshold=100 "$out" | awk '
    /^$/ { sum = 0 }
    /^ *[0-9,]+ .*< / { c = $0; sub(/.*\(/, "", c); sub(/x\).*/, "", c); gsub(",", "", c); sum += c }
    /\*  .*:INFILT\(/ { print sum; exit }'
}

printf '%5s %12s %12s %13s %11s %14s %14s\n' N plane-steps node-steps "Ir INFILT" "Ir run" "Ir/plane-step" "Ir/node-step"
for n in $nodes; do
  profileWhole "$n"
  echo "$n $(calls) $(inclusive INFILT) $(inclusive RUN_SORVAN2)" | awk '{
    ns = $2 * ($1 - 1)
    printf "%5d %12d %12d %13.0f %11.0f %14.0f %14.0f\n", $1, $2, ns, $3, $4, $3 / $2, $3 / ns }'
done
