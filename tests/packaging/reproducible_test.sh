#!/usr/bin/env bash
# The artefacts are the same bytes however they are built: the Debian
# packages (with their -dbgsym), the tar.gz archive of the system build and
# both Windows ZIPs with their -dbg ZIPs, the source tarball, and the SBOM
# beside each, are made a second time from a copy of the sources in
# another folder, under another umask, locale, time zone and home, and every
# one must equal the first, byte for byte. The first packages are the debian
# build's own (kortab_deb_test makes them); the first ZIPs are built here from
# the sources themselves.
#   reproducible_test.sh SOURCE_DIR BUILD_DIR DEB_DIR WORK_DIR EPOCH JOBS
# BUILD_DIR is the debian build, DEB_DIR holds its packages and EPOCH is the
# time its artefacts carry, which every other build here is given as
# SOURCE_DATE_EPOCH (the copy has no history to take it from).
set -uo pipefail
source_dir=$1 build_dir=$2 deb_dir=$3 work=$4 epoch=$5 jobs=$6
rm -rf "$work"
mkdir -p "$work/first" "$work/log"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# step LOG COMMAND...: runs one build step, its output in LOG, shown when it fails.
step() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { echo "FAIL: $* (see $log):"; tail -n 40 "$log"; exit 1; }
}

# The copy: what git tracks, or lacking git every file but the build trees.
copy="$work/second/another/folder/kortab-copy"
mkdir -p "$copy"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    tar -C "$source_dir" --null --ignore-failed-read -cf - -T - | tar -C "$copy" -xf -
else
  tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
fi
[ -f "$copy/CMakeLists.txt" ] || { echo "FAIL: the sources were not copied to $copy"; exit 1; }

# The second build's environment differs from the first's wherever a build
# could let it show.
[ "$(umask)" = 0077 ] && second_umask=0002 || second_umask=0077
[ "${LC_ALL:-}" = C.UTF-8 ] && second_locale=POSIX || second_locale=C.UTF-8
[ "${TZ:-}" = GMT-14 ] && second_tz=GMT+12 || second_tz=GMT-14
mkdir -p "$work/second/home"
second() {
  (
    umask "$second_umask"
    export LC_ALL=$second_locale LANG=$second_locale TZ=$second_tz HOME="$work/second/home"
    export SOURCE_DATE_EPOCH=$epoch
    "$@"
  )
}
echo "second build: $copy, umask $second_umask, LC_ALL=$second_locale, TZ=$second_tz"

# windows_zip SOURCE BUILD ARCHITECTURE OUT: a Windows cross build without
# tests, and its ZIP in OUT.
windows_zip() {
  local source=$1 build=$2 architecture=$3 out=$4
  step "$build.configure.log" cmake -S "$source" -B "$build" -G Ninja \
    --toolchain "$source/cmake/toolchains/mingw-w64-$architecture.toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DKORTAB_BUILD_TESTS=OFF -DKORTAB_PACKAGE_TESTS=OFF
  step "$build.build.log" cmake --build "$build" -j "$jobs"
  step "$build.cpack.log" cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$out"
  # Only the ZIPs are compared: the build tree and what cpack staged are large.
  rm -rf "$build" "$out/_CPack_Packages"
}

# One build at a time, each on every core: three side by side would take
# three times the memory on a machine that CI and other builds share.
second step "$work/log/debian.configure.log" cmake -E chdir "$copy" cmake --preset debian || exit 1
second step "$work/log/debian.build.log" cmake --build "$copy/build/debian" --target debian_packages \
  -j "$jobs" || exit 1
for architecture in x86_64 i686; do
  # The debian build's time, whatever was committed since it was configured.
  SOURCE_DATE_EPOCH=$epoch windows_zip "$source_dir" "$work/first/windows-$architecture" \
    "$architecture" "$work/first/zip"
  second windows_zip "$copy" "$work/second/windows-$architecture" "$architecture" "$work/second/zip" ||
    exit 1
