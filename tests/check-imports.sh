#!/usr/bin/env bash
# Fails when a shipped program imports a library directly that Windows does
# not always take from the system folder (the known DLLs of every version the
# programs run on). Any other library must be bound at run time by its full
# system path (common/system_libraries.cpp), or a file of that name planted
# beside the program would be loaded instead.
# Usage: check-imports.sh OBJDUMP FOLDER...
set -euo pipefail
objdump=$1
shift

# comctl32 is not a known DLL, but the manifest every program carries binds it
# to the system's side-by-side common controls 6.0.
allowed=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comdlg32.dll
          msvcrt.dll shlwapi.dll ws2_32.dll imm32.dll rpcrt4.dll comctl32.dll "

checked=0 failed=0
for folder in "$@"; do
  for program in Setup.exe Erasor.exe Unpack.exe Runcheck.exe Pack.exe; do
    file=$folder/$program
    [ -f "$file" ] || continue
    checked=$((checked + 1))
    imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$imports" ] || { echo "$file: no import table read"; failed=1; }
    for dll in $imports; do
      case "$allowed" in
        *" $dll "*) ;;
        *) echo "$file imports $dll directly"; failed=1 ;;
      esac
    done
  done
done
[ "$checked" -gt 0 ] || { echo "no shipped program found in $*"; exit 1; }
[ "$failed" -eq 0 ] && echo "$checked programs import only system-folder libraries"
exit $failed
