#!/usr/bin/env bash
# The quickest start of docs/packer.md, end to end: "pack --new-scripts"
# writes the scripts for a publisher's folder, "pack --check --strict" passes
# them, a second run replaces nothing, the folder is packed behind Unpack.exe,
# and under Wine the installer installs and the program-list entry removes it
# (tests/scaffold/scaffold_round_trip_test.cpp).
# Usage: scaffold-round-trip.sh RUNNER_BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../runner-build.sh"
product="Kestrel Scaffold Sample"
work=$build_dir/scaffold
rm -rf "$work"

# The publisher's folder: a program, a text, a folder of documents two levels deep.
app="$work/package/Kestrel Sample"
mkdir -p "$app/docs/img"
cp "$build_dir/bin/record_command_line.exe" "$app/Sample.exe"
printf 'Read me\r\n' >"$app/readme.txt"
printf 'Guide\r\n' >"$app/docs/guide.txt"
printf 'Logo\r\n' >"$app/docs/img/logo.txt"
# The programs of the build that runs here, where the scaffold would copy those beside pack.
mkdir -p "$work/package/Remove"
cp "$build_dir/bin/Setup.exe" "$work/package/Setup.exe"
cp "$build_dir/bin/Erasor.exe" "$work/package/Remove/Erasor.exe"

"$pack" --new-scripts "$app" --name "$product" || fail "pack --new-scripts"
"$pack" --check --strict "$work/package/install.ins" "$work/package/Remove/Uninstall.uni" || fail "the check"
cmp -s "$build_dir/bin/Setup.exe" "$work/package/Setup.exe" || fail "Setup.exe was replaced"
before=$(md5sum "$work/package/install.ins" "$work/package/Remove/Uninstall.uni")
if "$pack" --new-scripts "$app" --name "$product" 2>/dev/null; then fail "a second run wrote again"; fi
[ "$before" = "$(md5sum "$work/package/install.ins" "$work/package/Remove/Uninstall.uni")" ] || fail "scripts replaced"

"$pack" "$work/package" -o "$work/Setup-Sample.exe" --stub "$build_dir/bin/Unpack.exe" --strict >/dev/null
KESTREL_SCAFFOLD_INSTALLER=$(windows_path "$work/Setup-Sample.exe") KESTREL_SCAFFOLD_PRODUCT=$product \
  exec "$here/../wine-run.sh" "$build_dir/bin/scaffold_tests.exe" --gtest_filter='ScaffoldRoundTrip.*'
