#!/usr/bin/env bash
# Puts a built tree's release together: OUT_DIR/kestrel-VERSION/ with the
# shipped 32-bit programs, the Linux packer, the publishers' documents, a
# README and SHA256SUMS, and OUT_DIR/kestrel-VERSION.zip of that folder. The
# zip is reproducible: its entries are sorted, carry fixed modes and the
# commit's time (scripts/source-date-epoch.sh), and nothing of the machine.
# Usage: release.sh BUILD_DIR [OUT_DIR]   (OUT_DIR defaults to BUILD_DIR/release)
set -euo pipefail
build_dir=$(cd "$1" && pwd)
out_dir=${2:-$build_dir/release}
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
cd "$(dirname "${BASH_SOURCE[0]}")/.."
version=$(head -n 1 VERSION)
[[ $version =~ ^[0-9]+(\.[0-9]+){0,3}$ ]] || { echo "VERSION: \"$version\" is no version" >&2; exit 1; }
name=kestrel-$version
bundle=$out_dir/$name
SOURCE_DATE_EPOCH=$(bash scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH

windows=(Setup.exe Setup.ENU Erasor.exe Erasor.ENU Unpack.exe Runcheck.exe Pack.exe)
docs=(install-script.md uninstall-script.md packer.md shipping.md troubleshooting.md windows-bitness.md)
for program in "${windows[@]}" pack; do
  [ -f "$build_dir/bin/$program" ] || { echo "$build_dir/bin/$program is missing: run make build first" >&2; exit 1; }
done
[ -z "$(git status --porcelain 2>/dev/null)" ] ||
  echo "release: the tree has changes not committed; this bundle is not the commit's" >&2

rm -rf "$bundle" "$bundle.zip"
mkdir -p "$bundle/windows" "$bundle/linux" "$bundle/docs"
for program in "${windows[@]}"; do install -m 644 "$build_dir/bin/$program" "$bundle/windows/"; done
install -m 755 "$build_dir/bin/pack" "$bundle/linux/pack"
for doc in "${docs[@]}"; do install -m 644 "docs/$doc" "$bundle/docs/"; done
sed "s/@VERSION@/$version/g" docs/release-readme.md >"$bundle/README.md"
chmod 644 "$bundle/README.md"
(cd "$bundle" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
  xargs -d '\n' sha256sum >SHA256SUMS)
chmod 644 "$bundle/SHA256SUMS"
find "$bundle" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

python3 - "$out_dir" "$name" <<'EOF'
import os, sys, time, zipfile
out_dir, name = sys.argv[1], sys.argv[2]
# A zip entry's time is local and no earlier than 1980; the commit's, in UTC.
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
paths = []
for folder, folders, files in os.walk(os.path.join(out_dir, name)):
    relative = os.path.relpath(folder, out_dir)
    paths.append(relative + "/")
    paths += [os.path.join(relative, file) for file in files]
with zipfile.ZipFile(os.path.join(out_dir, name + ".zip"), "w") as archive:
    for path in sorted(paths):
        entry = zipfile.ZipInfo(path, stamp)
        entry.create_system = 3  # modes in Unix form
        full = os.path.join(out_dir, path)
        if path.endswith("/"):
            entry.external_attr = (0o40755 << 16) | 0x10
            archive.writestr(entry, b"")
        else:
            entry.external_attr = (0o100755 if os.access(full, os.X_OK) else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(full, "rb") as data:
                archive.writestr(entry, data.read(), compresslevel=9)
EOF
(cd "$out_dir" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "release: $bundle/ and $bundle.zip"
cat "$out_dir/$name.zip.sha256"
