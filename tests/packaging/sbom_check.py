#!/usr/bin/python3
"""Checks the SPDX 2.3 JSON SBOM of one release artefact.

  sbom_check.py SBOM ARTEFACT [NOTICES] [--forbid TEXT]...

The document parses and has the fields SPDX 2.3 requires of a document and
of each package; every relationship names an element of the document; every
licence expression is valid SPDX (licence and exception ids from the SPDX
list, LicenseRef- ids declared in the document); the artefact's package
carries the artefact's SHA-256; kortab is there, and so is every component
that NOTICES lists, with the same version and licence and the Debian package
it was built from; no --forbid text (the build's and the sources' folders)
appears anywhere in it.
"""
import hashlib
import json
import re
import sys

from license_expression import get_spdx_licensing


def main(argv):
    forbidden = []
    positional = []
    args = iter(argv)
    for arg in args:
        if arg == "--forbid":
            forbidden.append(next(args))
        else:
            positional.append(arg)
    sbom_path, artefact = positional[0], positional[1]
    notices = positional[2] if len(positional) > 2 else None
    failures = []

    with open(sbom_path, encoding="utf-8") as f:
        text = f.read()
    doc = json.loads(text)
    for needle in forbidden:
        if needle in text:
            failures.append(f"carries the build path {needle}")

    for field, expected in (("spdxVersion", "SPDX-2.3"), ("dataLicense", "CC0-1.0"),
                            ("SPDXID", "SPDXRef-DOCUMENT")):
        if doc.get(field) != expected:
            failures.append(f"{field} is {doc.get(field)!r}, not {expected!r}")
    for field in ("name", "documentNamespace"):
        if not doc.get(field):
            failures.append(f"no {field}")
    info = doc.get("creationInfo", {})
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", info.get("created", "")):
        failures.append(f"creationInfo.created {info.get('created')!r} is not an SPDX time")
    if not info.get("creators"):
        failures.append("no creators")

    declared_refs = {e.get("licenseId") for e in doc.get("hasExtractedLicensingInfos", [])}
    licensing = get_spdx_licensing()
    ids = {"SPDXRef-DOCUMENT"}
    packages = doc.get("packages", [])
    for package in packages:
        name = package.get("name", "?")
        for field in ("SPDXID", "name", "downloadLocation", "copyrightText"):
            if field not in package:
                failures.append(f"package {name}: no {field}")
        if not re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", package.get("SPDXID", "")):
            failures.append(f"package {name}: SPDXID {package.get('SPDXID')!r} is malformed")
        ids.add(package.get("SPDXID"))
        for field in ("licenseDeclared", "licenseConcluded"):
            expression = package.get(field)
            if expression in (None, "NOASSERTION", "NONE"):
                continue
            errors = licensing.validate(expression).errors
            refs = set(re.findall(r"LicenseRef-[A-Za-z0-9.-]+", expression))
            errors = [e for e in errors if not any(r in e for r in refs)]
            if errors:
                failures.append(f"package {name}: {field} {expression!r}: {errors}")
            for ref in refs - declared_refs:
                failures.append(f"package {name}: {ref} is not declared in the document")
    for relationship in doc.get("relationships", []):
        for end in ("spdxElementId", "relatedSpdxElement"):
            if relationship.get(end) not in ids:
                failures.append(f"relationship {relationship} names no element of the document")
    described = [r for r in doc.get("relationships", []) if r.get("relationshipType") == "DESCRIBES"]
    if not described:
        failures.append("describes nothing")

    with open(artefact, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    by_name = {p.get("name"): p for p in packages}
    artefact_name = artefact.rsplit("/", 1)[-1]
    top = by_name.get(artefact_name)
    if not top:
        failures.append(f"no package for the artefact {artefact_name}")
    elif {"algorithm": "SHA256", "checksumValue": digest} not in top.get("checksums", []):
        failures.append(f"the artefact's package does not carry its SHA-256 {digest}")
    if "kortab" not in by_name:
        failures.append("kortab itself is not listed")

    if notices:
        with open(notices, encoding="utf-8") as f:
            listed = re.findall(r"^- (.+) (\S+)\n  licence: (.+)\n  in: .+\n"
                                r"  from: the Debian package (\S+) (\S+) ", f.read(), re.M)
        if not listed:
            failures.append(f"{notices} lists no component")
        for title, version, licence, package_name, debian_version in listed:
            package = by_name.get(title)
            if not package:
                failures.append(f"{title}, in the notices, is not in the SBOM")
                continue
            if package.get("versionInfo") != version:
                failures.append(f"{title}: version {package.get('versionInfo')!r}, the notices say {version}")
            if package.get("licenseDeclared") != licence:
                failures.append(f"{title}: licence {package.get('licenseDeclared')!r}, the notices say {licence}")
            if f"Debian package {package_name} {debian_version} " not in package.get("sourceInfo", ""):
                failures.append(f"{title}: does not say it was built against {package_name} {debian_version}")
        extra = {p["name"] for p in packages} - {t for t, *_ in listed} - {"kortab", artefact_name}
        if extra:
            failures.append(f"components that the notices do not list: {sorted(extra)}")

    if failures:
        print(f"{sbom_path}:\n  " + "\n  ".join(failures))
        return 1
    print(f"{sbom_path}: a valid SPDX 2.3 SBOM of {artefact_name}, {len(packages)} packages")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
