#!/usr/bin/env bash
# Prints the time every time stamp of a build takes (seconds since 1970): the
# caller's SOURCE_DATE_EPOCH, else the time of the tree's last commit, else,
# where the tree is no clone of its own or has no history (an exported copy),
# 1980-01-01, the earliest time a zip entry can carry.
# Usage: source-date-epoch.sh [TREE]
set -uo pipefail
tree=${1:-$(dirname "${BASH_SOURCE[0]}")/..}
if [[ ${SOURCE_DATE_EPOCH:-} =~ ^[0-9]+$ ]]; then
  echo "$SOURCE_DATE_EPOCH"
elif [ "$(git -C "$tree" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$tree" && pwd -P)" ] &&
     epoch=$(git -C "$tree" log -1 --format=%ct 2>/dev/null) && [[ $epoch =~ ^[0-9]+$ ]]; then
  echo "$epoch"
else
  echo 315532800
fi
