#!/usr/bin/env bash
# Runs the whole test suite under Wine and stops Wine and Xvfb afterwards.
# Usage: run-tests.sh BUILD_DIR [CTEST_ARGS...]
set -uo pipefail
build_dir=$(cd "$1" && pwd); shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export KESTREL_BUILD_DIR=$build_dir
trap 'bash "$here/wine-stop.sh"' EXIT
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 "$@"
