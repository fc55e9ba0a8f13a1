#!/usr/bin/env bash
# Signs a Windows binary in place with osslsigncode, as KORTAB_SIGN_COMMAND
# runs it: the certificate and key are given, the signing time is pinned to
# SOURCE_DATE_EPOCH, so that the same binary is signed to the same bytes.
#   -DKORTAB_SIGN_COMMAND="/path/to/osslsigncode-sign.sh;CERT.pem;KEY.pem"
#   osslsigncode-sign.sh CERT KEY BINARY
set -euo pipefail
cert=$1 key=$2 binary=$3
: "${SOURCE_DATE_EPOCH:?the signing time is SOURCE_DATE_EPOCH, which is not set}"
signed="$binary.signed"
rm -f "$signed"
osslsigncode sign -certs "$cert" -key "$key" -h sha256 -n kortab -time "$SOURCE_DATE_EPOCH" \
  -in "$binary" -out "$signed" >/dev/null
mv -f "$signed" "$binary"
