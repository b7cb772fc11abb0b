#!/usr/bin/env bash
# The real Setup.exe against a hostile or broken web server on 127.0.0.1
# (tests/downloads/hostile_server.py, which ends by itself):
# tests/downloads/hostile_download_test.cpp drives Setup through the cases.
# Usage: hostile-downloads.sh RUNNER_BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../runner-build.sh"
work=$build_dir/hostile-downloads
rm -rf "$work"
mkdir -p "$work/web"
python3 "$here/hostile_server.py" "$work/web" "$work/port" 600 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the test server did not start"
export KESTREL_TEST_WEB_ROOT
KESTREL_TEST_WEB_ROOT=$(windows_path "$work/web")
export KESTREL_TEST_WEB_URL="http://127.0.0.1:$(cat "$work/port")/"

# The same folder over https, with a certificate for localhost that the test
# program trusts while it runs (Wine matches host names, not addresses).
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/tls.key" -out "$work/tls.pem" -days 2 \
  -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost" 2>/dev/null || fail "no test certificate"
openssl x509 -in "$work/tls.pem" -outform DER -out "$work/tls.cer"
python3 "$here/hostile_server.py" "$work/web" "$work/port-tls" 600 "$work/tls.pem" "$work/tls.key" \
  "$(cat "$work/port")" &
tls_server=$!
trap 'kill "$server" "$tls_server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/port-tls" ] && break; sleep 0.1; done
[ -s "$work/port-tls" ] || fail "the https test server did not start"
export KESTREL_TEST_WEB_TLS_URL="https://localhost:$(cat "$work/port-tls")/"
export KESTREL_TEST_WEB_CERT
KESTREL_TEST_WEB_CERT=$(windows_path "$work/tls.cer")
"$here/../wine-run.sh" "$build_dir/bin/download_tests.exe" "$@"
