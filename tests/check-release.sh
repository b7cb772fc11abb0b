#!/usr/bin/env bash
# Builds the release bundle of BUILD_DIR twice (at different times, with
# different file-creation masks) and fails unless SHA256SUMS verifies and
# covers every file, the programs are the build's, the zip holds exactly the
# folder, both zips are the same bytes, and a changed program fails the check.
# Usage: check-release.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$build_dir/release-check
fail() { echo "FAIL: $*" >&2; exit 1; }
name=kestrel-$(head -n 1 "$source_dir/VERSION")

rm -rf "$work"
(umask 022 && bash "$source_dir/scripts/release.sh" "$build_dir" "$work/one") >/dev/null
sleep 1
(umask 077 && bash "$source_dir/scripts/release.sh" "$build_dir" "$work/two") >/dev/null
bundle=$work/one/$name

(cd "$bundle" && sha256sum --check --strict --quiet SHA256SUMS) || fail "SHA256SUMS does not verify"
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$bundle/SHA256SUMS")
present=$(cd "$bundle" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)
[ "$listed" = "$present" ] || fail "SHA256SUMS lists $(echo $listed), the folder holds $(echo $present)"
for program in Setup.exe Setup.ENU Erasor.exe Erasor.ENU Unpack.exe Runcheck.exe Pack.exe; do
  cmp -s "$build_dir/bin/$program" "$bundle/windows/$program" || fail "windows/$program is not the build's"
done
cmp -s "$build_dir/bin/pack" "$bundle/linux/pack" && [ -x "$bundle/linux/pack" ] || fail "linux/pack is not the build's"
for file in README.md docs/shipping.md docs/packer.md docs/install-script.md docs/uninstall-script.md; do
  [ -s "$bundle/$file" ] || fail "$file is missing"
done
grep -q "^# Kestrel ${name#kestrel-} " "$bundle/README.md" || fail "README.md does not name the version"

cmp -s "$work/one/$name.zip" "$work/two/$name.zip" || fail "two builds of the zip differ"
python3 - "$work/one" "$name" <<'EOF' || fail "the zip does not hold the folder"
import os, sys, zipfile
out_dir, name = sys.argv[1:]
archive = zipfile.ZipFile(os.path.join(out_dir, name + ".zip"))
assert archive.testzip() is None
names = [entry.filename for entry in archive.infolist() if not entry.is_dir()]
assert names == sorted(names), names
files = sorted(os.path.relpath(os.path.join(folder, file), out_dir)
               for folder, _, found in os.walk(os.path.join(out_dir, name)) for file in found)
assert names == files, (names, files)
for entry in archive.infolist():
    if not entry.is_dir():
        assert archive.read(entry) == open(os.path.join(out_dir, entry.filename), "rb").read(), entry.filename
EOF
(cd "$work/one" && sha256sum --check --quiet "$name.zip.sha256") || fail "the zip's own checksum does not verify"

# A program changed after the bundle was made fails the check a publisher runs.
python3 -c 'import sys; data = bytearray(open(sys.argv[1], "rb").read()); data[1000] ^= 0xFF; open(sys.argv[1], "wb").write(data)' \
  "$bundle/windows/Setup.exe"
if (cd "$bundle" && sha256sum --check --strict --quiet SHA256SUMS >/dev/null 2>&1); then
  fail "a changed Setup.exe passes SHA256SUMS"
fi
echo "release bundle $name: SHA256SUMS verifies all $(wc -l <"$bundle/SHA256SUMS") files; the zip is the folder and reproducible"
rm -rf "$work"
