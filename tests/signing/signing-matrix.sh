#!/usr/bin/env bash
# Signs one packed installer the ways publishers sign (Authenticode with
# osslsigncode, a test certificate chain made here with openssl) and starts
# every signed file's Start flow under Wine:
#   single     one SHA-256 signature, three-certificate chain, timestamp
#   nested     that signature and a nested SHA-512 one, both timestamped
#   plain      one SHA-256 signature without timestamp
#   deep-chain a chain of twelve certificates: more than 16 KB of signature
#   damaged    the nested file with a false archive and trailer written into
#              its signature block, which must not be read
# Each good signature must pass osslsigncode's verification against the test
# root; the damaged one must fail it.
# Usage: signing-matrix.sh RUNNER_BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../runner-build.sh"
work=$build_dir/signing
rm -rf "$work"
mkdir -p "$work/certs" "$work/package" "$work/installers"

# ---- the test certificates --------------------------------------------------
cd "$work/certs"
cat >extensions.cnf <<'CNF'
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[publisher]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[timestamps]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
certify() {  # NAME SUBJECT ISSUER EXTENSIONS [KEY]: NAME.pem signed by ISSUER.pem
  local key=${5:-$1.key}
  [ -f "$key" ] || openssl genrsa -out "$key" 2048 2>/dev/null
  openssl req -new -key "$key" -subj "/CN=$2" -out "$1.csr" 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 30 \
    -extfile extensions.cnf -extensions "$4" -out "$1.pem" 2>/dev/null
  [ "$key" = "$1.key" ] || cp "$key" "$1.key"
}
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 -subj "/CN=Kestrel Test Root" \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
certify intermediate "Kestrel Test Intermediate" root ca
certify publisher "Kestrel Test Publisher" intermediate publisher
certify timestamps "Kestrel Test Timestamps" intermediate timestamps
cat publisher.pem intermediate.pem root.pem >chain.pem
cat timestamps.pem intermediate.pem root.pem >timestamp-chain.pem
# The deep chain: ten more intermediates with one 4096-bit key between them.
openssl genrsa -out deep.key 4096 2>/dev/null
issuer=intermediate
cp intermediate.pem deep-chain.pem
for n in 1 2 3 4 5 6 7 8 9 10; do
  certify "deep$n" "Kestrel Test Intermediate $n" "$issuer" ca deep.key
  cat "deep$n.pem" deep-chain.pem >chain.tmp && mv chain.tmp deep-chain.pem
  issuer=deep$n
done
certify deep-publisher "Kestrel Test Deep Publisher" "$issuer" publisher
cat deep-publisher.pem deep-chain.pem root.pem >deep-full-chain.pem

# ---- the installer ----------------------------------------------------------
cp "$build_dir/bin/stand_in_installer.exe" "$work/package/Setup.exe"
printf 'Daten des signierten Installers\r\n' >"$work/package/daten.txt"
unsigned=$work/unsigned.exe
"$pack" "$work/package" -o "$unsigned" --stub "$build_dir/bin/Unpack.exe" >/dev/null
unsigned_size=$(stat -c %s "$unsigned")

