#!/usr/bin/env bash
# Packing speed of the native packer against `gzip -6` of the same bytes: a
# payload of about 100 MB in 1,000 files (half text, half noise) is packed
# with --jobs 1 and with all cores, and compressed by gzip -6 as one stream.
# Prints times, MB/s, sizes and ratios. Not a test; run it by hand after
# `make build`:   tests/benchmarks/pack_vs_gzip.sh [MEGABYTES] [BUILD_DIR]
set -euo pipefail
megabytes=${1:-100}
build_dir=${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}
pack=$build_dir/bin/pack
[ -x "$pack" ] || { echo "no packer at $pack; run make build" >&2; exit 1; }
command -v gzip >/dev/null || { echo "gzip is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pack_vs_gzip.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$(dirname "${BASH_SOURCE[0]}")/make_payload.py" "$work/source" "$megabytes"
sync

source_bytes=$(find "$work/source" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
now() { date +%s.%N; }
report() {  # label seconds output
  awk -v l="$1" -v t="$2" -v b="$source_bytes" -v o="$3" \
    'BEGIN {printf "%-22s %7.3f s  %7.1f MB/s  output %6.1f MB (%.1f %%)\n", l, t, b / 1e6 / t, o / 1e6, 100 * o / b}'
}

printf 'payload: 1000 files, %.1f MB (half text, half noise), %d cores\n' "$(awk -v b="$source_bytes" 'BEGIN {print b / 1e6}')" "$(nproc)"

start=$(now)
find "$work/source" -type f | LC_ALL=C sort | xargs cat | gzip -6 >"$work/all.gz"
gzip_s=$(awk -v a="$start" -v b="$(now)" 'BEGIN {print b - a}')
report "gzip -6 (one stream)" "$gzip_s" "$(stat -c %s "$work/all.gz")"

for jobs in 1 "$(nproc)"; do
  start=$(now)
  "$pack" "$work/source" -o "$work/out$jobs.pak" --separate --jobs "$jobs" >/dev/null
  seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN {print b - a}')
  report "pack --jobs $jobs" "$seconds" "$(stat -c %s "$work/out$jobs.pak")"
  awk -v p="$seconds" -v g="$gzip_s" -v j="$jobs" 'BEGIN {printf "  ratio pack --jobs %s / gzip -6: %.2f\n", j, p / g}'
done
