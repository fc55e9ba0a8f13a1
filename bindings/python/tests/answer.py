#!/usr/bin/env python3
"""Answers the cross-check's queries (bindings/tests/cross_check.py) through the
kortab module: one query a line on standard input, one answer a line out."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kortab  # noqa: E402


def answer(fields):
    kind = fields[0]
    try:
        if kind == "version":
            v = kortab.version()
            return [0, v.status, v.version, v.checksum, v.table_count]
        if kind == "info":
            i = kortab.info(fields[1])
            return [0, i.status, i.description, i.field_name, i.row_count, i.max_row_size]
        if kind == "row":
            r = kortab.row(fields[1], int(fields[2]))
            return [0, r.status, r.code, r.key2, r.key3, len(kortab.encode(r.label)), r.label]
        if kind == "label":
            text = kortab.label(*fields[1:5])
            return [0, kortab.status(), len(kortab.encode(text)), text]
    except kortab.KortabError as error:
        return [error.code, error.status]
    raise ValueError(f"unknown query {kind!r}")


def main():
    sys.stdin.reconfigure(encoding="utf-8", newline="\n")
    sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    for line in sys.stdin:
        fields = line.rstrip("\n").split("\t")
        print("\t".join(str(int(v)) if isinstance(v, int) else v for v in answer(fields)))


if __name__ == "__main__":
    main()
