#!/usr/bin/env bash
# 64-bit Windows: cross-builds the programs with mingw-w64 in build-win/
# (netdesk's SQLite and cpp-httplib from Debian's source packages), checks
# that they are self-contained console executables, and runs every
# end-to-end case of schemgeo and ressplit under wine, comparing the work
# files, the console bytes and the exit codes exactly as on Linux; then
# netdesk.exe's command-line cases beside the Linux build's (databases, CSV
# files, work files, console texts), demo.cmd, the browser test against
# netdesk.exe serve, and the speed of calc and import under wine.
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

programs=(schemgeo ressplit schemview netdesk)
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
  [ -s "$dist/manual/$program.txt" ] || fail "the manual page manual/$program.txt is not in the ZIP"
done
for file in demo.cmd sample/TALVO.WK1 sample/csv/nodes.csv licenses/sqlite.txt licenses/cpp-httplib.txt licenses/leaflet.txt; do
  [ -f "$dist/$file" ] || fail "$file is not in the ZIP"
done
echo "windows: $(basename "${zips[0]}")"

# A console executable that needs no DLL beyond those every Windows has: the
# C and C++ runtimes of mingw-w64 (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll) and SQLite are linked in; netdesk's sockets and random
# numbers are the system's (WS2_32, bcrypt).
objdump=x86_64-w64-mingw32-objdump
for program in "${programs[@]}"; do
  exe=$dist/$program.exe
  headers=$("$objdump" -p "$exe")
  grep -q 'Windows CUI' <<<"$headers" || fail "$program.exe is not a console program"
  grep -q 'Magic.*20b' <<<"$headers" || fail "$program.exe is not a 64-bit executable"
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u | tr '\n' ' ')
  for dll in $dlls; do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | ucrtbase.dll | api-ms-win-* | \
      ws2_32.dll | bcrypt.dll) ;;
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

# Every program that runs to its end under wine goes through .ci/wine-run,
# which starts it again when wine itself failed to (its notes go to the step's
# output, fd 3); the browser test's server, stopped by a signal, runs under
# wine itself.
wine_run=$repo/.ci/wine-run
exec 3>&1

# The end-to-end cases under wine, through the runner ctest uses; then the
# same cases with every input file named in lower case, in a work directory
# with a Cyrillic name and a blank, as Russian users' directories are: the
# programs find their fixed names ("TALVO.WK1", "razbor.txt") whatever their
# case, and write into the file they found rather than beside it.
source .ci/lib.sh
for program in schemgeo ressplit; do
  run_cases windows "$program" "$dist/$program.exe" "$scratch/work" "$wine_run"
  run_cases windows "$program" "$dist/$program.exe" "$scratch/work/рабочая папка" "$wine_run" ON
done

# schemview on the worked example as schemgeo leaves it: the check finds (and says so in one line)
# nothing, and the drawing is made.
{
  view=$scratch/work/schemview.worked
  mkdir -p "$view"
  cp "$repo"/tests/cases/schemgeo/worked/expected/TALVO.WK* "$view/"
  if (cd "$view" && "$wine_run" "$dist/schemview.exe" --check --pressure-unit кгс/см² >check.out 2>&1 && [ "$(wc -l <check.out)" -eq 1 ] &&
      grep -q 'ошибок не найдено' check.out &&
      "$wine_run" "$dist/schemview.exe" -o schema.svg --pressure-unit кгс/см² 2>draw.err && [ ! -s draw.err ] && grep -q '</svg>' schema.svg); then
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
  if "$wine_run" "$dist/schemview.exe" -C "$named" -o schema.svg 2>"$scratch/work/named.err" &&
     grep -q '</svg>' "$named/schema.svg"; then
    echo "windows: ok   schemview.cyrillic-directory"
    passed=$((passed + 1))
  else
    echo "windows: FAIL schemview.cyrillic-directory (see $scratch/work/named.err)" >&2
    failed=$((failed + 1))
  fi
}

