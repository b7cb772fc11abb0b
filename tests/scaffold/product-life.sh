#!/usr/bin/env bash
# A product's whole life as a new publisher gives it, end to end: a folder of
# the shape of a real product (many folders, umlauts, blanks, a long name, a
# read-only file, a large file) gets its scripts from "pack --new-scripts",
# finished as docs/shipping.md tells (a vendor's program group; for the update
# the same Name, a new Version and a Del entry for the dropped file), checked
# strictly and packed as 1.0 and 1.1. Under Wine the 1.0 installer installs,
# the 1.1 installer updates while the program runs, and the program-list entry
# removes it (ProductLife in tests/scaffold/scaffold_round_trip_test.cpp).
# Usage: product-life.sh RUNNER_BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../runner-build.sh"
product="Acme Editor"
work=$build_dir/product-life
rm -rf "$work"
old_time="2026-01-01 12:00:00"

# Version 1.0: the publisher's folder.
package="$work/1.0"
app="$package/$product"
mkdir -p "$app/tools" "$app/data"
cp "$build_dir/bin/wait_until_told.exe" "$app/editor.exe"
# Two programs of one name: the one in tools is dropped by the update.
cp "$build_dir/bin/record_command_line.exe" "$app/clock.exe"
printf 'root clock' >>"$app/clock.exe"
cp "$build_dir/bin/record_command_line.exe" "$app/tools/clock.exe"
printf 'tools clock' >>"$app/tools/clock.exe"
printf 'Werkzeuge\r\n' >"$app/tools/liesmich.txt"
printf 'Read me 1.0\r\n' >"$app/readme.txt"
printf 'Lizenz\r\n' >"$app/Lizenz.txt"
chmod a-w "$app/Lizenz.txt"
head -c $((12 * 1024 * 1024)) /dev/urandom >"$app/data/Wörterbuch.dat"
for chapter in 1 2 3 4 5 6 7 8; do
  for section in "Übersicht" "Erste Schritte" "Größen und Maße"; do
    folder="$app/help/Kapitel $chapter/$section"
    mkdir -p "$folder"
    for page in 1 2 3; do printf 'Seite %s\r\n' "$page" >"$folder/Seite $page – Ä.html"; done
  done
done
# A folder name of 110 characters.
long="Überlanger Name $(printf 'abcdefghij%.0s' 1 2 3 4 5 6 7 8 9)ABCD"
mkdir -p "$app/help/$long"
printf 'lang\r\n' >"$app/help/$long/Seite.html"
find "$app" -exec touch -h -d "$old_time" {} +

# The programs of the build that runs here, where the scaffold would copy those beside pack.
mkdir -p "$package/Remove"
cp "$build_dir/bin/Setup.exe" "$package/Setup.exe"
cp "$build_dir/bin/Erasor.exe" "$package/Remove/Erasor.exe"
"$pack" --new-scripts "$app" --name "$product" --version 1.0 --publisher "Acme Software" --exe editor.exe \
  >/dev/null || fail "pack --new-scripts"
# The vendor's program group, which other products of the vendor share.
sed -i 's/^Group=Acme Editor\r$/Group=Acme\r/' "$package/install.ins"
grep -q $'^Group=Acme\r$' "$package/install.ins" || fail "Group not set"
"$pack" --check --strict "$package/install.ins" "$package/Remove/Uninstall.uni" || fail "the check of 1.0"
"$pack" "$package" -o "$work/Acme Editor 1.0 Setup.exe" --stub "$build_dir/bin/Unpack.exe" --strict >/dev/null

# Version 1.1: one program newer, a file changed, one added, one dropped.
update="$work/1.1"
cp -a "$package" "$update"
chmod -R u+w "$update"
app="$update/$product"
printf 'version 1.1' >>"$app/editor.exe"
printf 'Read me 1.1\r\n' >"$app/readme.txt"
printf 'Neu in 1.1\r\n' >"$app/help/Kapitel 1/Übersicht/Neu in 1.1.html"
rm "$app/tools/clock.exe"
touch "$app/editor.exe" "$app/readme.txt"
sed -i 's/^Version=1.0\r$/Version=1.1\r/; s/^Execute=editor.exe\r$/Execute=editor.exe\r\nDel1=tools\\clock.exe\r/' \
  "$update/install.ins"
sed -i 's/^Caption=Acme Editor 1.0\r$/Caption=Acme Editor 1.1\r/' "$update/\$UnPkTxt.txt"
grep -q $'^Del1=tools\\\\clock.exe\r$' "$update/install.ins" || fail "Del1 not set"
"$pack" --check --strict "$update/install.ins" "$update/Remove/Uninstall.uni" || fail "the check of 1.1"
"$pack" "$update" -o "$work/Acme Editor 1.1 Setup.exe" --stub "$build_dir/bin/Unpack.exe" --strict >/dev/null

KESTREL_LIFE_INSTALLER_1_0=$(windows_path "$work/Acme Editor 1.0 Setup.exe") \
KESTREL_LIFE_INSTALLER_1_1=$(windows_path "$work/Acme Editor 1.1 Setup.exe") \
KESTREL_LIFE_SOURCE_1_0=$(windows_path "$package/$product") \
KESTREL_LIFE_SOURCE_1_1=$(windows_path "$app") \
KESTREL_LIFE_PLANTED=$(windows_path "$build_dir/bin/record_command_line.exe") \
  exec "$here/../wine-run.sh" "$build_dir/bin/scaffold_tests.exe" --gtest_filter='ProductLife.*'
