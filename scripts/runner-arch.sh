#!/usr/bin/env bash
# Prints the Windows architecture whose programs Wine can run on this host:
# i686 when the kernel executes 32-bit code (32-bit Wine), x86_64 otherwise.
# Some kernels boot with their 32-bit emulation switched off; 32-bit Wine
# cannot start there at all, so the tests run a 64-bit build of the same
# sources under 64-bit Wine instead.
#
# The decision is a direct probe: a 96-byte static i386 Linux program that
# only exits with status 42 (mov eax,1; mov ebx,42; int 0x80). A kernel
# without 32-bit support refuses it; the presence of the 32-bit loader says
# nothing about that. An i386 emulator registered with binfmt_misc would run
# the probe, but far too slowly for Wine, so it counts as "no".
probe_runs_32bit_code() {
  local probe status
  probe=$(mktemp "${TMPDIR:-/tmp}/kestrel-i386-probe.XXXXXX") || return 1
  printf '%b' \
    '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
    '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
    '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' \
    '\x00\x00\x00\x00' \
    '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' \
    '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' \
    '\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$probe"
  chmod +x "$probe"
  timeout 10 "$probe" >/dev/null 2>&1
  status=$?
  rm -f "$probe"
  [ "$status" = 42 ]
}

if ! grep -qs enabled /proc/sys/fs/binfmt_misc/qemu-i386 && probe_runs_32bit_code; then
  echo i686
else
  echo x86_64
fi
