#!/usr/bin/env bash
# Runs every benchmark of a build tree one after another (`make bench`), each headed by its name,
# with its output shown as it comes. A benchmark that fails does not stop the others; the exit
# status is 1 when any of them failed.
#   bench/run_benchmarks.sh [build directory]
set -uo pipefail
build_dir=${1:-build}
list="$build_dir/benchmarks.txt"
if [ ! -f "$list" ]; then
  echo "run_benchmarks: $list is missing: build the bench_all target first" >&2
  exit 2
fi

failed=()
while read -r name path; do
  [ -n "$name" ] || continue
  echo
  echo "=== $name ==="
  start=$SECONDS
  "$path" </dev/null
  status=$?
  echo "=== $name: $([ $status = 0 ] && echo done || echo "FAILED (exit $status)") in $((SECONDS - start)) s ==="
  [ $status = 0 ] || failed+=("$name")
done <"$list"

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
