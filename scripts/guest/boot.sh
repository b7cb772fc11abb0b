#!/usr/bin/env bash
# Boots the guest of image.sh once: its init mounts JOB_FOLDER (9p tag "job"),
# runs JOB_FOLDER/job.sh with the console as its output, writes the exit
# status to JOB_FOLDER/status and powers off. Exits with that status; a guest
# that does not boot or does not finish fails with 125.
# Usage: boot.sh IMAGE_FOLDER JOB_FOLDER [--persist] [--share TAG=PATH]...
#   --persist       write to the image (else changes are dropped: -snapshot);
#   --share TAG=PATH  a further host folder the job can mount by TAG.
# KESTREL_GUEST_TIMEOUT (seconds, default 4800) bounds the whole boot.
set -euo pipefail
image=$1 job=$(cd "$2" && pwd)
shift 2
snapshot=(-snapshot)
shares=(-virtfs "local,path=$job,mount_tag=job,security_model=none,id=job")
while [ $# -gt 0 ]; do
  case $1 in
    --persist) snapshot=() ;;
    --share) shift; shares+=(-virtfs "local,path=${1#*=},mount_tag=${1%%=*},security_model=none,id=${1%%=*}") ;;
    *) echo "boot.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# Full emulation (TCG) runs on any host; nested KVM hangs in the kernel's
# start on some. Without -smap, QEMU 7.2's emulation of SMAP makes the guest
# kernel kill every 32-bit process.

rm -f "$job/status"
status=0
timeout --foreground -k 10 "${KESTREL_GUEST_TIMEOUT:-4800}" \
  qemu-system-x86_64 -accel tcg,thread=multi -smp 2 -cpu max,-smap -m 4096 -nographic -no-reboot -nic none \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=1 init=/sbin/kestrel-init" \
  -drive "file=$image/disk.qcow2,if=virtio,format=qcow2" "${snapshot[@]}" \
  "${shares[@]}" </dev/null || status=$?
if [ ! -f "$job/status" ]; then
  echo "boot.sh: the guest ended without finishing its job (QEMU status $status)" >&2
  exit 125
fi
exit "$(cat "$job/status")"
