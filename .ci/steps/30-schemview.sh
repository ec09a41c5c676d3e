#!/usr/bin/env bash
# schemview on the sample network: the committed sample is what its generator
# writes, it checks clean before and after schemgeo, and its picture renders to
# a PNG with rsvg-convert (exit 0, a non-empty file with the PNG signature).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-ci-schemview
jobs=${TALVO_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$build" -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target schemgeo schemview >/dev/null
bin=$PWD/$build/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=(TALVO.WK1 TALVO.WK2 razbor.txt trub.wrk)

python3 tools/make-sample.py "$work/fresh" >/dev/null
for f in "${files[@]}"; do
  cmp -s "examples/sample/$f" "$work/fresh/$f" ||
    { echo "schemview step: examples/sample/$f differs from what tools/make-sample.py writes" >&2; exit 1; }
done

mkdir "$work/run"
for f in "${files[@]}"; do cp "examples/sample/$f" "$work/run/"; done
check() {
  local out
  out=$("$bin/schemview" -C "$work/run" --check) ||
    { echo "schemview step: --check $1 schemgeo found:" >&2; echo "$out" >&2; exit 1; }
}
check before
(cd "$work/run" && "$bin/schemgeo")
check after
"$bin/schemview" -C "$work/run" -o schema.svg

rsvg-convert -b white "$work/run/schema.svg" -o "$work/run/schema.png"
signature=$(head -c 8 "$work/run/schema.png" | od -An -tx1 | tr -d ' \n')
[ "$signature" = "89504e470d0a1a0a" ] || { echo "schemview step: schema.png is no PNG" >&2; exit 1; }
echo "schemview step: sample drawn, $(wc -c <"$work/run/schema.svg") bytes of SVG, $(wc -c <"$work/run/schema.png") bytes of PNG"
