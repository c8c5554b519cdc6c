#!/usr/bin/env bash
# Writes the test certificates of the feedback tests into this folder: a test certificate authority, a
# server certificate it signed for 127.0.0.1, and a self-signed server certificate for 127.0.0.1 that no
# test trusts. Keys are P-256; everything is valid for 100 years. Only the tests use these files.
set -euo pipefail
cd "$(dirname "$0")"
days=36500
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days "$days" \
    -subj "/CN=Orvane Test Authority" -keyout "$work/ca.key" -out test-ca.pem \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout server-key.pem -out "$work/server.csr"
cat > "$work/server.ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1
EXT
openssl x509 -req -in "$work/server.csr" -CA test-ca.pem -CAkey "$work/ca.key" -CAserial "$work/ca.srl" -CAcreateserial \
    -days "$days" -extfile "$work/server.ext" -out server.pem

openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days "$days" \
    -subj "/CN=127.0.0.1" -keyout untrusted-key.pem -out untrusted.pem \
    -addext "subjectAltName=IP:127.0.0.1" -addext "extendedKeyUsage=serverAuth"
