#!/usr/bin/env bash
# Fails when a shipped program imports
# - a library directly that Windows does not always take from the system folder
#   (the known DLLs of every version the programs run on). Any other library
#   must be bound at run time by its full system path (common/base/system_libraries.cpp),
#   or a file of that name planted beside the program would be loaded instead;
# - a function that the oldest Windows its manifest declares lacks: every
#   imported function must stand in imports-vista.txt, or the program would
#   not even start there.
# Usage: check-imports.sh FOLDER...
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
present=$here/imports-vista.txt

# comctl32 is not a known DLL, but the manifest of each program that imports it
# binds it to the system's side-by-side common controls 6.0 (check_hardening.py
# fails a program that imports it without). version and winhttp are
# delay-loaded through the system-folder hook.
allowed=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comdlg32.dll
          msvcrt.dll shlwapi.dll ws2_32.dll imm32.dll rpcrt4.dll comctl32.dll "
delayed=" version.dll winhttp.dll "

checked=0 failed=0
for folder in "$@"; do
  for program in Setup.exe Erasor.exe Unpack.exe Runcheck.exe Pack.exe; do
    file=$folder/$program
    [ -f "$file" ] || continue
    checked=$((checked + 1))
    imports=$(python3 "$here/pe_imports.py" "$file")
    [ -n "$imports" ] || { echo "$file: no import table read"; failed=1; }
    for dll in $(cut -d' ' -f1 <<<"$imports" | sort -u); do
      case "$allowed$delayed" in
        *" $dll "*) ;;
        *) echo "$file imports $dll directly"; failed=1 ;;
      esac
    done
    missing=$(grep -v '^#' "$present" | sort -u | comm -13 - <(sort -u <<<"$imports"))
    if [ -n "$missing" ]; then
      echo "$file imports functions not listed as present on Windows Vista ($present):"
      sed 's/^/  /' <<<"$missing"
      failed=1
    fi
  done
done
[ "$checked" -gt 0 ] || { echo "no shipped program found in $*"; exit 1; }
[ "$failed" -eq 0 ] && echo "$checked programs import only system-folder libraries and functions present on Windows Vista"
exit $failed
