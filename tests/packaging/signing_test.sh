#!/usr/bin/env bash
# A Windows build signed through KORTAB_SIGN_COMMAND, with a throwaway
# self-signed certificate made here and packaging/osslsigncode-sign.sh:
# every .dll and .exe in the ZIP verifies against that certificate, the
# signed DLL passes the black-box test under Wine, and two signed ZIPs are
# the same bytes (the signing time is SOURCE_DATE_EPOCH).
#   signing_test.sh SOURCE_DIR BUILD_DIR WORK_DIR EPOCH EMULATOR
# BUILD_DIR is a built Windows build; EMULATOR runs a Windows program.
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 epoch=$4 emulator=$5
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=kortab throwaway test signer" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >"$work/openssl.log" 2>&1 ||
  { cat "$work/openssl.log"; fail "openssl cannot make the certificate"; }

sign_command="$source_dir/packaging/osslsigncode-sign.sh;$work/cert.pem;$work/key.pem"
for run in first second; do
  SOURCE_DATE_EPOCH=$epoch cpack --config "$build_dir/CPackConfig.cmake" -G ZIP -B "$work/$run" \
    -D "CPACK_KORTAB_SIGN_COMMAND=$sign_command" >"$work/$run.log" 2>&1 ||
    { cat "$work/$run.log"; fail "cpack of the $run signed ZIP"; }
done
zip=$(cd "$work/first" && ls kortab-*-win*.zip | grep -v -- -dbg.zip)
cmp "$work/first/$zip" "$work/second/$zip" || fail "two signed builds of $zip differ"
echo "ok: two signed builds of $zip are the same bytes"

mkdir -p "$work/tree"
unzip -q "$work/first/$zip" -d "$work/tree"
top="$work/tree/${zip%.zip}"
for binary in "$top"/bin/*.dll "$top"/bin/*.exe; do
  osslsigncode verify -CAfile "$work/cert.pem" -in "$binary" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; fail "$(basename "$binary") does not verify"; }
  grep -q "^Signature verification: ok" "$work/verify.log" ||
    { cat "$work/verify.log"; fail "$(basename "$binary"): no verified signature"; }
  # The day of the month is space-padded, as osslsigncode prints it: " +"
  # takes one space or two, which needs an extended expression.
  grep -qE "Signing time: .*$(date -u -d "@$epoch" +'%b %e %H:%M:%S %Y' | sed 's/  / +/')" "$work/verify.log" ||
    { cat "$work/verify.log"; fail "$(basename "$binary") is not signed at SOURCE_DATE_EPOCH"; }
  echo "ok: $(basename "$binary") verifies, signed at SOURCE_DATE_EPOCH"
done

# The black-box test, beside the signed DLL in a folder of its own.
mkdir -p "$work/blackbox"
cp "$build_dir/kortab_dll_blackbox_test.exe" "$top/bin/kortab.dll" "$work/blackbox/"
(cd "$work/blackbox" && "$emulator" ./kortab_dll_blackbox_test.exe) >"$work/blackbox.log" 2>&1 ||
  { tail -n 40 "$work/blackbox.log"; fail "the black-box test fails on the signed DLL"; }
grep -q "\[  PASSED  \]" "$work/blackbox.log" || { tail -n 40 "$work/blackbox.log"; fail "no black-box result"; }
echo "ok: the signed DLL passes the black-box test"
# What cpack staged, unstripped, is large.
rm -rf "$work/first/_CPack_Packages" "$work/second" "$work/tree"
