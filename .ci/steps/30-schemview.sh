#!/usr/bin/env bash
# schemview on the sample network: the committed sample is what its generator
# writes, it checks clean (one line saying so, and before schemgeo the note that
# the drawing waits for it) before and after schemgeo, its
# picture renders to a PNG with rsvg-convert, and its sheets come out as PDF
# (one page; an atlas of A4 tiles with as many pages as sheets) and as PNG.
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
fail() { echo "schemview step: $*" >&2; exit 1; }

python3 tools/make-sample.py "$work/fresh" >/dev/null
for f in "${files[@]}"; do
  cmp -s "examples/sample/$f" "$work/fresh/$f" || fail "examples/sample/$f differs from what tools/make-sample.py writes"
done

mkdir "$work/run"
for f in "${files[@]}"; do cp "examples/sample/$f" "$work/run/"; done
# Before schemgeo the clean line is followed by the note that the drawing waits for it.
check() {
  local out
  out=$("$bin/schemview" -C "$work/run" --check) || { echo "$out" >&2; fail "--check $1 schemgeo found problems"; }
  [ "$(printf '%s\n' "$out" | wc -l)" -eq "$2" ] && [[ $out == *"ошибок не найдено"* ]] || fail "--check $1 schemgeo said: $out"
  [ "$2" -eq 1 ] || [[ $out == *"сначала запустите schemgeo"* ]] || fail "--check $1 schemgeo said: $out"
}
check before 2
(cd "$work/run" && "$bin/schemgeo")
check after 1
"$bin/schemview" -C "$work/run" -o schema.svg

png_signature() { head -c 8 "$1" | od -An -tx1 | tr -d ' \n'; }
rsvg-convert -b white "$work/run/schema.svg" -o "$work/run/schema.png"
[ "$(png_signature "$work/run/schema.png")" = "89504e470d0a1a0a" ] || fail "rsvg-convert's schema.png is no PNG"

"$bin/schemview" -C "$work/run" -o sheet.png --color pressure --remarks
[ "$(png_signature "$work/run/sheet.png")" = "89504e470d0a1a0a" ] || fail "sheet.png is no PNG"

pages() { pdfinfo "$1" | sed -n 's/^Pages: *//p'; }
"$bin/schemview" -C "$work/run" -o schema.pdf
[ "$(pages "$work/run/schema.pdf")" = 1 ] || fail "schema.pdf has not one page"
stats=$("$bin/schemview" -C "$work/run" -o atlas.pdf --sheet A4 --portrait --tiles --scale 1:5000 --stats)
sheets=$(printf '%s\n' "$stats" | sed -n 's/.*, \([0-9]*\) лист.*/\1/p')
[ -n "$sheets" ] && [ "$sheets" -gt 1 ] || fail "the A4 atlas is not several sheets: $stats"
[ "$(pages "$work/run/atlas.pdf")" = "$sheets" ] || fail "atlas.pdf has not the $sheets pages that --stats names"
text=$(pdftotext "$work/run/atlas.pdf" -)
[[ $text == *"Схема газораспределительной сети"* ]] || fail "atlas.pdf has no title block text"
echo "schemview step: sample drawn ($(wc -c <"$work/run/schema.svg") bytes of SVG), atlas of $sheets A4 sheets in one PDF"
