#!/bin/sh
# Catchment benchmark: generated events of 1, 10, 100 and 1,000 planes in
# independent cascades of 3 and of 10, each run on 1, 2, 4 and 8 element
# threads in a process of its own (bench/catchment/catchment_bench.cpp). One
# table row per run: wall time, speed-up over one thread, peak memory of the
# process, and whether the output files are those of the one-thread run.
#
#   bench/catchment.sh [build-dir] [plane counts] [cascade lengths] [thread counts] [nodes] [minutes]
#   bench/catchment.sh build-bench "10 100" "3" "1 8"
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-bench}
planes=${2:-"1 10 100 1000"}
cascades=${3:-"3 10"}
threads=${4:-"1 2 4 8"}
nodes=${5:-20}
minutes=${6:-360}
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVAN2_BENCH=ON -DSORVAN2_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target catchment_bench >/dev/null
echo "cores this process may use: $(nproc); $nodes nodes, $minutes min in 1-minute steps"
echo
echo "| planes | cascade | threads | wall s | speed-up | peak MB | output as 1 thread |"
echo "|---:|---:|---:|---:|---:|---:|:---|"
for c in $cascades; do
  for p in $planes; do
    base=""
    digest0=""
    for t in $threads; do
      line=$("$build/bench/catchment/catchment_bench" "$p" "$c" "$t" --nodes "$nodes" --minutes "$minutes")
      wall=$(echo "$line" | sed 's/.*wall_s=\([^ ]*\).*/\1/')
      kb=$(echo "$line" | sed 's/.*peak_kB=\([^ ]*\).*/\1/')
      digest=$(echo "$line" | sed 's/.*digest=\([^ ]*\).*/\1/')
      [ -z "$base" ] && base=$wall && digest0=$digest
      same=yes
      [ "$digest" = "$digest0" ] || same=NO
      awk -v p="$p" -v c="$c" -v t="$t" -v w="$wall" -v b="$base" -v k="$kb" -v s="$same" \
        'BEGIN { printf "| %d | %d | %d | %.2f | %.2f | %.1f | %s |\n", p, c, t, w, b / w, k / 1024, s }'
    done
  done
done
