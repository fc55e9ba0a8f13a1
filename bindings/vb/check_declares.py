#!/usr/bin/env python3
"""The Visual Basic module cannot drift from the C header: every Declare of
kortab.bas names an export of kortab.h, from "kortab.dll", with as many
parameters, each passed as the header passes it (a pointer ByRef, or a String
ByVal; a uint16_t ByVal As Integer), returning As Integer; and each branch of
the module (#If VBA7 and #Else) declares every export once.
    check_declares.py kortab.h kortab.bas
Prints each mismatch and exits 1 when there is any."""

import re
import sys


def header_exports(text):
    """{name: [True for a pointer parameter, False for a value]} from the header."""
    exports = {}
    for name, parameters in re.findall(
            r"KORTAB_API\s+uint16_t\s+KORTAB_CALL\s+(\w+)\s*\(([^)]*)\)\s*;", text):
        exports[name] = ["*" in parameter for parameter in parameters.split(",")]
    return exports


DECLARE = re.compile(
    r"^\s*(?:Public\s+|Private\s+)?Declare\s+(PtrSafe\s+)?Function\s+(\w+)\s+Lib\s+\"([^\"]+)\""
    r"(?:\s+Alias\s+\"[^\"]*\")?\s*\(([^)]*)\)\s*(?:As\s+(\w+))?\s*$", re.IGNORECASE)
PARAMETER = re.compile(r"^(ByRef|ByVal)\s+\w+\s+As\s+(\w+)$", re.IGNORECASE)


def module_declares(text):
    """[(branch, ptrsafe, name, library, [(passing, type)], return type, line)]: every
    Declare, its continuation lines joined, with the #If branch it is in."""
    declares, branch, pending, start = [], "all", "", 0
    for number, line in enumerate(text.splitlines(), start=1):
        stripped = line.split("'", 1)[0].rstrip()
        if not pending:
            start = number
            if re.match(r"^\s*#If\s+VBA7\s+Then", stripped, re.IGNORECASE):
                branch = "VBA7"
                continue
            if re.match(r"^\s*#Else", stripped, re.IGNORECASE):
                branch = "Else"
                continue
            if re.match(r"^\s*#End\s+If", stripped, re.IGNORECASE):
                branch = "all"
                continue
        if stripped.endswith(" _"):
            pending += stripped[:-2] + " "
            continue
        statement, pending = pending + stripped, ""
        match = DECLARE.match(statement)
        if match:
            ptrsafe, name, library, parameters, returned = match.groups()
            shapes = []
            for parameter in filter(None, (p.strip() for p in parameters.split(","))):
                shape = PARAMETER.match(parameter)
                shapes.append(shape.groups() if shape else (None, parameter))
            declares.append((branch, bool(ptrsafe), name, library, shapes, returned, start))
        elif re.search(r"\bDeclare\b", statement, re.IGNORECASE):
            declares.append((branch, False, None, None, [], None, start))
    return declares


def check(header_text, module_text):
    exports = header_exports(header_text)
    problems = []
    if len(exports) != 5:
        problems.append(f"the header declares {len(exports)} exports, not 5")
    seen = {"VBA7": [], "Else": []}
    for branch, ptrsafe, name, library, shapes, returned, line in module_declares(module_text):
        where = f"line {line}"
        if name is None:
            problems.append(f"{where}: a Declare that this check cannot read")
            continue
        if branch == "all":
            problems.append(f"{where}: {name} is declared outside #If VBA7 ... #Else ... #End If")
            continue
        seen[branch].append(name)
        if ptrsafe != (branch == "VBA7"):
            problems.append(f"{where}: {name} must {'' if branch == 'VBA7' else 'not '}be PtrSafe "
                            f"in the {branch} branch")
        if name not in exports:
            problems.append(f"{where}: {name} is no export of the header")
            continue
        if library.lower() != "kortab.dll":
            problems.append(f"{where}: {name} is declared in {library}, not kortab.dll")
        if (returned or "").lower() != "integer":
            problems.append(f"{where}: {name} returns {returned}, not Integer (uint16_t)")
        pointers = exports[name]
        if len(shapes) != len(pointers):
            problems.append(f"{where}: {name} has {len(shapes)} parameters, the header {len(pointers)}")
            continue
        for index, ((passing, kind), pointer) in enumerate(zip(shapes, pointers), start=1):
            if passing is None:
                problems.append(f"{where}: {name} parameter {index} '{kind}' is neither ByRef nor ByVal")
                continue
            passing, kind = passing.lower(), kind.lower()
            as_pointer = passing == "byref" or (passing == "byval" and kind in ("string", "longptr"))
            if pointer and not as_pointer:
                problems.append(f"{where}: {name} parameter {index} is a pointer in the header, "
                                f"but {passing} As {kind} here")
            if not pointer and not (passing == "byval" and kind == "integer"):
                problems.append(f"{where}: {name} parameter {index} is a uint16_t by value in the "
                                f"header, but {passing} As {kind} here")
    for branch, names in seen.items():
        for name in sorted(set(exports) - set(names)):
            problems.append(f"the {branch} branch does not declare {name}")
        for name in sorted({n for n in names if names.count(n) > 1}):
            problems.append(f"the {branch} branch declares {name} more than once")
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as header, open(sys.argv[2], encoding="cp1252") as module:
        problems = check(header.read(), module.read())
    for problem in problems:
        print(f"{sys.argv[2]}: {problem}")
    if problems:
        sys.exit(1)
    print(f"{sys.argv[2]}: every Declare matches {sys.argv[1]}")


if __name__ == "__main__":
    main()
