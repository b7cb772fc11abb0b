#!/usr/bin/env bash
# Prints the Windows architecture whose programs Wine can run on this host:
# i686 when the kernel executes 32-bit code (32-bit Wine), x86_64 otherwise.
# Some kernels boot with their 32-bit emulation switched off; 32-bit Wine
# cannot start there at all, so the tests run a 64-bit build of the same
# sources under 64-bit Wine instead.
if [ -x /lib/ld-linux.so.2 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1 \
   && ! grep -qs enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
  echo i686
else
  echo x86_64
fi
