#!/usr/bin/env bash
# python3-kortab: lintian passes it with no error and no warning that is not
# overridden; it holds the module, its copyright, changelog and overrides and
# nothing else, and depends on the library's package; the module extracted
# from it answers through the built library (LD_LIBRARY_PATH); and the package
# is the same bytes when made again from another folder under another umask.
#   deb_test.sh DEB BUILD_DEB_PY SOURCE_DIR VERSION REVISION SOURCE_DATE_EPOCH WORK_DIR LINTIAN
set -euo pipefail
deb=$1 builder=$2 source=$3 version=$4 revision=$5 epoch=$6 work=$7 lintian=$8
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }

"$lintian" --fail-on error,warning --display-info "$deb" || fail "lintian on $deb"

listing=$(dpkg-deb --fsys-tarfile "$deb" | tar tf - | grep -v '/$' | sort)
expected=$(printf '%s\n' ./usr/lib/python3/dist-packages/kortab/__init__.py \
  ./usr/share/doc/python3-kortab/changelog.Debian.gz ./usr/share/doc/python3-kortab/copyright \
  ./usr/share/lintian/overrides/python3-kortab | sort)
[ "$listing" = "$expected" ] || fail "python3-kortab holds:"$'\n'"$listing"
depends=$(dpkg-deb -f "$deb" Depends)
[ "$depends" = "python3:any, libkortab${version%%.*} (>= $version)" ] || fail "Depends: $depends"

dpkg-deb -x "$deb" "$work/root"
label=$(PYTHONPATH="$work/root/usr/lib/python3/dist-packages" python3 -c \
  'import kortab, sys; sys.stdout.buffer.write(kortab.label("G102", "99").encode("utf-8") + b"\n"); print(kortab.__file__)')
[ "$label" = "Non définie"$'\n'"$work/root/usr/lib/python3/dist-packages/kortab/__init__.py" ] ||
  fail "the installed module answers: $label"

again=$( (umask 077 && python3 "$builder" "$source" "$version" "$revision" "$epoch" "$work/again" "$work/again-out") )
cmp "$deb" "$again" || fail "python3-kortab made again differs"
echo "python3-kortab: lintian-clean, installs its module, and is reproducible"
