#!/usr/bin/env bash
# Makes Free Pascal compile for 32-bit and 64-bit Windows on this Linux host,
# from Debian's own Free Pascal sources (fpc-source) and compiler (fp-compiler):
#   OUT/ppc386                    a compiler for i386 (the installed ppcx64
#                                 already targets win64)
#   OUT/units/x86_64-win64/       the run-time units for win64
#   OUT/units/i386-win32/         the run-time units for win32
# Programs are then linked by Free Pascal's internal linker, with no MinGW.
#   build-windows-units.sh OUT
# Takes about 20 s of one core.
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(ppcx64 -iV)
sources=/usr/share/fpcsrc/$version
messages=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/fpc/$version/msg
[ -d "$sources/rtl" ] && [ -d "$sources/compiler" ] ||
  { echo "build-windows-units: no Free Pascal $version sources in $sources (apt-get install fpc-source)" >&2; exit 1; }

rm -rf "$out/src" "$out/units" "$out/ppc386"
mkdir -p "$out/src"
cp -r "$sources/rtl" "$sources/compiler" "$out/src/"
# Debian's source package leaves out what upstream generates or ships beside
# the sources: the CPU parts of the run-time library's makefiles (nothing
# that these targets need) and the compiler's message texts, which fp-compiler
# installs.
: >"$out/src/rtl/x86_64/makefile.cpu"
: >"$out/src/rtl/i386/makefile.cpu"
cp -r "$messages" "$out/src/compiler/msg"
(cd "$out/src/rtl" && fpcmake -Tall -r -q)
(cd "$out/src/compiler" && fpcmake -Tall -q)

log=$out/build.log
: >"$log"
step() {
  "$@" >>"$log" 2>&1 || { tail -40 "$log" >&2; echo "build-windows-units: failed: $*" >&2; exit 1; }
}
step make -C "$out/src/compiler" FPC=ppcx64 PPC_TARGET=i386 compiler
cp "$out/src/compiler/ppc386" "$out/ppc386"
step make -C "$out/src/rtl/win64" FPC=ppcx64 OS_TARGET=win64 CPU_TARGET=x86_64 all
step make -C "$out/src/rtl/win32" FPC="$out/ppc386" OS_TARGET=win32 CPU_TARGET=i386 all
mv "$out/src/rtl/units" "$out/units"
rm -rf "$out/src"
echo "build-windows-units: $out/ppc386, $out/units/x86_64-win64, $out/units/i386-win32"
