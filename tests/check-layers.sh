#!/usr/bin/env bash
# Fails when the base layer of the common library can reach a header of the
# window layer: with the base's include path alone, every window-layer header
# must be missing, while every base header compiles.
# Usage: check-layers.sh COMPILER WINDOWS_FOLDER BASE_FLAGS...
set -euo pipefail
compiler=$1 windows=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0 checked=0
for header in "$windows"/*.h; do
  name=$(basename "$header")
  checked=$((checked + 1))
  printf '#include "%s"\n' "$name" > "$work/upward.cpp"
  if "$compiler" "$@" -E "$work/upward.cpp" -o /dev/null 2> "$work/error.txt"; then
    echo "the base reaches the window layer's $name"
    failed=1
  elif ! grep -q "$name: No such file" "$work/error.txt"; then
    echo "including $name failed otherwise:"; cat "$work/error.txt"
    failed=1
  fi
done

# The same flags compile the base's own headers, so the failures above are the layers'.
base=$(printf '%s\n' "$@" | sed -n 's/^-I//p' | head -1)
for header in "$base"/*.h; do printf '#include "%s"\n' "$(basename "$header")"; done > "$work/base.cpp"
if ! "$compiler" "$@" -std=c++20 -fsyntax-only "$work/base.cpp"; then
  echo "the base's headers do not compile with its own include path"
  failed=1
fi
[ "$checked" -gt 0 ] || { echo "no window-layer header found in $windows"; exit 1; }
echo "$checked window-layer headers checked"
exit $failed
