#!/usr/bin/env bash
# `make bench`: our self-extractor against the reference installer, NSIS 3
# (Debian's `nsis`, installed here once; only the benchmark uses it). Prints
# figures, never judges them; not a test.
#
#   extraction and the whole delivery (through a stand-in installer that
#   copies with Setup's file handler, and through Setup.exe with its window)
#   vs NSIS's silent install, two payloads (100 MB in 1,000 files, half text, half noise; 10,000 small files), RUNS
#   alternating runs each, medians and ratios; packer vs makensis and sizes;
#   the integrity check at Unpack's start against the extraction it precedes;
#   peak working set of extraction and of Setup's copy at 10 MB and 1 GB;
#   the sizes of the shipped programs and what their parts cost.
#
# Usage: bench.sh BUILD_DIR   Environment: BENCH_RUNS (default 5),
#   BENCH_BIG_MB (the large memory payload, default 1000; 0 leaves it out),
#   BENCH_PAYLOADS (the timed payloads, default "payload-100mb payload-small").
# Payloads and installers are kept in BUILD_DIR/bench and reused.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build_dir=$(cd "$1" && pwd)
runs=${BENCH_RUNS:-5}
big_mb=${BENCH_BIG_MB:-1000}

if ! dpkg-query -W -f='${Status}' nsis 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y -q --no-install-recommends nsis || { $SUDO apt-get update -q &&
    $SUDO apt-get install -y -q --no-install-recommends nsis; }
fi

runner=$(bash scripts/runner-dir.sh "$build_dir")
if [ "$(bash scripts/runner-arch.sh)" = i686 ]; then nsis_target=x86-unicode; else nsis_target=amd64-unicode; fi
cmake --build "$runner" --target delivery_benchmark >/dev/null
bench_exe=$runner/bin/delivery_benchmark.exe
unpack=$runner/bin/Unpack.exe
pack=$build_dir/bin/pack
work=$build_dir/bench
mkdir -p "$work"
export KESTREL_BUILD_DIR=$runner
wine_run() { tests/wine-run.sh "$@"; }
windows_path() { echo "Z:${1//\//\\}"; }
now() { date +%s.%N; }
median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# payload NAME MEGABYTES FILES FOLDERS: generated once, kept beside its stamp.
payload() {
  local dir=$work/$1 stamp="$2 $3 $4"
  if [ "$(cat "$dir.stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$dir"
    python3 tests/benchmarks/make_payload.py "$dir" "$2" "$3" "$4"
    echo "$stamp" >"$dir.stamp"
  fi
}

nsis_script() {  # payload folder, output
  cat <<NSI
Unicode true
Target $nsis_target
SetCompressor zlib
SilentInstall silent
RequestExecutionLevel user
OutFile "$2"
InstallDir "\$TEMP\\nsis_bench"
Section
  SetOutPath "\$INSTDIR"
  File /r "$1/*"
SectionEnd
NSI
}

# Our packer and makensis on the same payload, alternating; then the sizes.
compare_packers() {  # name
  local src=$work/$1 nsi=$work/$1.nsi pack_times=() nsis_times=()
  nsis_script "$src" "$work/$1-nsis.exe" >"$nsi"
  for ((r = 0; r < runs; r++)); do
    local t0 t1 t2
    if ((r % 2 == 0)); then
      t0=$(now); "$pack" "$src" -o "$work/$1.pak" --separate >/dev/null; t1=$(now)
      makensis -V1 "$nsi" >/dev/null; t2=$(now)
      pack_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
      nsis_times+=("$(awk -v a="$t1" -v b="$t2" 'BEGIN {print b - a}')")
    else
      t0=$(now); makensis -V1 "$nsi" >/dev/null; t1=$(now)
      "$pack" "$src" -o "$work/$1.pak" --separate >/dev/null; t2=$(now)
      nsis_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
      pack_times+=("$(awk -v a="$t1" -v b="$t2" 'BEGIN {print b - a}')")
    fi
  done
  local p n
  p=$(printf '%s\n' "${pack_times[@]}" | median)
  n=$(printf '%s\n' "${nsis_times[@]}" | median)
  echo "  runs: pack ${pack_times[*]} s; makensis ${nsis_times[*]} s"
  awk -v p="$p" -v n="$n" 'BEGIN {printf "  packer: pack %.3f s, makensis %.3f s, ratio %.3f (target <= 0.15)\n", p, n, p / n}'
  local ours theirs stub=0
  ours=$(stat -c %s "$work/$1.pak")
  theirs=$(stat -c %s "$work/$1-nsis.exe")
  [ -f "$build_dir/bin/Unpack.exe" ] && stub=$(stat -c %s "$build_dir/bin/Unpack.exe")
  awk -v o="$ours" -v t="$theirs" -v s="$stub" 'BEGIN {
    printf "  size: our archive %.0f KB", o / 1024
    if (s > 0) printf " + Unpack.exe %.0f KB = %.0f KB", s / 1024, (o + s) / 1024
    else printf " (no 32-bit Unpack.exe yet; archive alone)"
    printf ", NSIS installer %.0f KB, ratio %.3f (target <= 1.02)\n", t / 1024, (o + s) / t }'
}

