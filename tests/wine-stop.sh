#!/usr/bin/env bash
# Ends the wineserver and the Xvfb display that wine-run.sh started.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${KESTREL_BUILD_DIR:-$(bash "$here/../scripts/runner-dir.sh" "$here/../build")}
state=$build_dir/wine
[ -d "$state" ] || exit 0
if [ -d "$state/prefix" ]; then
  WINEPREFIX=$state/prefix wineserver -k 2>/dev/null; WINEPREFIX=$state/prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
fi
if [ -f "$state/xvfb.pid" ]; then
  kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
  rm -f "$state/xvfb.pid" "$state/display"
fi
mountpoint -q "$state/small-drive" 2>/dev/null && umount "$state/small-drive"
exit 0
