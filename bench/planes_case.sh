# Sourced by the benchmark scripts: make_case DIR PLANES CASCADE NODES MINUTES
# writes the run directory of a generated event: PLANES planes of 100 m with
# soil and mode-3 microbial transport, in independent cascades of CASCADE
# (each plane drains into the next of its cascade), under 50 mm/h in
# 1-minute steps with the Courant adjustment.
make_case() {
  mkdir -p "$1"
  printf 'case.par\ncase.rain\ncase.mic\ncase.mout\ncase.out\ngenerated event\n%s\n1\ny\nn\nn\nn\nn\n' \
    "$5" >"$1/sor.fil"
  printf 'BEGIN G\n N = 1 T = 0 I = 50\nEND\n' >"$1/case.rain"
  awk -v n="$2" -v c="$3" -v nodes="$4" -v par="$1/case.par" -v mic="$1/case.mic" 'BEGIN {
    print "BEGIN GLOBAL\n C = 100 U = M T = 20\nEND" > par
    print "header" > mic
    for (k = 1; k <= n; ++k) {
      up = ((k - 1) % c != 0) ? " UP = " (k - 1) : ""
      print "BEGIN PLANE\n ID = " k " L = 100 W = 10 SL = 0.05 MA = 0.02" up > par
      print " KS = 10 G = 100 DI = 0.25 PO = 0.45 SA = 0.187\nEND" > par
      print k " 3 " nodes "  0.5 0.1 0.5 0.1 0.2 0 0.6 0.001 0.5 0 0.001 0.01 0.01 0.02 0 0" > mic
    }
  }'
}

# run_case DIR PROGRAM THREADS: prints "peak-kB wall-s digest" of one run in DIR.
run_case() {
  rm -f "$1/case.out" "$1/case.mout"
  stats=$(cd "$1" && /usr/bin/time -f "%M %e" "$2" --threads "$3" 2>&1 >/dev/null | tail -n 1)
  echo "$stats $(cat "$1/case.out" "$1/case.mout" | cksum | cut -d' ' -f1)"
}

# check_same DIGEST: same=yes when DIGEST is that of the case's first run
# (first="" before each case), NO when its outputs differ.
check_same() {
  [ -z "$first" ] && first=$1
  same=yes
  [ "$1" = "$first" ] || same=NO
}

# start_bench BUILD-DIR WHAT: the program (built when the directory has none)
# as $program, a scratch directory $work removed at the end, and the first
# lines of the table: the cores and WHAT the events are.
start_bench() {
  program=$1/sorvan2
  if [ ! -x "$program" ]; then
    cmake -S "$src" -B "$1" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$1" -j2 --target sorvan2 >/dev/null
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo "cores this process may use: $(nproc); $2"
  echo
}
