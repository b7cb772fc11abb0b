#!/usr/bin/env bash
# Prints the build folder whose programs run under Wine on this host.
# Usage: runner-dir.sh BUILD_DIR
if [ "$(bash "$(dirname "${BASH_SOURCE[0]}")/runner-arch.sh")" = i686 ]; then
  echo "$1"
else
  echo "$1/x86_64"
fi
