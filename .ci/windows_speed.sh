# netdesk's speed under wine beside the Linux build's: `netdesk calc` of
# examples/city (3,000 nodes) and `netdesk import` of 10^5 rows (a generated
# town of 10,999 nodes with consumers added up to that count), each the median
# of 5 runs. wine spends some time starting any program (its own start, the
# loading of the system DLLs), so the start of `netdesk --version` is measured
# before each run too and the ratio given also without it. Sourced by
# .ci/steps/60-windows.sh.
#
#   windows_speed DIR LINUX_NETDESK WINDOWS_NETDESK

# The median of 5 runs of `netdesk ARGS...` (the program in the array `program`)
# and the median of its start (`--version`) just before each, in milliseconds;
# `prepare` runs before each (untimed). Prints "RUN START".
median_ms() {
  local prepare=$1 runs=() starts=() i started
  shift
  for i in 1 2 3 4 5; do
    eval "$prepare"
    started=$(date +%s%N)
    "${program[@]}" --version >/dev/null 2>&1
    starts+=($(( ($(date +%s%N) - started) / 1000000 )))
    started=$(date +%s%N)
    "${program[@]}" "$@" >/dev/null 2>&1 || { echo "windows: speed run failed: ${program[*]} $*" >&2; return 1; }
    runs+=($(( ($(date +%s%N) - started) / 1000000 )))
  done
  echo "$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 3p) $(printf '%s\n' "${starts[@]}" | sort -n | sed -n 3p)"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# "Linux A ms, wine B ms (xR); without the start (Linux a ms, wine b ms): xr"
compare() {
  local l=($1) w=($2)
  echo "Linux ${l[0]} ms, wine ${w[0]} ms (x$(ratio "${w[0]}" "${l[0]}")); without the start of a program" \
       "(Linux ${l[1]} ms, wine ${w[1]} ms): x$(ratio $((w[0] - w[1])) $((l[0] - l[1])))"
}

windows_speed() {
  local dir=$1 linux=$2 windows=$3
  mkdir -p "$dir/rows"
  cp -r examples/city "$dir/city"
  "$(dirname "$linux")/talvo-gen" city --nodes 10999 --seed 3 -C "$dir/rows" >/dev/null
  local rows files
  rows=$(cat "$dir/rows"/*.csv | wc -l)
  files=$(ls "$dir/rows"/*.csv | wc -l)
  awk -F, -v need=$((100000 - rows + files)) '
    FNR == 1 { next }
    FILENAME ~ /nodes.csv$/ { node[n++] = $1; next }
    FILENAME ~ /consumers.csv$/ { last = $1; next }
    END { for (i = 1; i <= need; i++) printf "%d,%s,%.2f,Квартира %d\r\n", last + i, node[i % n], 0.05 + (i % 7) * 0.01, i }
  ' "$dir/rows/nodes.csv" "$dir/rows/consumers.csv" >>"$dir/rows/consumers.csv"

  local side calc_linux calc_wine import_linux import_wine
  for side in linux wine; do
    if [ $side = linux ]; then program=("$linux"); else program=("${wine_run:-wine}" "$windows"); fi
    (cd "$dir" && rm -f $side.db* && "${program[@]}" init $side.db >/dev/null && "${program[@]}" import $side.db city >/dev/null)
    local calc import
    calc=$(cd "$dir" && median_ms : calc $side.db)
    import=$(cd "$dir" && median_ms "rm -f rows-$side.db*; ${program[*]} init rows-$side.db >/dev/null" import rows-$side.db rows)
    eval "calc_$side=\$calc import_$side=\$import"
  done
  echo "windows: speed: calc of examples/city (3,000 nodes): $(compare "$calc_linux" "$calc_wine")"
  echo "windows: speed: import of $(( $(cat "$dir/rows"/*.csv | wc -l) - files )) rows: $(compare "$import_linux" "$import_wine")"
}