# Self-extractors for Unpack's Start flow: with a stand-in installer that
# exits at once, with a start line that runs Setup's copy into a target, and
# with Setup.exe and a script that copies the payload into the same target.
unpack_installers() {  # name -> prints the three paths
  local stage=$work/$1-stage
  rm -rf "$stage-extract" "$stage-deliver" "$stage-setup"
  cp -al "$work/$1" "$stage-extract"
  cp "$bench_exe" "$stage-extract/Setup.exe"
  "$pack" "$stage-extract" -o "$work/$1-unpack-extract.exe" --stub "$unpack" >/dev/null
  cp -al "$work/$1" "$stage-deliver"
  cp "$bench_exe" "$stage-deliver/delivery_benchmark.exe"
  printf 'delivery_benchmark.exe\r\ninstall %s\r\n' "$(windows_path "$work/$1-out/kestrel")" >"$stage-deliver/StartLine.txt"
  "$pack" "$stage-deliver" -o "$work/$1-unpack-deliver.exe" --stub "$unpack" >/dev/null
  mkdir -p "$stage-setup"
  cp -al "$work/$1" "$stage-setup/payload"
  cp "$runner/bin/Setup.exe" "$stage-setup/Setup.exe"
  # The name differs per payload: Setup proposes the folder its last run of a name recorded.
  printf '[Project]\r\nHeadLine=Kestrel bench\r\nName=Kestrel bench %s\r\nPath=%s\r\ntalk=0\r\nPart1=Main\r\n\r\n[Main]\r\nDir=\r\nFile1=payload\\*.* /s\r\nIcon=-\r\n' \
    "$1" "$(windows_path "$work/$1-out/kestrel")" >"$stage-setup/install.ins"
  "$pack" "$stage-setup" -o "$work/$1-unpack-setup.exe" --stub "$unpack" >/dev/null
  rm -rf "$stage-extract" "$stage-deliver" "$stage-setup"
  echo "$(windows_path "$work/$1-unpack-extract.exe") $(windows_path "$work/$1-unpack-deliver.exe") $(windows_path "$work/$1-unpack-setup.exe")"
}

compare_delivery() {  # name
  local extra=()
  if [ -f "$unpack" ]; then
    read -r -a extra < <(unpack_installers "$1")
  fi
  mkdir -p "$work/$1-out"
  wine_run "$bench_exe" compare "$runs" "$(windows_path "$work/$1-nsis.exe")" "$(windows_path "$work/$1.pak")" \
    "$(windows_path "$work/$1-out")" "${extra[@]}" | sed 's/^/  /'
  echo "  targets: whole delivery <= 1.3 x NSIS (100 MB in 1,000 files), <= 1.4 x (10,000 small files)"
  # What Unpack's check of the whole installer at start costs, against extracting it.
  if [ -f "$unpack" ]; then
    mkdir -p "$work/one-file"
    cp "$bench_exe" "$work/one-file/Setup.exe"
    "$pack" "$work/one-file" -o "$work/one-file-unpack.exe" --stub "$unpack" >/dev/null
    wine_run "$bench_exe" check "$runs" "$(windows_path "$work/$1-unpack-extract.exe")" \
      "$(windows_path "$work/$1-out/check")" "$(windows_path "$work/one-file-unpack.exe")" | sed 's/^/  /'
  fi
  rm -rf "$work/$1-out"
}

memory() {  # name megabytes
  payload "$1" "$2" 1000 10
  "$pack" "$work/$1" -o "$work/$1.pak" --separate >/dev/null
  rm -rf "$work/$1-out"
  mkdir -p "$work/$1-out"
  printf '  %5s MB payload: ' "$2"
  wine_run "$bench_exe" extract "$(windows_path "$work/$1.pak")" "$(windows_path "$work/$1-out/extracted")" | tr -d '\r\n'
  printf '; '
  wine_run "$bench_exe" copy "$(windows_path "$work/$1-out/extracted")" "$(windows_path "$work/$1-out/copied")"
  rm -rf "$work/$1-out" "$work/$1.pak"
}

echo "== Kestrel vs NSIS $(makensis -VERSION) ($nsis_target stub, zlib), $runs alternating runs, $(nproc) cores, $(date -u '+%F %T') UTC"
payload payload-100mb 100 1000 10
payload payload-small 20 10000 100
for name in ${BENCH_PAYLOADS-payload-100mb payload-small}; do
  echo "-- $name: $(find "$work/$name" -type f | wc -l) files, $(du -sm --apparent-size "$work/$name" | cut -f1) MB"
  compare_packers "$name"
  compare_delivery "$name"
done

echo "-- peak working set (extraction; Setup's copy), each in its own process"
memory payload-10mb 10
if [ "$big_mb" -gt 0 ]; then memory payload-1gb "$big_mb"; else echo "  large payload left out (BENCH_BIG_MB=0)"; fi

echo "-- shipped programs ($build_dir/bin), and what their parts cost (from the linker's map)"
for program in Unpack.exe Setup.exe Erasor.exe Runcheck.exe Setup.ENU Erasor.ENU Pack.exe; do
  [ -f "$build_dir/bin/$program" ] || continue
  printf '  %-13s %6.0f KB\n' "$program" "$(awk -v s="$(stat -c %s "$build_dir/bin/$program")" 'BEGIN {print s / 1024}')"
done
echo "  targets: Unpack.exe <= 350 KB, Runcheck.exe <= 300 KB, Setup.exe <= 1200 KB, Erasor.exe <= 900 KB"
for map in "$build_dir"/maps/*.map; do
  [ -f "$map" ] || continue
  echo "  $(basename "$map" .map):"
  python3 scripts/size-breakdown.py "$map" 6 | sed 's/^/  /'
done
