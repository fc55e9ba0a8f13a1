#!/usr/bin/env bash
# The source tarball and the Debian source package. The tarball of the
# committed tree is made twice and must be the same bytes; unpacked, with
# itself as the .orig.tar.gz, dpkg-buildpackage -us -uc builds the source
# package and the binary packages from debian/ (debhelper, the CMake build).
# Those must be the packages that the build's own debian_packages target
# makes (DEB_DIR), each holding the same files (a debug file's name is its
# binary's build ID, which the two builds' flags make differ), and lintian
# --pedantic must pass the .changes and the .dsc.
#   source_package_test.sh SOURCE_DIR DEB_DIR WORK_DIR VERSION JOBS
set -uo pipefail
source_dir=$1 deb_dir=$2 work=$3 version=$4 jobs=$5
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
step() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { echo "FAIL: $* (see $log):"; tail -n 40 "$log"; exit 1; }
}

for run in first second; do
  step "$work/$run.log" cmake "-DSOURCE_DIR=$source_dir" "-DVERSION=$version" \
    "-DOUTPUT_DIR=$work/$run" -P "$source_dir/packaging/source_tarball.cmake"
done
tarball=kortab-$version.tar.gz
cmp "$work/first/$tarball" "$work/second/$tarball" || fail "two source tarballs differ"
cmp "$work/first/kortab-$version.spdx.json" "$work/second/kortab-$version.spdx.json" ||
  fail "two SBOMs of the source tarball differ"
/usr/bin/python3 "$source_dir/tests/packaging/sbom_check.py" "$work/first/kortab-$version.spdx.json" \
  "$work/first/$tarball" --forbid "$source_dir" || fail "the source tarball's SBOM"
echo "ok: the source tarball is the same bytes twice, with a valid SBOM"

build="$work/debian"
mkdir -p "$build"
cp "$work/first/$tarball" "$build/kortab_$version.orig.tar.gz"
tar -C "$build" -xzf "$work/first/$tarball"
(cd "$build/kortab-$version" &&
  DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc) >"$work/dpkg-buildpackage.log" 2>&1 ||
  { tail -n 40 "$work/dpkg-buildpackage.log"; fail "dpkg-buildpackage -us -uc"; }
echo "ok: dpkg-buildpackage built the source and binary packages"

# listing DEB: its members, type and name, a debug file's build ID left out.
listing() {
  dpkg-deb -c "$1" | awk '{print substr($1, 1, 1), $6}' |
    sed -E 's#/\.build-id/[0-9a-f]{2}/[0-9a-f]+\.debug$#/.build-id/ID/ID.debug#; s#/\.build-id/[0-9a-f]{2}/$#/.build-id/ID/#' |
    sort -u
}
names() { (cd "$1" && ls -- *.deb | sed 's/_.*//' | sort); }
[ "$(names "$build")" = "$(names "$deb_dir")" ] ||
  fail "dpkg-buildpackage made $(names "$build" | tr '\n' ' '), the build makes $(names "$deb_dir" | tr '\n' ' ')"
for deb in "$deb_dir"/*.deb; do
  name=$(basename "$deb")
  diff <(listing "$build/$name") <(listing "$deb") >"$work/${name%.deb}.diff" ||
    { cat "$work/${name%.deb}.diff"; fail "$name does not hold the files of the build's own"; }
  echo "ok: $name holds the same files"
done

changes=$(ls "$build"/kortab_*.changes)
dsc=$(ls "$build"/kortab_*.dsc)
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$changes" "$dsc" \
  >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian --pedantic"; }
grep -v "^running with root" "$work/lintian.log"
echo "ok: lintian --pedantic passes $(basename "$changes") and $(basename "$dsc")"
# The unpacked tree holds a whole build.
rm -rf "${build:?}/kortab-$version"
