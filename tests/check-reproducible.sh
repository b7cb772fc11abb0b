#!/usr/bin/env bash
# Builds the shipped files a second time from a copy of the tree in another
# folder (BUILD_DIR/reproduce) and fails unless every one is byte for byte the
# file of the build BUILD_DIR. The copy is compiled afresh: the compiler cache,
# if any, keys it by its own absolute paths, so no object of the first build
# hides a path or a time that the second would give differently.
# Usage: check-reproducible.sh SOURCE_DIR BUILD_DIR   (KESTREL_JOBS: parallel jobs)
set -euo pipefail
source_dir=$(cd "$1" && pwd -P)
build_dir=$(cd "$2" && pwd -P)
jobs=${KESTREL_JOBS:-$(nproc)}
work=$build_dir/reproduce
programs=(Setup.exe Setup.ENU Erasor.exe Erasor.ENU Unpack.exe Runcheck.exe Pack.exe)
targets=(Setup SetupENU Erasor ErasorENU Unpack Runcheck Pack)

# Both builds take the first one's time stamps, though the copy has no history.
SOURCE_DATE_EPOCH=$(bash "$source_dir/scripts/source-date-epoch.sh" "$source_dir")
export SOURCE_DATE_EPOCH

rm -rf "$work"
mkdir -p "$work/source"
# The tree without its history and without build folders (any folder with a CMake cache).
excluded=(--exclude=./.git)
while IFS= read -r cache; do
  excluded+=("--exclude=./$(dirname "${cache#"$source_dir"/}")")
done < <(find "$source_dir" -maxdepth 3 -name CMakeCache.txt)
tar -C "$source_dir" "${excluded[@]}" -cf - . | tar -C "$work/source" -xf -

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
unset CCACHE_BASEDIR
log=$work/build.log
{
  cmake -S "$work/source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${launcher[@]}" &&
  cmake --build "$work/build" -j "$jobs" --target "${targets[@]}" &&
  cmake -S "$work/source/tools" -B "$work/host" -DCMAKE_BUILD_TYPE=Release \
    -DPACK_OUTPUT_DIR="$work/build/bin" "${launcher[@]}" &&
  cmake --build "$work/host" -j "$jobs" --target pack
} >"$log" 2>&1 || { tail -40 "$log"; echo "FAIL: the second build failed (whole output in $log)"; exit 1; }

failed=0
for program in "${programs[@]}" pack; do
  if cmp -s "$build_dir/bin/$program" "$work/build/bin/$program"; then
    echo "same: $program ($(sha256sum <"$build_dir/bin/$program" | cut -c1-16))"
  else
    echo "FAIL: $program differs between $build_dir/bin and $work/build/bin:"
    cmp -l "$build_dir/bin/$program" "$work/build/bin/$program" 2>&1 | head -5 | sed 's/^/  /'
    failed=1
  fi
done
[ "$failed" -eq 0 ] && rm -rf "$work"
exit $failed
