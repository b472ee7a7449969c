#!/bin/sh
# Peak memory of long events of many planes: 2,000 independent planes of 5
# nodes over 48 hours in 1-minute steps, and 10,000 planes in independent
# cascades of 3, each run by the program on 1 and 4 element threads in a
# process of its own. Prints one table row per run: peak resident memory
# (/usr/bin/time -f %M), wall time, and whether the output files are those of
# the one-thread run.
#
#   bench/memory.sh [build-dir] [thread counts]
#   bench/memory.sh build "1 4"
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}
threads=${2:-"1 4"}
program=$build/sorvan2
if [ ! -x "$program" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target sorvan2 >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# case PLANES CASCADE MINUTES: the run directory $work/PLANES-CASCADE
make_case() {
  dir=$work/$1-$2
  mkdir -p "$dir"
  printf 'mem.par\nmem.rain\nmem.mic\nmem.mout\nmem.out\nmemory benchmark\n%s\n1\ny\nn\nn\nn\nn\n' "$3" >"$dir/sor.fil"
  printf 'BEGIN G\n N = 1 T = 0 I = 50\nEND\n' >"$dir/mem.rain"
  awk -v n="$1" -v c="$2" -v par="$dir/mem.par" -v mic="$dir/mem.mic" 'BEGIN {
    print "BEGIN GLOBAL\n C = 100 U = M T = 20\nEND" > par
    print "header" > mic
    for (k = 1; k <= n; ++k) {
      up = ((k - 1) % c != 0) ? " UP = " (k - 1) : ""
      print "BEGIN PLANE\n ID = " k " L = 100 W = 10 SL = 0.05 MA = 0.02" up > par
      print " KS = 10 G = 100 DI = 0.25 PO = 0.45 SA = 0.187\nEND" > par
      print k " 3 5  0.5 0.1 0.5 0.1 0.2 0 0.6 0.001 0.5 0 0.001 0.01 0.01 0.02 0 0" > mic
    }
  }'
  echo "$dir"
}

echo "cores this process may use: $(nproc); planes of 5 nodes, 2880 min in 1-minute steps"
echo
echo "| planes | cascade | threads | peak MB | wall s | output as 1 thread |"
echo "|---:|---:|---:|---:|---:|:---|"
for spec in "2000 1" "10000 3"; do
  set -- $spec
  dir=$(make_case "$1" "$2" 2880)
  first=""
  for t in $threads; do
    rm -f "$dir/mem.out" "$dir/mem.mout"
    stats=$(cd "$dir" && /usr/bin/time -f "%M %e" "$program" --threads "$t" 2>&1 >/dev/null | tail -n 1)
    digest=$(cat "$dir/mem.out" "$dir/mem.mout" | cksum | cut -d' ' -f1)
    [ -z "$first" ] && first=$digest
    same=yes
    [ "$digest" = "$first" ] || same=NO
    echo "$stats" | awk -v p="$1" -v c="$2" -v t="$t" -v s="$same" \
      '{ printf "| %d | %d | %d | %.1f | %.1f | %s |\n", p, c, t, $1 / 1024, $2, s }'
  done
done
