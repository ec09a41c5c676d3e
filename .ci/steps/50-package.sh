#!/usr/bin/env bash
# The Debian package: builds it with CPack in build-pkg/, checks its control
# fields and contents, installs it with dpkg into a scratch root, runs the
# installed programs on their end-to-end cases byte for byte (netdesk on the
# sample's CSV folder), and removes it again without leaving a file behind.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
build=$repo/build-pkg
jobs=${TALVO_JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: expected one .deb in $build" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

scratch=$(mktemp -d)
failed=0
cleanup() {
  if [ "$failed" -eq 0 ]; then rm -rf "$scratch"; else echo "package: work directories kept in $scratch/work" >&2; fi
}
trap cleanup EXIT
fail() { echo "package: $*" >&2; exit 1; }

# Control fields a Debian package must carry.
for field in Package Version Architecture Maintainer Section Description Depends; do
  value=$(dpkg-deb --field "$deb" "$field")
  [ -n "$value" ] || fail "control field $field is empty"
done
dpkg-deb --field "$deb" Depends | grep -q 'libc6' || fail "Depends does not name libc6"
# netdesk links Debian's shared SQLite.
dpkg-deb --field "$deb" Depends | grep -q 'libsqlite3-0' || fail "Depends does not name libsqlite3-0"

# Every program is in /usr/bin with its manual page, and the pages render
# without a warning.
programs=()
while IFS= read -r path; do
  programs+=("$(basename "$path")")
done < <(dpkg-deb --contents "$deb" | awk '{print $NF}' | grep '^\./usr/bin/.' | sort)
for program in schemgeo ressplit schemview netdesk; do
  [[ " ${programs[*]} " == *" $program "* ]] || fail "$program is not in /usr/bin"
done
echo "package: programs ${programs[*]}"
listing=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for program in "${programs[@]}"; do
  grep -qx "./usr/share/man/man1/$program.1.gz" <<<"$listing" || fail "no manual page for $program"
done

# Installed by dpkg itself into a root of its own: the package's own database
# records its files, and its removal must take every one of them away again.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The root has no libc6 and the like recorded: the dependencies are forced,
# and what dpkg says about them is shown only when it fails. dpkg looks for
# ldconfig and start-stop-daemon on PATH, in the sbin folders of root's PATH.
dpkg_root() {
  PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless "$@" \
    >"$scratch/dpkg.out" 2>&1 || { cat "$scratch/dpkg.out" >&2; fail "dpkg $*"; }
}
dpkg_root --install "$deb"
for program in "${programs[@]}"; do
  [ -x "$root/usr/bin/$program" ] || fail "$program not installed"
  gzip -dc "$root/usr/share/man/man1/$program.1.gz" >"$scratch/$program.1"
  warnings=$(groff -k -man -Tutf8 -ww -z "$scratch/$program.1" 2>&1) || fail "manual page of $program: $warnings"
  [ -z "$warnings" ] || fail "manual page of $program: $warnings"
done

# The end-to-end cases, run by the installed programs through the runner ctest uses.
source .ci/lib.sh
for program in schemgeo ressplit; do
  run_cases package "$program" "$root/usr/bin/$program" "$scratch/work"
done

# schemview on the worked example as schemgeo leaves it: the check finds
# nothing (its one line says so), and the drawing is made. Its TALVO.WK2 names
# no unit, so the unit is given (else both would say which one they assume).
{
  view=$scratch/work/schemview.worked
  mkdir -p "$view"
  cp "$repo"/tests/cases/schemgeo/worked/expected/TALVO.WK* "$view/"
  if (cd "$view" && "$root/usr/bin/schemview" --check --pressure-unit кгс/см² >check.out 2>&1 && [ "$(wc -l <check.out)" -eq 1 ] &&
      grep -q 'ошибок не найдено' check.out &&
      "$root/usr/bin/schemview" -o schema.svg --pressure-unit кгс/см² 2>draw.err && [ ! -s draw.err ] && grep -q '</svg>' schema.svg); then
    echo "package: ok   schemview.worked"
    passed=$((passed + 1))
  else
    echo "package: FAIL schemview.worked (see $view)" >&2
    failed=$((failed + 1))
  fi
}

# netdesk from the package: its version, and a database made from the
# sample's CSV folder that checks clean and makes the sample's pipe list.
{
  nd=$scratch/work/netdesk.sample
  mkdir -p "$nd/work"
  nd_bin=$root/usr/bin/netdesk
  if "$nd_bin" --version >"$nd/version.out" 2>&1 && grep -qx "netdesk $(dpkg-deb --field "$deb" Version)" "$nd/version.out" &&
     "$nd_bin" init "$nd/town.db" >"$nd/init.out" 2>&1 &&
     "$nd_bin" import "$nd/town.db" "$repo/examples/sample/csv" >"$nd/import.out" 2>&1 &&
     grep -qx "nodes.csv: разделитель «,», UTF-8, 61 запись" "$nd/import.out" &&
     "$nd_bin" check "$nd/town.db" >"$nd/check.out" 2>&1 &&
     "$nd_bin" workfiles "$nd/town.db" "$nd/work" >"$nd/workfiles.out" 2>&1 &&
     cmp -s "$nd/work/trub.wrk" "$repo/examples/sample/trub.wrk"; then
    echo "package: ok   netdesk.sample"
    passed=$((passed + 1))
  else
    echo "package: FAIL netdesk.sample (see $nd)" >&2
    failed=$((failed + 1))
  fi
}

dpkg_root --remove "$(dpkg-deb --field "$deb" Package)"
left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
[ -z "$left" ] || fail "files left after removal: $left"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
