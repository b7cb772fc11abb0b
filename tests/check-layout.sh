#!/usr/bin/env bash
# The windows' layout at 96, 120, 144 and 192 DPI: for each, the layout tests
# of e2e_tests.exe run in a Wine prefix of their own (the other tests' prefix
# keeps 96 DPI) whose screen DPI is set through HKCU\Control Panel\Desktop\LogPixels.
# (The manifests' DPI declarations are checked by check-hardening.sh.)
# Usage: check-layout.sh TEST_BUILD_DIR SHIPPED_BIN_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "$1" && pwd)
shipped=$(cd "$2" && pwd)

status=0

export KESTREL_BUILD_DIR=$build_dir/layout
trap 'bash "$here/wine-stop.sh"' EXIT
for dpi in 96 120 144 192; do
  echo "== $dpi DPI"
  bash "$here/wine-run.sh" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  bash "$here/wine-stop.sh"  # the next start reads the new DPI
  bash "$here/wine-run.sh" "$build_dir/bin/e2e_tests.exe" --gtest_filter='WindowLayout.*' || status=1
done
exit $status
