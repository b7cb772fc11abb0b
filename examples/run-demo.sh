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
# Usage: run-demo.sh RUNNER_BUILD_DIR [--test|--check]
#   --test: no screenshots, Wine left running (the test "demo");
#   --check: only stage the publisher's folder and check its scripts strictly.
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

# The publisher's folder, made from the programs of one build.
stage_package() {  # PROGRAM_FOLDER SAMPLE_FOLDER STAGE
  local bin=$1 sample=$2 stage=$3
  rm -rf "$stage"
  mkdir -p "$stage"
  cp -r "$here/notes/package/." "$stage/"
  cp "$bin/Setup.exe" "$stage/"
  cp "$sample/KestrelNotes.exe" "$stage/Prog/"
  cp "$bin/Erasor.exe" "$stage/Remove/"
}

# Packs it behind Unpack.exe; a script warning stops the demo (--strict).
make_installer() {  # PROGRAM_FOLDER SAMPLE_FOLDER OUTPUT
  local stage
  stage=$(dirname "$3")/package
  stage_package "$1" "$2" "$stage"
  "$pack" "$stage" -o "$3" --stub "$1/Unpack.exe" --strict >/dev/null
  echo "Packed $(du -k "$3" | cut -f1) KB: $3"
}

if [ "$test_mode" = --check ]; then
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  stage_package "$top_dir/bin" "$top_dir/examples" "$stage"
  "$pack" --check --strict "$stage/install.ins" "$stage/Remove/KestrelNotes.uni"
  echo "The sample's install and uninstall scripts check clean."
  exit
fi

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
