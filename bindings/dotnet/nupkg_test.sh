#!/usr/bin/env bash
# The .nupkg as a .NET user gets it: NuGet installs it from a local folder
# source; it holds the assembly and the native library for win-x64, win-x86
# and linux-x64 under their plain names; the example program compiled against
# its assembly prints "Non définie" under Mono with the package's libkortab.so
# beside it; and the package made again from its own files, a moment later,
# is the same bytes.
#   nupkg_test.sh NUPKG NUGET MCS MONO EXAMPLE_CS WORK_DIR SOURCE_DATE_EPOCH PYTHON3 REPRODUCIBLE_PY
set -euo pipefail
nupkg=$1 nuget=$2 mcs=$3 mono=$4 example=$5 work=$6 epoch=$7 python=$8 reproducible=$9
rm -rf "$work"
mkdir -p "$work/source" "$work/installed" "$work/program"
fail() { echo "FAILED: $*" >&2; exit 1; }

cp "$nupkg" "$work/source/"
name=$(basename "$nupkg" .nupkg)
version=${name#Kortab.}
"$nuget" install Kortab -Version "$version" -Source "$work/source" -OutputDirectory "$work/installed" \
  -NonInteractive >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "nuget install"; }
package="$work/installed/$name"
for file in lib/net45/Kortab.dll runtimes/win-x64/native/kortab.dll runtimes/win-x86/native/kortab.dll \
            runtimes/linux-x64/native/libkortab.so; do
  [ -f "$package/$file" ] || fail "the package has no $file"
done
file -b "$package/runtimes/win-x64/native/kortab.dll" | grep -q 'x86-64' || fail "win-x64 holds no x64 DLL"
file -b "$package/runtimes/win-x86/native/kortab.dll" | grep -q 'Intel 80386' || fail "win-x86 holds no x86 DLL"

"$mcs" -nologo "-r:$package/lib/net45/Kortab.dll" "-out:$work/program/Example.exe" "$example"
cp "$package/lib/net45/Kortab.dll" "$package/runtimes/linux-x64/native/libkortab.so" "$work/program/"
label=$(cd "$work/program" && env -u LD_LIBRARY_PATH "$mono" Example.exe)
[ "$label" = "Non définie" ] || fail "the example prints: $label"

# Made again from the files the package holds.
mkdir -p "$work/in" "$work/again"
cp "$package/lib/net45/Kortab.dll" "$work/in/Kortab.dll"
cp "$package/runtimes/win-x64/native/kortab.dll" "$work/in/kortab-win64.dll"
cp "$package/runtimes/win-x86/native/kortab.dll" "$work/in/kortab-win32.dll"
cp "$package/runtimes/linux-x64/native/libkortab.so" "$work/in/libkortab.so"
sleep 1
"$nuget" pack "$(dirname "$example")/Kortab.nuspec" -BasePath "$work/in" -OutputDirectory "$work/again" \
  -Properties "version=$version" -NoPackageAnalysis -NonInteractive -Verbosity quiet
"$python" "$reproducible" package "$work/again/$name.nupkg" "$epoch"
cmp "$nupkg" "$work/again/$name.nupkg" || fail "the package made again differs"
echo "$name.nupkg: installs from a folder source, answers under Mono, and is reproducible"
