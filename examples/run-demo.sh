#!/usr/bin/env bash
# The main job: Setup opens the demo project's install script under Wine.
# On the user's display when DISPLAY is set; otherwise on a virtual display,
# where a screenshot of the project window is saved and the window is closed.
# Usage: run-demo.sh RUNNER_BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "$1" && pwd)
export KESTREL_BUILD_DIR=$build_dir
run="$here/../tests/wine-run.sh"

demo=$build_dir/demo
rm -rf "$demo"
mkdir -p "$demo"
cp "$build_dir/bin/Setup.exe" "$demo/"
cp -r "$here/demo/." "$demo/"

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting Setup on $DISPLAY; close its window to end the demo."
  "$run" "$demo/Setup.exe"
  exit 0
fi

trap 'bash "$here/../tests/wine-stop.sh"' EXIT
caption=$(sed -n 's/^HeadLine=//p' "$here/demo/install.ins" | head -n 1 | tr -d '\r')
"$run" "$demo/Setup.exe" &
setup=$!
"$run" "$build_dir/bin/robot.exe" wait "$caption"
sleep 1
screenshot=$build_dir/demo-setup-window.png
import -display "$(cat "$build_dir/wine/display")" -window root "$screenshot"
echo "Screenshot of the project window: $screenshot"
"$run" "$build_dir/bin/robot.exe" click "$caption" "Abbrechen"
wait "$setup"
echo "Setup ended."
