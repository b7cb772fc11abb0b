#!/usr/bin/env bash
# Installs what is missing, then builds the shipped 32-bit programs and their
# test programs into BUILD_DIR/bin (built even where they cannot run, so a
# 32-bit-only compile error fails the build) and, where this host runs Windows
# programs of the other architecture only, the test build into BUILD_DIR/x86_64.
# Usage: build.sh BUILD_DIR [JOBS]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build_dir=$1
jobs=${2:-$(nproc)}

bash scripts/install-deps.sh
arch=$(bash scripts/runner-arch.sh)
# Whatever takes a time stamp takes the commit's; the programs' headers carry none.
SOURCE_DATE_EPOCH=$(bash scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH

# A compiler cache, when the machine has one, shares objects between checkouts;
# paths below the checkout's parent are hashed relative to it.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)}
fi

configure() {  # folder toolchain testing
  if ! grep -qs "^BUILD_TESTING:BOOL=$3\$" "$1/CMakeCache.txt"; then
    cmake -S . -B "$1" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$2-mingw.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="$3" "${launcher[@]}" >/dev/null
  fi
}

configure "$build_dir" i686 ON
cmake --build "$build_dir" -j "$jobs"
if [ "$arch" != i686 ]; then
  configure "$build_dir/x86_64" x86_64 ON
  cmake --build "$build_dir/x86_64" -j "$jobs"
fi

# The packer and its native tests, built for this Linux host: BUILD_DIR/bin/pack, BUILD_DIR/host/host_tests.
[ -f "$build_dir/host/CMakeCache.txt" ] || cmake -S tools -B "$build_dir/host" -DCMAKE_BUILD_TYPE=Release \
  -DPACK_OUTPUT_DIR="$(cd "$build_dir" && pwd)/bin" "${launcher[@]}" >/dev/null
cmake --build "$build_dir/host" -j "$jobs"
