#!/usr/bin/env python3
"""Makes python3-kortab_VERSION-REVISION_all.deb: the kortab module in Debian's
place for Python 3 modules, depending on the library package libkortabMAJOR,
with the copyright and changelog that every package of the kortab source
carries, every file dated SOURCE_DATE_EPOCH, so that the same sources give the
same bytes.
    build_deb.py SOURCE_DIR VERSION REVISION SOURCE_DATE_EPOCH WORK_DIR OUTPUT_DIR
SOURCE_DIR is the project's root. Prints the path of the package made."""

import hashlib
import os
import re
import shutil
import subprocess
import sys

NAME = "python3-kortab"
MAINTAINER = "The kortab developers <maintainers@kortab.example.org>"
DESCRIPTION = """\
reference tables of a card system's dictionary - Python 3 module
 kortab gives client programs of a card system read-only access to a
 dictionary of reference tables: short codes and the French labels that go
 with them. The dictionary is read from a file that is verified against its
 own SHA-1 digest or, when that file is missing or bad, from a copy built
 into the library.
 .
 This package holds the kortab module for Python 3, which calls the shared
 library through ctypes and converts its Windows-1252 texts."""


def copyright_text(source_dir):
    """The machine-readable copyright, with the project's LICENSE less its
    title and copyright line as the licence text (as the library's packages)."""
    with open(os.path.join(source_dir, "LICENSE"), encoding="utf-8") as file:
        license_text = file.read()
    match = re.match(r"[^\n]*\n\nCopyright \(c\) ([^\n]*)\n\n", license_text)
    if not match:
        sys.exit("LICENSE does not begin with its title and a copyright line")
    body = license_text[match.end():].strip()
    body = "\n".join(" " + line if line else " ." for line in body.split("\n"))
    return ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            f"Upstream-Name: kortab\nUpstream-Contact: {MAINTAINER}\n\n"
            f"Files: *\nCopyright: {match.group(1)}\nLicense: Expat\n{body}\n")


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    source_dir, version, revision, epoch, work, output = sys.argv[1:]
    full_version = f"{version}-{revision}"
    major = version.split(".")[0]
    changelog = os.path.join(source_dir, "packaging", "debian", "changelog")
    with open(changelog, encoding="utf-8") as file:
        top = file.readline()
    if not top.startswith(f"kortab ({full_version}) "):
        sys.exit(f"packaging/debian/changelog begins {top.strip()!r}; the package is {full_version}")

    root = os.path.join(work, NAME)
    shutil.rmtree(root, ignore_errors=True)
    module_dir = os.path.join(root, "usr", "lib", "python3", "dist-packages", "kortab")
    doc_dir = os.path.join(root, "usr", "share", "doc", NAME)
    os.makedirs(module_dir)
    os.makedirs(doc_dir)
    os.makedirs(os.path.join(root, "DEBIAN"))
    shutil.copyfile(os.path.join(source_dir, "bindings", "python", "kortab", "__init__.py"),
                    os.path.join(module_dir, "__init__.py"))
    with open(os.path.join(doc_dir, "copyright"), "w", encoding="utf-8") as file:
        file.write(copyright_text(source_dir))
    with open(os.path.join(doc_dir, "changelog.Debian.gz"), "wb") as file:
        subprocess.run(["gzip", "-9", "-n", "-c", changelog], stdout=file, check=True)
    overrides_dir = os.path.join(root, "usr", "share", "lintian", "overrides")
    os.makedirs(overrides_dir)
    shutil.copyfile(os.path.join(os.path.dirname(os.path.abspath(__file__)), f"{NAME}.lintian-overrides"),
                    os.path.join(overrides_dir, NAME))

    md5sums, size = [], 0
    for folder, folders, files in os.walk(root):
        folders.sort()
        if os.path.relpath(folder, root).split(os.sep)[0] == "DEBIAN":
            continue
        os.chmod(folder, 0o755)
        size += 1
        for name in sorted(files):
            path = os.path.join(folder, name)
            os.chmod(path, 0o644)
            with open(path, "rb") as file:
                content = file.read()
            md5sums.append(f"{hashlib.md5(content).hexdigest()}  {os.path.relpath(path, root)}\n")
            size += (len(content) + 1023) // 1024
    with open(os.path.join(root, "DEBIAN", "md5sums"), "w", encoding="utf-8") as file:
        file.writelines(sorted(md5sums, key=lambda line: line.split("  ", 1)[1]))
    control = (f"Package: {NAME}\nSource: kortab\nVersion: {full_version}\nArchitecture: all\n"
               f"Maintainer: {MAINTAINER}\n"
               f"Depends: python3:any, libkortab{major} (>= {version})\n"
               "Section: python\nPriority: optional\n"
               f"Description: {DESCRIPTION}\nInstalled-Size: {size}\n")
    with open(os.path.join(root, "DEBIAN", "control"), "w", encoding="utf-8") as file:
        file.write(control)
    for name in ("control", "md5sums"):
        os.chmod(os.path.join(root, "DEBIAN", name), 0o644)
    os.chmod(os.path.join(root, "DEBIAN"), 0o755)
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            os.utime(os.path.join(folder, name), (int(epoch), int(epoch)), follow_symlinks=False)
    os.utime(root, (int(epoch), int(epoch)))

    os.makedirs(output, exist_ok=True)
    deb = os.path.join(output, f"{NAME}_{full_version}_all.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, deb], check=True,
                   env=dict(os.environ, SOURCE_DATE_EPOCH=epoch), stdout=subprocess.DEVNULL)
    print(deb)


if __name__ == "__main__":
    main()
