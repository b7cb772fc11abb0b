#!/usr/bin/env bash
# Fails when a shipped file lacks a hardening flag of its header, carries a
# link time, has no stack protector, lacks its manifest, a declaration of it
# or its version block, or imports what it should not (tests/check_hardening.py
# says what each file must carry).
# Usage: check-hardening.sh FOLDER...
set -euo pipefail
exec python3 "$(dirname "${BASH_SOURCE[0]}")/check_hardening.py" "$@"
