#!/usr/bin/env bash
# Builds, once, the virtual machine in which the shipped 32-bit programs run
# where this host's kernel runs no 32-bit code, and prints the folder that
# holds it: vmlinuz, initrd.img and disk.qcow2 (a Debian bookworm with the
# i386 architecture, 32-bit Wine and a prepared win32 prefix).
#
# Two layers, each in the cache under the hash of what makes it, so a change
# rebuilds only its own layer and fresh checkouts on one machine share both:
#   base-HASH    Debian from debootstrap, as a raw ext4 image (mkfs.ext4 -d,
#                no loop mount), and its kernel and initrd (8-20 minutes);
#   prefix-HASH  a qcow2 layer over the base holding the Wine prefix that
#                tests/wine-run.sh makes, in one boot of the guest (2-5 minutes).
# A layer is built under a temporary name and renamed when complete, so a
# killed build is never taken as good; a lock serialises concurrent builders.
# Cache: $KESTREL_GUEST_CACHE, default ${XDG_CACHE_HOME:-~/.cache}/kestrel-guest.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tree=$(cd "$here/../.." && pwd)
cache=${KESTREL_GUEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel-guest}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

say() { echo "guest-image: $*" >&2; }

base_hash=$(cat "$here/base.sh" "$here/init" | sha256sum | cut -c1-16)
prefix_hash=$( { echo "$base_hash"; cat "$here/prepare-job.sh" "$tree/tests/wine-run.sh" "$tree/tests/wine-stop.sh" \
  "$tree/scripts/runner-arch.sh"; } | sha256sum | cut -c1-16)
base=$cache/base-$base_hash
prefix=$cache/prefix-$prefix_hash

build_prefix() {  # TEMP_FOLDER
  local tmp=$1
  say "preparing the win32 Wine prefix in the guest (once; 2-5 minutes)"
  ln -s "$base/vmlinuz" "$tmp/vmlinuz"
  ln -s "$base/initrd.img" "$tmp/initrd.img"
  qemu-img create -q -f qcow2 -b "$base/rootfs.img" -F raw "$tmp/disk.qcow2"
  mkdir "$tmp/job"
  cp "$here/prepare-job.sh" "$tmp/job/job.sh"
  bash "$here/boot.sh" "$tmp" "$tmp/job" --persist --share tree="$tree" >"$tmp/boot.log" 2>&1 || {
    tail -40 "$tmp/boot.log" >&2; say "preparing the prefix failed (log: $tmp/boot.log)"; return 1; }
  rm -rf "$tmp/job"
}

# Builds LAYER with COMMAND unless it is there; a stale temporary folder of a
# killed build is removed first (the lock guarantees no one else builds it).
ensure() {  # LAYER COMMAND...
  local layer=$1 tmp=$1.tmp
  shift
  [ -f "$layer/ready" ] && return 0
  # A killed base build can leave the chroot's /proc mounted.
  { findmnt -rno TARGET | grep -F "$tmp/" || true; } | sort -r | while read -r m; do $SUDO umount "$m"; done
  $SUDO rm -rf --one-file-system "$tmp"
  mkdir -p "$tmp"
  "$@" "$tmp" >&2
  touch "$tmp/ready"
  mv "$tmp" "$layer"
}

mkdir -p "$cache"
exec 8>"$cache/lock"
if ! flock -n 8; then
  say "waiting for another build of the guest image ($cache/lock)"
  flock 8
fi
ensure "$base" bash "$here/base.sh"
ensure "$prefix" build_prefix
echo "$prefix"
