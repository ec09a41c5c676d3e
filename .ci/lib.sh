# Shared by the CI steps: the end-to-end cases of tests/cases/ run by a built
# or installed program through tests/e2e/run_case.cmake, the same runner that
# ctest uses. Source it from a step run in the repository's top folder.
#
#   run_cases LABEL PROGRAM EXECUTABLE WORK [EMULATOR] [LOWER]
#     runs every case of PROGRAM with EXECUTABLE (under EMULATOR, e.g. wine),
#     each in WORK/<case>; LOWER=ON copies the inputs under lower-case names.
#     Counts into `passed` and `failed`, printing "LABEL: ok   name" or FAIL.

passed=${passed:-0}
failed=${failed:-0}

# The case directories of a program: every tests/cases/<program>/<case>/.
cases_of() {
  local dir
  for dir in "$PWD/tests/cases/$1"/*/; do
    [ -d "$dir" ] && echo "${dir%/}"
  done
  return 0
}

run_cases() {
  local label=$1 program=$2 exe=$3 work=$4 emulator=${5:-} lower=${6:-OFF} case_dir name suffix=""
  [ "$lower" = ON ] && suffix=.lower-case
  local cases=()
  mapfile -t cases < <(cases_of "$program")
  if [ ${#cases[@]} -eq 0 ]; then
    echo "$label: no end-to-end case for $program" >&2
    failed=$((failed + 1))
    return
  fi
  for case_dir in "${cases[@]}"; do
    name=$program.$(basename "$case_dir")$suffix
    if cmake -DPROGRAM="$exe" -DEMULATOR="$emulator" -DCASE="$case_dir" -DLOWER="$lower" \
             -DWORK="$work/$name" -P "$PWD/tests/e2e/run_case.cmake"; then
      echo "$label: ok   $name"
      passed=$((passed + 1))
    else
      echo "$label: FAIL $name" >&2
      failed=$((failed + 1))
    fi
  done
}
