#!/bin/sh
# Ensemble benchmark: 200 members of the bundled example over
# python/bench/example_table.csv, with its observed series, on 1, 2, 4 and 8
# workers (no more than this process may use): the plain parallel loop of the
# same 200 program runs, the command sorvan2-ensemble, the process pool and a
# Dask LocalCluster; the speed-ups, the per-member overhead and the start-up
# (python/bench/bench_ensemble.py). PACKAGE times another copy of the tools
# (a python/ folder, as an earlier commit's) on the same program.
#
#   bench/ensemble.sh [build-dir] [repeats] [PACKAGE]
#   bench/ensemble.sh build-bench 1
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-bench}
repeats=${2:-3}
package=${3:-$src/python}
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVAN2_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target sorvan2 >/dev/null
echo "cores (nproc): $(nproc)"
exec /usr/bin/python3 "$src/python/bench/bench_ensemble.py" --executable "$build/sorvan2" \
     --repeats "$repeats" --package "$package"
