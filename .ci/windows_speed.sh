# netdesk's speed under wine beside the Linux build's: `netdesk calc` of
# examples/city (3,000 nodes) and `netdesk import` of 10^5 rows (a generated
# town of 10,999 nodes with consumers added up to that count), each the median
# of 3 runs. wine spends some time starting any program (its own start, the
# loading of the system DLLs), so the start of `netdesk --version` is measured
# too and the ratio given also without it. Sourced by .ci/steps/60-windows.sh.
#
#   windows_speed DIR LINUX_NETDESK WINDOWS_NETDESK

# Median wall time of 3 runs of a command, in milliseconds; `prepare` runs
# before each (untimed).
median_ms() {
  local prepare=$1 times=() i started
  shift
  for i in 1 2 3; do
    eval "$prepare"
    started=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "windows: speed run failed: $*" >&2; return 1; }
    times+=($(( ($(date +%s%N) - started) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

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
  echo "windows: speed: $(( $(cat "$dir/rows"/*.csv | wc -l) - files )) rows to import"

  local side exe run l_calc w_calc l_import w_import l_start w_start
  for side in linux windows; do
    if [ $side = linux ]; then exe=$linux; run=(); else exe=$windows; run=(wine); fi
    (cd "$dir" && rm -f $side.db* && "${run[@]}" "$exe" init $side.db >/dev/null && "${run[@]}" "$exe" import $side.db city >/dev/null)
    local calc import start
    calc=$(cd "$dir" && median_ms : "${run[@]}" "$exe" calc $side.db)
    import=$(cd "$dir" && median_ms "rm -f rows-$side.db*; ${run[*]} '$exe' init rows-$side.db >/dev/null" \
                                   "${run[@]}" "$exe" import rows-$side.db rows)
    start=$(cd "$dir" && median_ms : "${run[@]}" "$exe" --version)
    if [ $side = linux ]; then l_calc=$calc l_import=$import l_start=$start; else w_calc=$calc w_import=$import w_start=$start; fi
  done
  echo "windows: speed: calc of examples/city (3,000 nodes): Linux $l_calc ms, wine $w_calc ms (x$(ratio "$w_calc" "$l_calc"));" \
       "without the start of a program (Linux $l_start ms, wine $w_start ms): x$(ratio $((w_calc - w_start)) $((l_calc - l_start)))"
  echo "windows: speed: import of 10^5 rows: Linux $l_import ms, wine $w_import ms (x$(ratio "$w_import" "$l_import"));" \
       "without the start: x$(ratio $((w_import - w_start)) $((l_import - l_start)))"
}
