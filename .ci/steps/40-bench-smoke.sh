#!/usr/bin/env bash
# Smoke run of the benchmark tools: talvo-gen writes the same bytes for the
# same seed, and bench/run --quick runs the programs on small generated inputs
# (each run must end with its program's success code).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-bench-smoke
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF &&
       cmake --build "$build" -j "${TALVO_JOBS:-$(nproc 2>/dev/null || echo 2)}"; } >"$tmp/build.log" 2>&1; then
  cat "$tmp/build.log"
  exit 1
fi
gen="$build/bin/talvo-gen"
"$gen" network --nodes 11500 --sections 300 --seed 9 -C "$tmp/net"
"$gen" report --lines 300 --trub-bytes 2000 --seed 9 -C "$tmp/rep"
# The bytes of these small inputs are fixed for every platform and compiler;
# a change here makes earlier benchmark figures incomparable.
(cd "$tmp" && sha256sum net/TALVO.WK1 net/TALVO.WK2 rep/razbor.txt rep/trub.wrk rep/TALVO.WK1) >"$tmp/got"
diff -u bench/smoke.sha256 "$tmp/got"

python3 bench/run --quick --build "$build"