# netdesk.exe: the command-line cases on the sample and on a generated irregular
# town, run by the Linux build and under wine, each in a folder of its own with
# a Cyrillic name; the Windows run is given Windows paths (drive letter,
# backslashes). Then the two folders are compared (.ci/compare_runs.py).
linux=$repo/build-bench-smoke  # the benchmark smoke step builds the same
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$linux" -j "$jobs" --target netdesk schemgeo ressplit schemview talvo-gen >/dev/null
inputs=$scratch/inputs
mkdir -p "$inputs/sample/old" "$inputs/town/old" "$inputs/sample/рабочие" "$inputs/town/рабочие"
cp -r examples/sample/csv "$inputs/sample/csv"
cp examples/sample/TALVO.WK1 examples/sample/TALVO.WK2 examples/sample/trub.wrk examples/sample/razbor.txt "$inputs/sample/old/"
"$linux/bin/talvo-gen" city --nodes 2500 --seed 7 --category medium --workfiles -C "$inputs/town/csv" >/dev/null
mv "$inputs/town/csv"/TALVO.WK1 "$inputs/town/csv"/TALVO.WK2 "$inputs/town/csv"/trub.wrk "$inputs/town/old/"
# The CSV folders as a Russian Excel saves them without "CSV UTF-8": Windows-1251.
for network in sample town; do
  mkdir -p "$inputs/$network/csv1251"
  for file in "$inputs/$network/csv"/*.csv; do
    iconv -f UTF-8 -t WINDOWS-1251 "$file" >"$inputs/$network/csv1251/$(basename "$file")"
  done
done
native() { if [ -n "$1" ]; then winepath -w "$2"; else echo "$2"; fi; }
netdesk_cases() {
  local root=$1 emulator=$2 exe=$3 network dir
  for network in sample town; do
    dir=$root/$network
    mkdir -p "$dir"
    cp -r "$inputs/$network"/. "$dir/"
    nd() {
      local name=$1 code=0
      shift
      (cd "$dir" && $emulator "$exe" "$@" >"$name.out" 2>"$name.err") || code=$?
      echo "$code" >"$dir/$name.code"
    }
    nd init init сеть.db
    nd import import сеть.db csv
    nd check check сеть.db
    nd list list сеть.db nodes --size 5
    nd get get сеть.db nodes 1
    nd calc calc сеть.db
    nd size size сеть.db
    nd history history сеть.db
    nd export export сеть.db выгрузка
    nd export-excel export сеть.db выгрузка-excel --csv-excel
    nd init-1251 init сеть-1251.db
    nd import-1251 import сеть-1251.db csv1251 --encoding windows-1251
    nd import-1251-found import сеть-1251.db csv1251
    nd results export --results сеть.db результаты
    nd workfiles workfiles сеть.db рабочие
    nd run run сеть.db --dir "$(native "$emulator" "$dir/папка комплекса")"
    nd backup backup сеть.db копия.db
    nd backup-again backup сеть.db копия.db
    nd migrate migrate перенос.db old
    nd check-migrated check перенос.db
  done
}
netdesk_cases "$scratch/work/netdesk на Linux" "" "$linux/bin/netdesk"
netdesk_cases "$scratch/work/netdesk под wine" "$wine_run" "$dist/netdesk.exe"
if python3 .ci/compare_runs.py "$scratch/work/netdesk на Linux" "$scratch/work/netdesk на Linux" \
     "$scratch/work/netdesk под wine" "$(winepath -w "$scratch/work/netdesk под wine")"; then
  echo "windows: ok   netdesk.cases (init, import, also of Windows-1251 files, check, list, get, calc, size, history, export, also for Excel, workfiles, run, backup, migrate)"
  passed=$((passed + 1))
else
  echo "windows: FAIL netdesk.cases (see $scratch/work)" >&2
  failed=$((failed + 1))
fi

# demo.cmd from the ZIP, without the server at its end.
demo=$scratch/work/демо
if "$wine_run" cmd /c "$(winepath -w "$dist/demo.cmd")" --no-serve "$(winepath -w "$demo")" >"$scratch/work/demo.out" 2>&1 &&
   grep -q '</svg>' "$demo/schema.svg" && [ -s "$demo/trub1.wrk" ]; then
  echo "windows: ok   netdesk.demo.cmd"
  passed=$((passed + 1))
else
  echo "windows: FAIL netdesk.demo.cmd (see $scratch/work/demo.out)" >&2
  failed=$((failed + 1))
fi

# netdesk.exe serve under wine on a loopback port, its screens and map driven
# by Debian's chromium on this side.
browser_out=$scratch/work/browser
code=0
/usr/bin/python3 tests/web/browser_test.py --netdesk "$dist/netdesk.exe" --emulator wine --generator "$linux/bin/talvo-gen" \
  --out "$browser_out" \
  >"$scratch/work/browser.log" 2>&1 || code=$?
if [ "$code" -eq 0 ]; then
  echo "windows: ok   netdesk.serve.browser ($(tail -1 "$scratch/work/browser.log"))"
  passed=$((passed + 1))
elif [ "$code" -eq 77 ]; then
  echo "windows: SKIPPED netdesk.serve.browser: $(head -1 "$scratch/work/browser.log")"
else
  cat "$scratch/work/browser.log" >&2
  echo "windows: FAIL netdesk.serve.browser" >&2
  failed=$((failed + 1))
fi

# Speed, side by side: calc of the 3,000-node example town and import of
# 10^5 rows, median of 3, by the Linux build and under wine (a figure, not a
# pass or fail: the machine is shared).
source .ci/windows_speed.sh
windows_speed "$scratch/speed" "$linux/bin/netdesk" "$dist/netdesk.exe"

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
