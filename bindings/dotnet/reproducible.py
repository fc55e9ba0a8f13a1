#!/usr/bin/env python3
"""The same bytes from every build of the .NET binding.
    reproducible.py assembly FILE        mcs gives each build a new module id
        (MVID): make it a digest of the assembly's other bytes instead.
    reproducible.py package FILE EPOCH   NuGet dates every member of the
        .nupkg now and names the system it ran on: date them EPOCH (seconds
        since 1970, SOURCE_DATE_EPOCH) and keep only NuGet's own name.
"""

import hashlib
import re
import struct
import sys
import time
import zipfile


def file_offset(data, rva):
    """The file offset of a relative virtual address of a PE file."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    for index in range(sections):
        size, address, _, raw = struct.unpack_from("<IIII", data, table + index * 40 + 8)
        if address <= rva < address + size:
            return rva - address + raw
    raise ValueError(f"address {rva:#x} is in no section")


def module_id_offset(data):
    """Where the first GUID of the #GUID stream, the module's MVID, lies."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    cli_rva = struct.unpack_from("<I", data, directories + 14 * 8)[0]
    cli = file_offset(data, cli_rva)
    metadata = file_offset(data, struct.unpack_from("<I", data, cli + 8)[0])
    version_length = struct.unpack_from("<I", data, metadata + 12)[0]
    position = metadata + 16 + version_length + 2
    streams = struct.unpack_from("<H", data, position)[0]
    position += 2
    for _ in range(streams):
        offset, _size = struct.unpack_from("<II", data, position)
        end = data.index(b"\0", position + 8)
        name = data[position + 8:end].decode("ascii")
        position = (end + 4) & ~3
        if name == "#GUID":
            return metadata + offset
    raise ValueError("no #GUID stream")


def assembly(path):
    data = bytearray(open(path, "rb").read())
    offset = module_id_offset(data)
    data[offset:offset + 16] = bytes(16)
    data[offset:offset + 16] = hashlib.sha256(data).digest()[:16]
    open(path, "wb").write(data)


def package(path, epoch):
    date = time.gmtime(max(int(epoch), 315532800))[:6]  # a ZIP date begins in 1980
    with zipfile.ZipFile(path) as source:
        members = [(info, source.read(info.filename)) for info in source.infolist()]
    with zipfile.ZipFile(path, "w") as target:
        for info, content in members:
            if info.filename.endswith(".psmdcp"):
                content = re.sub(rb"(<lastModifiedBy>[^;<]*);[^<]*(</lastModifiedBy>)", rb"\1\2", content)
            member = zipfile.ZipInfo(info.filename, date)
            member.compress_type = info.compress_type
            member.external_attr = 0o644 << 16
            member.create_system = 3
            target.writestr(member, content)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "assembly":
        assembly(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "package":
        package(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
