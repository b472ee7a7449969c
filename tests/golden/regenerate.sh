#!/usr/bin/env bash
# Write the reference outputs of tests/golden/expected/ anew from the program
# built in BUILD_DIR (default: build) and show what moved. Read the diff before
# committing it: a change of reference output is a commit of its own whose
# message says which cases moved, by how much and why.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" -j2 --target golden_tests sorvan2 >/dev/null
SORVAN2_GOLDEN_UPDATE=1 "$build/tests/golden/golden_tests" --gtest_brief=1
cd "$root"
git add -N tests/golden/expected
git --no-pager diff --stat -- tests/golden/expected
git --no-pager diff --no-color -- tests/golden/expected
