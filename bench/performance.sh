#!/bin/sh
# The performance table in one command: routing against its bare kernel and a
# rilled plane's routing (routing_kernel.sh, 20, 100 and 200 nodes), the
# infiltration step per plane-step and node-step (infilt.sh), peak memory of
# the 2,000-plane and 10,000-plane 48-hour cases on 1 and 4 threads
# (memory.sh), a 100-plane single cascade on 1, 2, 4 and 8 threads
# (cascade_threads.sh; --long adds the 1,000-plane one) and the ensemble table
# (ensemble.sh), with the machine's core count. The callgrind parts take some
# minutes each.
#
#   bench/performance.sh [build-dir] [--long]
#   bench/performance.sh build-bench
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
long=${2:-}
echo "cores: $(nproc)"
echo
echo "== routing against its bare kernel (Ir per node-sub-step)"
sh "$here/routing_kernel.sh" "$build" "20 100 200"
echo
echo "== the infiltration step (Ir)"
sh "$here/infilt.sh" "$build" 2 "20 100"
echo
echo "== peak memory, 48 hours"
sh "$here/memory.sh" "$build" "1 4"
echo
echo "== a single cascade on threads"
sh "$here/cascade_threads.sh" "$build" $long "1 2 4 8"
echo
echo "== ensembles"
sh "$here/ensemble.sh" "$build" 1
