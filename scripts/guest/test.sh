#!/usr/bin/env bash
# Runs the 32-bit build's Windows tests (by default unit, wide unit, removal
# engine and the demo's whole delivery) with the shipped 32-bit programs in
# the guest of image.sh, for hosts whose kernel runs no 32-bit code. The source
# tree and the build are shared into the guest at their own paths; the guest's
# prepared win32 prefix stands in for BUILD_DIR/wine. Builds the image on first
# use; a guest that cannot be built or booted fails the test.
# Usage: test.sh I686_BUILD_DIR [CTEST_ARGS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tree=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
shift
ctest_args=("$@")
# The end-to-end tests take longer than half an hour under full emulation and
# one of them races the slow guest; they run on request (-R e2e_tests).
[ ${#ctest_args[@]} -gt 0 ] || ctest_args=(-R '^(unit_tests|unit_tests_w|erasor_tests|demo)$')

start=$(date +%s)
image=$(bash "$here/image.sh") || { echo "guest: the guest image cannot be built" >&2; exit 1; }
echo "guest: image $image ready after $(( $(date +%s) - start )) s"

job=$build/guest
rm -rf "$job"
mkdir -p "$job"
# Wine in the guest runs large programs from a 9p share wrongly (pages of the
# image read as zeros), so the guest runs a copy of the build, without its
# objects, at the build's own path; the source tree is shared as it is.
{
  echo '#!/bin/bash'
  echo 'set -uo pipefail'
  echo 'share() { mkdir -p "$2" && mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,ro "$1" "$2"; }'
  printf 'tree=%q build=%q\n' "$tree" "$build"
  cat <<'JOB'
eval "set -- $(cat /mnt/job/args)"
share tree "$tree" && share build /mnt/build || exit 125
mkdir -p "$build" && mount -t tmpfs -o size=2g kestrel-build "$build" || exit 125
tar -C /mnt/build --exclude=CMakeFiles --exclude='*.obj' --exclude='*.a' --exclude=./x86_64 --exclude=./host \
  --exclude=./googletest --exclude=./guest --exclude=./wine --exclude=./Testing --exclude=./demo -cf - . |
  tar -C "$build" -xf - || exit 125
ln -s /var/lib/kestrel/wine "$build/wine"
cd "$tree"
bash tests/run-tests.sh "$build" --timeout 3000 "$@"
status=$?
cp "$build/Testing/Temporary/LastTest.log" /mnt/job/ 2>/dev/null
exit $status
JOB
} >"$job/job.sh"
printf '%q ' "${ctest_args[@]}" >"$job/args"

boot_start=$(date +%s)
status=0
bash "$here/boot.sh" "$image" "$job" --share tree="$tree" --share build="$build" || status=$?
echo "guest: boot and tests took $(( $(date +%s) - boot_start )) s, status $status"
case $status in
  0) ;;
  125) echo "guest: the guest did not boot or did not finish" >&2 ;;
  *) echo "guest: tests failed in the 32-bit guest" >&2 ;;
esac
exit "$status"
