#!/usr/bin/env bash
# 64-bit Windows: cross-builds the programs with mingw-w64 in build-win/,
# checks that they are self-contained console executables, and runs every
# end-to-end case of schemgeo and ressplit under wine, comparing the work
# files, the console bytes and the exit codes exactly as on Linux.
#
# Only a wine that cannot start at all skips the cases (with a message); a
# case that fails under wine fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
build=$repo/build-win
jobs=${TALVO_JOBS:-$(nproc 2>/dev/null || echo 2)}
fail() { echo "windows: $*" >&2; exit 1; }

# Scratch space, wine's prefix in it; kept when a case fails.
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# wine maps the host's file names to Windows ones through the host locale: a
# UTF-8 one lets it reach the Cyrillic directory below (Windows itself keeps
# names in UTF-16; the programs use no locale).
export LC_ALL=C.UTF-8
failed=0
cleanup() {
  if [ -d "$WINEPREFIX" ] && command -v wineserver >/dev/null; then wineserver -k 2>/dev/null || true; fi
  if [ "$failed" -eq 0 ]; then rm -rf "$scratch"; else echo "windows: work directories kept in $scratch/work" >&2; fi
}
trap cleanup EXIT

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

programs=(schemgeo ressplit schemview)
for program in "${programs[@]}"; do
  [ -f "$build/bin/$program.exe" ] || fail "$program.exe was not built"
done

# The ZIP for Windows users holds every executable at its top; the checks and
# the cases below run the executables taken out of it, as shipped.
rm -f "$build"/*.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zips=("$build"/*.zip)
[ -f "${zips[0]}" ] || fail "no ZIP made"
dist=$scratch/dist
mkdir -p "$dist"
(cd "$dist" && cmake -E tar xf "${zips[0]}")
for program in "${programs[@]}"; do
  [ -f "$dist/$program.exe" ] || fail "$program.exe is not at the top of $(basename "${zips[0]}")"
done
echo "windows: $(basename "${zips[0]}")"

# A console executable that needs no DLL beyond those every Windows has: the
# C and C++ runtimes of mingw-w64 (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll) are linked in.
objdump=x86_64-w64-mingw32-objdump
for program in "${programs[@]}"; do
  exe=$dist/$program.exe
  headers=$("$objdump" -p "$exe")
  grep -q 'Windows CUI' <<<"$headers" || fail "$program.exe is not a console program"
  grep -q 'Magic.*20b' <<<"$headers" || fail "$program.exe is not a 64-bit executable"
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u | tr '\n' ' ')
  for dll in $dlls; do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | ucrtbase.dll | api-ms-win-*) ;;
      *) fail "$program.exe needs $dll" ;;
    esac
  done
  echo "windows: $program.exe, console, imports $dlls"
done

# The prefix is made before the first case, so that nothing of its creation
# lands in a case's console output (a first start takes a few seconds).
wine_starts() {
  command -v wine >/dev/null || { echo "wine is not installed"; return 1; }
  local started=$SECONDS
  if ! wineboot --init >"$scratch/wineboot.out" 2>&1; then
    echo "wineboot failed:"; cat "$scratch/wineboot.out"; return 1
  fi
  echo "windows: wine prefix made in $((SECONDS - started)) s"
  local code=0
  wine cmd /c exit 7 >/dev/null 2>&1 || code=$?
  [ "$code" -eq 7 ] || { echo "wine cmd /c exit 7 ended with $code"; return 1; }
}
if ! why=$(wine_starts); then
  echo "windows: SKIPPED the end-to-end cases under wine: wine cannot start on this machine: $why"
  echo "windows: the cross build above passed"
  exit 0
fi
echo "$why"

# The end-to-end cases under wine, through the runner ctest uses; then the
# same cases with every input file named in lower case, in a work directory
# with a Cyrillic name and a blank, as Russian users' directories are: the
# programs find their fixed names ("TALVO.WK1", "razbor.txt") whatever their
# case, and write into the file they found rather than beside it.
source .ci/lib.sh
for program in schemgeo ressplit; do
  run_cases windows "$program" "$dist/$program.exe" "$scratch/work" wine
  run_cases windows "$program" "$dist/$program.exe" "$scratch/work/рабочая папка" wine ON
done

# schemview on the worked example as schemgeo leaves it: the check finds (and says so in one line)
# nothing, and the drawing is made.
{
  view=$scratch/work/schemview.worked
  mkdir -p "$view"
  cp "$repo"/tests/cases/schemgeo/worked/expected/TALVO.WK* "$view/"
  if (cd "$view" && wine "$dist/schemview.exe" --check --pressure-unit кгс/см² >check.out 2>&1 && [ "$(wc -l <check.out)" -eq 1 ] &&
      grep -q 'ошибок не найдено' check.out &&
      wine "$dist/schemview.exe" -o schema.svg --pressure-unit кгс/см² 2>draw.err && [ ! -s draw.err ] && grep -q '</svg>' schema.svg); then
    echo "windows: ok   schemview.worked"
    passed=$((passed + 1))
  else
    echo "windows: FAIL schemview.worked (see $view)" >&2
    failed=$((failed + 1))
  fi
  # -C with a Cyrillic directory name: the arguments reach the program as UTF-8.
  named="$scratch/work/схема сети"
  mkdir -p "$named"
  cp "$repo"/tests/cases/schemgeo/worked/expected/TALVO.WK* "$named/"
  if wine "$dist/schemview.exe" -C "$named" -o schema.svg 2>"$scratch/work/named.err" &&
     grep -q '</svg>' "$named/schema.svg"; then
    echo "windows: ok   schemview.cyrillic-directory"
    passed=$((passed + 1))
  else
    echo "windows: FAIL schemview.cyrillic-directory (see $scratch/work/named.err)" >&2
    failed=$((failed + 1))
  fi
}

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