done
# The source tarball is made from the repository's history, which the copy
# does not have: from the same commit, in both environments.
version=$(sed -n 's/^project(kortab$//; s/^  VERSION \([0-9.]*\)$/\1/p' "$source_dir/CMakeLists.txt")
step "$work/log/source-first.log" cmake "-DSOURCE_DIR=$source_dir" "-DVERSION=$version" \
  "-DOUTPUT_DIR=$work/first/source" -P "$source_dir/packaging/source_tarball.cmake"
second step "$work/log/source-second.log" cmake "-DSOURCE_DIR=$source_dir" "-DVERSION=$version" \
  "-DOUTPUT_DIR=$work/second/source" -P "$source_dir/packaging/source_tarball.cmake" || exit 1
step "$work/log/tgz-first.log" cpack --config "$build_dir/CPackConfig.cmake" -G TGZ -B "$work/first/tgz"
second step "$work/log/tgz-second.log" cpack --config "$copy/build/debian/CPackConfig.cmake" -G TGZ \
  -B "$work/second/tgz" || exit 1

# listing ARTEFACT: its members with their modes, owners and times, and the
# digest of each file, for showing where two artefacts part.
listing() {
  local artefact=$1 tree
  tree=$(mktemp -d)
  case "$artefact" in
    *.deb)
      dpkg-deb --ctrl-tarfile "$artefact" | tar -tvf - --full-time | sed 's/^/control: /'
      dpkg-deb --fsys-tarfile "$artefact" | tar -tvf - --full-time
      dpkg-deb -R "$artefact" "$tree/x" ;;
    *.zip)
      zipinfo -l "$artefact"
      unzip -q "$artefact" -d "$tree/x" ;;
    *.tar.gz)
      tar -tvzf "$artefact" --full-time
      mkdir "$tree/x" && tar -C "$tree/x" -xzf "$artefact" ;;
  esac
  (cd "$tree/x" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
  rm -rf "$tree"
}

# compare FIRST SECOND: the same bytes, or what differs.
compare() {
  local first=$1 second=$2
  if [ ! -f "$second" ]; then
    fail "$(basename "$first"): the second build made no such file"
  elif cmp -s "$first" "$second"; then
    echo "ok: $(basename "$first") is the same, byte for byte"
  else
    fail "$(basename "$first") differs between $first and $second:"
    diff <(listing "$first" 2>&1) <(listing "$second" 2>&1) | head -n 30
  fi
}

count=0
sboms=0
for first in "$deb_dir"/*.deb "$work/first/zip"/*.zip "$work/first/tgz"/*.tar.gz \
             "$work/first/source"/*.tar.gz "$deb_dir"/*.spdx.json "$work/first/zip"/*.spdx.json \
             "$work/first/tgz"/*.spdx.json "$work/first/source"/*.spdx.json; do
  [ -f "$first" ] || continue
  case "$first" in
    *.spdx.json) sboms=$((sboms + 1)) ;;
    *) count=$((count + 1)) ;;
  esac
  case "$first" in
    "$deb_dir"/*) compare "$first" "$copy/build/packages/$(basename "$first")" ;;
    "$work/first/zip"/*) compare "$first" "$work/second/zip/$(basename "$first")" ;;
    "$work/first/tgz"/*) compare "$first" "$work/second/tgz/$(basename "$first")" ;;
    "$work/first/source"/*) compare "$first" "$work/second/source/$(basename "$first")" ;;
  esac
done
# Five packages, two ZIPs with their two -dbg ZIPs, the tar.gz archive and
# the source tarball, each with its SBOM.
[ "$count" -eq 11 ] || fail "$count artefacts compared, expected 11"
[ "$sboms" -eq 11 ] || fail "$sboms SBOMs compared, expected 11"

if [ "$failures" -ne 0 ]; then
  echo "reproducible_test: $failures failures"
  exit 1
fi
echo "reproducible_test: every artefact is the same"
