# Shared by the callgrind benchmarks of plane_bench (sourced by sediment.sh
# and infilt.sh with their arguments): builds plane_bench in a Release build
# without -g, under which callgrind names each function once, its inlined code
# included, and gives the profile file and its readers.
#
#   arguments: [build-dir] [plane count] [node counts]; sets src, build,
#   planes, nodes and out (the profile, removed on exit)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-bench}
planes=${2:-2}
nodes=${3:-"20 100"}
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVAN2_BENCH=ON -DSORVAN2_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target plane_bench >/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# plane_bench's "whole" event of $1 nodes on $planes planes under callgrind,
# counted inside RUN_SORVAN2, further plane_bench options after it
profileWhole() {
  n=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='RUN_SORVAN2*' \
    "$build/bench/plane/plane_bench" whole "$n" --planes "$planes" --repeat 1 "$@" >/dev/null 2>&1
}
# inclusive Ir of the function whose name starts with $1
inclusive() {
  callgrind_annotate --auto=no --inclusive=yes --threshold=100 "$out" | grep -F ":$1(" | head -1 | awk '{ gsub(",", "", $1); print $1 }'
}
