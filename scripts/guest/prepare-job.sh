#!/bin/bash
# Runs in the guest on the boot that makes the prefix layer: the win32 Wine
# prefix made by the suite's own tests/wine-run.sh (the source tree is the
# share "tree"), kept in the image at /var/lib/kestrel/wine.
set -euo pipefail
mkdir -p /mnt/tree
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,ro tree /mnt/tree
export KESTREL_BUILD_DIR=/var/lib/kestrel
mkdir -p "$KESTREL_BUILD_DIR"
start=$(date +%s)
bash /mnt/tree/tests/wine-run.sh cmd /c ver
# A crashing program ends at once with its backtrace instead of waiting for a click.
bash /mnt/tree/tests/wine-run.sh reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
bash /mnt/tree/tests/wine-stop.sh
sleep 2
echo "prefix prepared in $(( $(date +%s) - start )) s"
ls "$KESTREL_BUILD_DIR/wine"
umount /mnt/tree
