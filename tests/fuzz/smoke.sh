#!/bin/sh
# Fuzz smoke run: 60 s (or FUZZ_SECONDS) of each libFuzzer target from its seed corpus.
# Usage: [FUZZ_SECONDS=s] tests/fuzz/smoke.sh [build-dir]   (default build-fuzz; configured and built here)
# Exit status 0 when neither target found a fault; a fault leaves its input in
# the build dir's fuzz-smoke/artifacts/ (add it to tests/fuzz/regressions/<target>/).
# The event target's timeout is long: a laminar plane under intense rain can
# take over two minutes under the sanitizers (tests/fuzz/regressions/slow/).
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVAN2_FUZZ=ON -DSORVAN2_TESTS=OFF
cmake --build "$build" -j2 --target fuzz_reader fuzz_event
work=$build/fuzz-smoke
rm -rf "$work"
mkdir -p "$work/reader" "$work/event" "$work/artifacts"
"$build/tests/fuzz/fuzz_reader" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=16384 \
  -dict="$src/tests/fuzz/blocks.dict" -artifact_prefix="$work/artifacts/reader-" -print_final_stats=1 \
  "$work/reader" "$src/tests/fuzz/corpus_reader"
"$build/tests/fuzz/fuzz_event" -max_total_time="$seconds" -timeout=300 -rss_limit_mb=2048 -max_len=8192 \
  -dict="$src/tests/fuzz/blocks.dict" -artifact_prefix="$work/artifacts/event-" -print_final_stats=1 \
  "$work/event" "$src/tests/fuzz/corpus_event"