timestamp=(-TSA-certs timestamp-chain.pem -TSA-key timestamps.key)
sign() {  # OUTPUT INPUT [OPTIONS...]
  local out=$1 in=$2
  shift 2
  osslsigncode sign -in "$in" -out "$out" "$@" >"$out.log" 2>&1 || { cat "$out.log"; fail "signing $out"; }
}
out=$work/installers
sign "$out/single.exe" "$unsigned" -certs chain.pem -key publisher.key -h sha256 "${timestamp[@]}"
sign "$out/nested.exe" "$out/single.exe" -nest -certs chain.pem -key publisher.key -h sha512 "${timestamp[@]}"
sign "$out/plain.exe" "$unsigned" -certs chain.pem -key publisher.key -h sha256
sign "$out/deep-chain.exe" "$unsigned" -certs deep-full-chain.pem -key deep-publisher.key -h sha256 "${timestamp[@]}"
rm -f "$out"/*.log

verify() { osslsigncode verify -CAfile root.pem -TSA-CAfile root.pem -in "$1" >"$work/verify.log" 2>&1; }
for file in single nested plain deep-chain; do
  verify "$out/$file.exe" || { cat "$work/verify.log"; fail "$file.exe does not pass osslsigncode verify"; }
  echo "$file.exe: signature verified, $(($(stat -c %s "$out/$file.exe") - unsigned_size)) bytes behind the archive"
done
[ $(($(stat -c %s "$out/nested.exe") - unsigned_size)) -gt 8183 ] || fail "the nested signature fits the old limit"
[ $(($(stat -c %s "$out/deep-chain.exe") - unsigned_size)) -gt 16384 ] || fail "the deep chain is below 16 KB"

# ---- the damaged signature --------------------------------------------------
# A mark, a directory naming one placeholder Setup.exe and a trailer naming
# that mark, written over the end of the signature block: the last trailer a
# scan of the file's end would meet. The signature's first bytes are wiped too,
# so that no part of it still verifies.
python3 - "$out/nested.exe" "$out/damaged.exe" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
pe = struct.unpack_from('<I', data, 0x3C)[0]
magic = struct.unpack_from('<H', data, pe + 24)[0]
table, size = struct.unpack_from('<II', data, pe + 24 + (144 if magic == 0x20B else 128))
assert table + size == len(data), 'the certificate table ends the signed file'
data[table + 8:table + 40] = bytes(32)
name = b'Setup.exe'
record = struct.pack('<QQQQQ', len(name), 0, 24, 0, 0) + name
directory = struct.pack('<Iii', 12 + len(record), 1, 1 << 20) + record
mark = len(data) - 400
fake = struct.pack('<I', 0x1111) + directory + struct.pack('<II', mark, 0x1111)
data[mark:mark + len(fake)] = fake
open(sys.argv[2], 'wb').write(data)
PY
if verify "$out/damaged.exe"; then fail "the damaged signature passes verification"; fi
echo "damaged.exe: signature damaged, verification fails as it must"

# ---- the integrity record ----------------------------------------------------
# Signing leaves every installer's integrity record valid, the damaged
# signature too: it lies outside what the record covers. One byte changed
# inside the signed part of a signed installer, and of the unsigned one, is
# found by pack --verify as by Unpack (tampered/, run below).
for file in single nested plain deep-chain damaged; do
  "$pack" --verify "$out/$file.exe" >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "pack --verify refuses $file.exe"; }
done
tampered=$work/tampered
mkdir -p "$tampered"
python3 - "$out/single.exe" "$tampered/signed-data.exe" "$unsigned" "$tampered/unsigned-data.exe" \
  "$out/nested.exe" "$tampered/signed-stub.exe" <<'PY'
import sys
def flip(source, target, position):
    data = bytearray(open(source, 'rb').read())
    data[position(data)] ^= 0x10
    open(target, 'wb').write(data)
flip(sys.argv[1], sys.argv[2], lambda d: len(open(sys.argv[3], 'rb').read()) - 60)  # the data file's block
flip(sys.argv[3], sys.argv[4], lambda d: len(d) - 60)
flip(sys.argv[5], sys.argv[6], lambda d: 0x2000)  # the stub's code
PY
for file in signed-data signed-stub unsigned-data; do
  if "$pack" --verify "$tampered/$file.exe" >"$work/verify.log" 2>&1; then cat "$work/verify.log"; fail "pack --verify passes $file.exe"; fi
done
for file in signed-data signed-stub; do
  if verify "$tampered/$file.exe"; then fail "the tampered $file.exe passes osslsigncode verify"; fi
done
echo "integrity record: valid in every signed installer; one changed byte refused in signed and unsigned ones"

# ---- the Start flow of each, under Wine --------------------------------------
KESTREL_SIGNED_INSTALLERS=$(windows_path "$out") KESTREL_TAMPERED_INSTALLERS=$(windows_path "$tampered") \
  exec "$here/../wine-run.sh" "$build_dir/bin/signing_tests.exe"
