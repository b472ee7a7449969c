#!/bin/sh
# Sediment benchmark: the instructions the sediment costs against the
# microbial transport on the same flow, and a whole run (routing, soil,
# microbes) with sediment against the same run without it. Each run is
# plane_bench's "whole" event under callgrind (counted inside RUN_SORVAN2),
# with 0, 1 and 5 sediment classes. The sediment's and the microbes'
# instructions are those of their plane processes' step (SedimentProcess::step,
# MicrobesProcess::step, callees included); both run the split steps of the
# same flow record, counted as the microbes' calls of faceValues (one per
# split step), times the N - 1 cells: the node-split-steps. Columns: Ir of the
# whole run, of the sediment per class and of the microbes per
# node-split-step, the first over the second, and the run over the run
# without sediment. The build is a Release one without -g, under which
# callgrind names each function once, its inlined code included.
#
#   bench/sediment.sh [build-dir] [plane count] [node counts]
#   bench/sediment.sh build-bench 2 "20 100"
. "$(dirname "$0")/callgrind_plane.sh"
# calls of faceValues from PELOR: the microbes' split steps
splitSteps() {
  callgrind_annotate --auto=no --tree=caller --threshold=100 "$out" | awk '
    /^$/ { calls = "" }
    /< .*:PELOR\(/ { calls = $0; sub(/.*PELOR\(.*\) \(/, "", calls); sub(/x\).*/, "", calls); gsub(",", "", calls) }
    /\*  .*:faceValues\(/ { print calls; exit }'
}

printf '%5s %7s %13s %13s %9s %9s %9s\n' N classes "Ir run" "sed/class/nss" "mic/nss" "sed/mic" "run/none"
for n in $nodes; do
  none=
  for classes in 0 1 5; do
    profileWhole "$n" --sediment "$classes"
    run=$(inclusive RUN_SORVAN2)
    mic=$(inclusive MicrobesProcess::step)
    sed=$(inclusive SedimentProcess::step)
    none=${none:-$run}
    steps=$(splitSteps)
    echo "$n $classes $run ${sed:-0} $mic ${steps:-0} $none" | awk '{
      nss = ($1 - 1) * $6
      sed = $2 > 0 ? sprintf("%.1f", $4 / $2 / nss) : "-"
      ratio = $2 > 0 ? sprintf("%.3f", $4 / $2 / $5) : "-"
      printf "%5d %7d %13.0f %13s %9.1f %9s %9.3f\n", $1, $2, $3, sed, $5 / nss, ratio, $3 / $7 }'
  done
done
