#!/usr/bin/env bash
# Runs a Windows program under Wine for the build and the tests.
#
# The Wine prefix lives in the build folder and is initialised once (a stamp
# file marks it ready). A persistent wineserver keeps start-up of each test
# program short. When no DISPLAY is set, an Xvfb display is started on first
# need and reused; tests/wine-stop.sh ends both.
#
# Usage: wine-run.sh PROGRAM.exe [ARGS...]   (KESTREL_BUILD_DIR names the build folder)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${KESTREL_BUILD_DIR:-$(bash "$here/../scripts/runner-dir.sh" "$here/../build")}
state=$(mkdir -p "$build_dir/wine" && cd "$build_dir/wine" && pwd)

export WINEPREFIX=$state/prefix
if [ "$(bash "$here/../scripts/runner-arch.sh")" = i686 ]; then
  export WINEARCH=win32
  wine=wine wineserver=wineserver
else
  export WINEARCH=win64
  wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
  export WINELOADER=$wine WINESERVER=$wineserver
fi
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download dialogs in a prefix that has no network; no menu
# builder, which would copy every shortcut the tests make into the host's menus
# and hold the shortcut's target open while it reads its icon.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
export LC_ALL=C.UTF-8

start_display() {
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.05
  done
  echo ":$n" >"$state/display"
}

# Text and number values of a key below HKLM\Software, as a section for the
# same key in the 32-bit view (Software\Wow6432Node) of a REGEDIT4 file.
copy_to_32bit_view() {
  echo
  echo "[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\$1]"
  "$wine" reg query "HKLM\\Software\\$1" | tr -d '\r' | awk -F '    ' '
    $3 == "REG_SZ" { gsub(/\\/, "&&", $4); gsub(/"/, "\\\\&", $4); printf "\"%s\"=\"%s\"\n", $2, $4 }
    $3 == "REG_DWORD" { d = $4; sub(/^0x/, "", d); printf "\"%s\"=dword:%s\n", $2, substr("00000000" d, length(d) + 1) }'
}

# A 32-bit program on 64-bit Windows sees HKLM\Software through the 32-bit view
# (Software\Wow6432Node). Wine fills that view in its 32-bit set-up step, which
# cannot run where the kernel runs no 32-bit code; so the values 64-bit Windows
# has there are set here: the 32-bit program folders, and the version and shell
# folder values that both views hold alike.
fill_32bit_view() {
  local file=$state/wow6432node.reg
  {
    echo REGEDIT4
    echo
    echo '[HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion]'
    echo '"ProgramFilesDir"="C:\\Program Files (x86)"'
    echo '"ProgramFilesDir (x86)"="C:\\Program Files (x86)"'
    echo '"ProgramW6432Dir"="C:\\Program Files"'
    echo '"CommonFilesDir"="C:\\Program Files (x86)\\Common Files"'
    echo '"CommonFilesDir (x86)"="C:\\Program Files (x86)\\Common Files"'
    echo '"CommonW6432Dir"="C:\\Program Files\\Common Files"'
    copy_to_32bit_view 'Microsoft\Windows NT\CurrentVersion'
    copy_to_32bit_view 'Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
  } >"$file"
  "$wine" reg import "$file"
}

exec 9>"$state/lock"
flock 9
if [ -z "${DISPLAY:-}" ]; then
  if ! { [ -f "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; }; then
    start_display
  fi
  export DISPLAY=$(cat "$state/display")
fi
if [ ! -f "$state/prefix.ready" ]; then
  echo "wine-run: initialising the Wine prefix in $WINEPREFIX (once)" >&2
  rm -rf "$WINEPREFIX" "$state/view32.ready"
  "$wine" wineboot -i >"$state/wineboot.log" 2>&1
  # A virtual desktop: Wine draws real window frames and captions even on a
  # display without a window manager.
  "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$state/wineboot.log" 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >>"$state/wineboot.log" 2>&1
  "$wineserver" -w
  touch "$state/prefix.ready"
fi
# Its own stamp, so that prefixes made before this step get it too.
if [ "$WINEARCH" = win64 ] && [ ! -f "$state/view32.ready" ]; then
  fill_32bit_view >>"$state/wineboot.log" 2>&1
  touch "$state/view32.ready"
fi
# Drive R: is an empty folder of the build, for tests that need a drive of their own.
mkdir -p "$state/drive-r"
ln -sfn "$state/drive-r" "$WINEPREFIX/dosdevices/r:"
# Drive T: holds the uninstaller's trap tree. Wine cannot make links itself, so
# the link from inside the product folder to a folder outside it is made here;
# Wine shows it as a reparse point, as Windows shows a junction.
mkdir -p "$state/drive-t/Trap/App" "$state/drive-t/Trap/Outside"
ln -sfn ../Outside "$state/drive-t/Trap/App/toplink"
# The same for Unpack's extraction folder, which its clean-up deletes (remade on
# every run), and an extraction folder that is itself a link.
mkdir -p "$state/drive-t/Clean/Kestrel_inst" "$state/drive-t/Clean/Outside"
ln -sfn ../Outside "$state/drive-t/Clean/Kestrel_inst/link"
ln -sfn Outside "$state/drive-t/Clean/Swapped"
ln -sfn "$state/drive-t" "$WINEPREFIX/dosdevices/t:"
# Drive S: is a 2 MiB tmpfs for disk-full tests; only where root may mount (else the tests skip).
mkdir -p "$state/small-drive"
if mountpoint -q "$state/small-drive" || { [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=2m kestrel-small "$state/small-drive" 2>/dev/null; }; then
  ln -sfn "$state/small-drive" "$WINEPREFIX/dosdevices/s:"
else
  rm -f "$WINEPREFIX/dosdevices/s:"
fi

# Persistent server: stays up between test programs until wine-stop.sh. It and
# Wine's own background programs are started here, away from the caller's
# output: a test runner waits until every holder of its output pipe is gone.
server_socket=/tmp/.wine-$(id -u)/server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))/socket
if [ ! -S "$server_socket" ]; then
  "$wineserver" -p </dev/null >/dev/null 2>&1 || true
  "$wine" wineboot </dev/null >>"$state/wineboot.log" 2>&1 || true
fi
flock -u 9
exec 9>&-

exec "$wine" "$@"
