#!/usr/bin/env bash
# The guest's base layer, built into FOLDER: Debian bookworm amd64 from
# debootstrap with the i386 architecture added and 32-bit Wine, as a raw ext4
# image made without mounting it (mkfs.ext4 -d), beside its kernel and initrd.
# The Debian kernel runs 32-bit code. Called by image.sh, which caches the
# result under the hash of this file and of init.
# Usage: base.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$1
root=$out/rootfs
suite=bookworm
packages=(
  linux-image-amd64 initramfs-tools kmod iproute2 procps
  wine wine32:i386 wine64 libwine:i386 fonts-wine xvfb xauth x11-utils
  cmake
)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# The Debian mirror and security mirror this machine's apt uses.
mirror_of() {  # SUITE DEFAULT
  local uri
  uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null | awk -v s="$1" '$2 == s { print $1; exit }')
  echo "${uri:-$2}"
}
mirror=$(mirror_of $suite http://deb.debian.org/debian/)
security=$(mirror_of $suite-security http://deb.debian.org/debian-security/)

echo "guest-image: building the Debian $suite base image from $mirror (once; 8-20 minutes)" >&2
$SUDO debootstrap --variant=minbase --arch=amd64 $suite "$root" "$mirror" >"$out/debootstrap.log" 2>&1 || {
  tail -30 "$out/debootstrap.log" >&2; exit 1; }
$SUDO tee "$root/etc/apt/sources.list" >/dev/null <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
SOURCES
# No daemons start inside the chroot.
printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$root/usr/sbin/policy-rc.d" >/dev/null
$SUDO chmod +x "$root/usr/sbin/policy-rc.d"
$SUDO mount -t proc proc "$root/proc"
status=0
$SUDO env DEBIAN_FRONTEND=noninteractive LC_ALL=C chroot "$root" sh -ec "
  dpkg --add-architecture i386
  apt-get update -q
  apt-get install -y -q --no-install-recommends ${packages[*]}
  apt-get clean
  rm -rf /var/lib/apt/lists/*" >"$out/packages.log" 2>&1 || status=$?
$SUDO umount "$root/proc"
if [ $status -ne 0 ]; then tail -30 "$out/packages.log" >&2; exit 1; fi
$SUDO rm -f "$root/usr/sbin/policy-rc.d"
$SUDO install -m 755 "$here/init" "$root/sbin/kestrel-init"
echo kestrel-guest | $SUDO tee "$root/etc/hostname" >/dev/null
$SUDO cp "$root"/boot/vmlinuz-* "$out/vmlinuz"
$SUDO cp "$root"/boot/initrd.img-* "$out/initrd.img"
$SUDO mkfs.ext4 -q -L kestrel -d "$root" "$out/rootfs.img" 8G
$SUDO rm -rf --one-file-system "$root"
$SUDO chown -R "$(id -u):$(id -g)" "$out"
chmod 444 "$out/rootfs.img"
