#!/usr/bin/env bash
# The whole delivery of the sample application Kestrel Notes:
#   1. stage the publisher's folder (Setup, the install script, the program, the
#      uninstaller and its script) and pack it behind Unpack.exe into
#      <build>/demo/KestrelNotes-Setup.exe;
#   2. run that installer under Wine: Unpack's Start, Setup's installation with its
#      summary, the installed program started through its shortcut and its file
#      type, and the removal through the command in Windows' program list;
#   3. check every step from outside and print a summary.
# On the user's display when DISPLAY is set (the user presses the buttons);
# otherwise on a virtual display, driven automatically, with a screenshot of
# every window in <runner build>/demo/screenshots.
# Usage: run-demo.sh RUNNER_BUILD_DIR [--test]   (--test: no screenshots, Wine left running)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "$1" && pwd)
test_mode=${2:-}
export KESTREL_BUILD_DIR=$build_dir
run="$here/../tests/wine-run.sh"
# The shipped programs are in <build>/bin; the runner build may be <build>/x86_64.
top_dir=$build_dir
[ -x "$top_dir/bin/pack" ] || top_dir=$(dirname "$build_dir")
pack=$top_dir/bin/pack

# Stages the publisher's folder from the programs of one build and packs it.
make_installer() {  # PROGRAM_FOLDER SAMPLE_FOLDER OUTPUT
  local bin=$1 sample=$2 out=$3 stage
  stage=$(dirname "$out")/package
  rm -rf "$stage"
  mkdir -p "$stage"
  cp -r "$here/notes/package/." "$stage/"
  cp "$bin/Setup.exe" "$stage/"
  cp "$sample/KestrelNotes.exe" "$stage/Prog/"
  cp "$bin/Erasor.exe" "$stage/Remove/"
  "$pack" "$stage" -o "$out" --stub "$bin/Unpack.exe" >/dev/null
  echo "Packed $(du -k "$out" | cut -f1) KB: $out"
}

mkdir -p "$top_dir/demo"
make_installer "$top_dir/bin" "$top_dir/examples" "$top_dir/demo/KestrelNotes-Setup.exe"
installer=$top_dir/demo/KestrelNotes-Setup.exe
if [ "$build_dir" != "$top_dir" ]; then
  # This host runs the other architecture's build of the same sources.
  mkdir -p "$build_dir/demo"
  make_installer "$build_dir/bin" "$build_dir/examples" "$build_dir/demo/KestrelNotes-Setup.exe"
  installer=$build_dir/demo/KestrelNotes-Setup.exe
fi
windows_path() { echo "Z:${1//\//\\}"; }

if [ "$test_mode" = --test ]; then
  exec "$run" "$build_dir/bin/demo_driver.exe" "$(windows_path "$installer")" -
fi

[ -n "${DISPLAY:-}" ] || trap 'bash "$here/../tests/wine-stop.sh"' EXIT
if [ -n "${DISPLAY:-}" ]; then
  echo "Running the installer on $DISPLAY: press the buttons as each step asks."
  "$run" "$build_dir/bin/demo_driver.exe" "$(windows_path "$installer")" - --interactive
  exit
fi

shots=$build_dir/demo/screenshots
rm -rf "$shots"
mkdir -p "$shots"
status=0
"$run" "$build_dir/bin/demo_driver.exe" "$(windows_path "$installer")" "$(windows_path "$shots")" || status=$?
for bmp in "$shots"/*.bmp; do
  [ -e "$bmp" ] || continue
  convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
echo "Screenshots of every window: $shots"
exit $status
