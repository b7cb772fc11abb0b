#!/usr/bin/env bash
# Builds the fuzz targets of the readers natively with clang (libFuzzer, address
# and undefined-behaviour sanitizers) into BUILD_DIR/fuzz and runs each one for
# SECONDS, starting from its seed corpus in tests/fuzz/corpus. Prints each
# target's executions and findings; exits 1 when anything was found.
# Usage: fuzz.sh BUILD_DIR [SECONDS [TARGET...]]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$(pwd)
build_dir=$(mkdir -p "$1" && cd "$1" && pwd)/fuzz
seconds=${2:-10}
shift $(($# < 2 ? $# : 2))

bash scripts/install-deps.sh
[ -f "$build_dir/CMakeCache.txt" ] ||
  CC=clang CXX=clang++ cmake -S tests/fuzz -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" >/dev/null

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd tests/fuzz/corpus && ls))

status=0
for target in "${targets[@]}"; do
  work=$build_dir/runs/$target
  mkdir -p "$work/corpus" "$work/findings"
  # The corpus grows in the build folder; the seeds in the repository stay as they are.
  # Fork mode goes on after a finding, so a run always lasts its time and saves every finding.
  (cd "$work" && "$build_dir/$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/findings/" \
    "$work/corpus" "$repo/tests/fuzz/corpus/$target" >"$work/log" 2>&1) || true
  executions=$(grep -oE '^#[0-9]+' "$work/log" | tail -1 | tr -d '#')
  findings=$(find "$work/findings" -type f | wc -l)
  printf '%-30s %12s executions in %ss, %s findings\n' "$target" "${executions:-0}" "$seconds" "$findings"
  if [ "$findings" -gt 0 ]; then
    find "$work/findings" -type f | sed 's/^/    /'
    status=1
  fi
done
exit $status
