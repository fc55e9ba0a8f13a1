#!/usr/bin/env python3
"""Every binding answers as the C client does, over three dictionaries: the
built-in one (no dictionary file), the shipped data/DICO-FR.KOR, and a small
sealed file whose labels hold every character of Windows-1252 (the five
undefined bytes among them, as C1 controls).

The queries are made from the client's own answers: version; for every table
that NOM_TABLE lists, its info, every row by number, row 0 and the row past the
end, and the label of every row by its code and keys; then a code and keys with
trailing spaces, an empty code, an empty key2 where the row has one, and tables
that do not exist. The expected answers are the client's (kortab --json version,
info, rows and label), decoded from UTF-8.

Each binding is a program that reads one query a line on standard input and
writes one answer a line, UTF-8 and tab-separated:
    version                       -> RC STATUS VERSION CHECKSUM TABLE_COUNT
    info TABLE                    -> RC STATUS DESCRIPTION FIELD ROWS MAX_ROW
    row TABLE NUMBER              -> RC STATUS CODE KEY2 KEY3 LENGTH LABEL
    label TABLE CODE KEY2 KEY3    -> RC STATUS LENGTH LABEL
An answer whose RC is not 0 is "RC STATUS" only. Inputs are UTF-8; the binding
converts them to Windows-1252 and the answers back.

    cross_check.py CLIENT DICTIONARY WORK_DIR NAME=COMMAND [NAME=COMMAND...]
COMMAND is split on spaces. The library that the bindings and the client load
is the one the environment leads them to (LD_LIBRARY_PATH, or a DLL beside
them). Exits 1 at the first binding that differs, with the differences.
"""

import json
import os
import pathlib
import shutil
import subprocess
import sys

TAB_ERR_NO_TABLE = 12
TAB_NOT_FOUND = 255

# A fixture of the tests' own: NOM_TABLE, NOM_CHAMP and G999 as the library
# needs them, and G98 with labels in every character that Windows-1252 holds.
CHARACTERS = "".join(bytes([b]).decode("cp1252", errors="ignore") or chr(b) for b in range(0x80, 0x100))
FIXTURE_SOURCE = "\n".join([
    "table\tcode\tkey2\tkey3\tlabel",
    "NOM_TABLE\tNOM_TABLE\t\t\tNoms des tables",
    "NOM_TABLE\tNOM_CHAMP\t\t\tNoms des champs",
    "NOM_TABLE\tG999\t\t\tInformations fichier",
    "NOM_TABLE\tG98\t\t\tCœur de l'été: « déjà » à 5 €",
    "NOM_TABLE\tG97\t\t\tListée, jamais chargée",
    "NOM_CHAMP\tNOM_TABLE\t\t\tNom de la table",
    "NOM_CHAMP\tNOM_CHAMP\t\t\tNom du champ",
    "NOM_CHAMP\tG999\t\t\tInformations fichier",
    "NOM_CHAMP\tG98\t\t\tÉtiquette",
    "G999\tVersion\t\t\tVersion : 99.01 - œuvre",
    "G98\tœ\t\t\tœuvre, cœur, sœur",
    "G98\t€\tç\t\tcoût en € à Noël",
    "G98\tÀÉ\t*\t*\tpremière, deuxième, hôtel, garçon, maïs ",
    "G98\thigh\t\t\t" + CHARACTERS[:64],
    "G98\thigh\tô\t\t" + CHARACTERS[64:],
    "G98\tc1\t\t\t\x81\x8d\x8f\x90\x9d",
    "",
])


def run_client(client, environment, *arguments):
    done = subprocess.run([client, "--json", *arguments], env=environment,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if done.returncode not in (0, 1):
        sys.exit(f"kortab {' '.join(arguments)} failed ({done.returncode}): {done.stderr.decode()}")
    return json.loads(done.stdout.decode("utf-8"))


def raw_lines(client, environment, *arguments):
    """The client's --raw output, the dictionary's own bytes, decoded here: the
    JSON output shows an undefined byte as U+FFFD."""
    done = subprocess.run([client, "--raw", *arguments], env=environment,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return decode(done.stdout).split("\n")[:-1]


def error_answer(document, status):
    return f"{document['result']}\t{status}"


def queries_and_answers(client, environment):
    """The queries, and the client's answer to each, as the bindings write them."""
    queries, answers = [], []

    def add(query, answer):
        queries.append("\t".join(query))
        answers.append(answer)

    version = run_client(client, environment, "version")
    status = version["status"]
    add(["version"], "\t".join(["0", str(status), version.get("version", ""),
                                version.get("checksum", ""), str(version["tables"])]))
    tables = run_client(client, environment, "rows", "--", "NOM_TABLE")["rows"]
    for table in [entry["code"] for entry in tables] + ["G77", "g05", "NOM"]:
        info = run_client(client, environment, "info", "--", table)
        if "error" in info:
            add(["info", table], error_answer(info, status))
        else:
            add(["info", table], "\t".join(str(info[name]) for name in (
                "status", "description", "field", "rows", "largest_row")).join(["0\t", ""]))
        listing = run_client(client, environment, "rows", "--", table)
        if "error" in listing:
            for number in ("0", "1"):
                add(["row", table, number], error_answer(listing, status))
            add(["label", table, "G05", "", ""], error_answer(listing, status))
            continue
        rows = listing["rows"]
        if "\ufffd" in json.dumps(rows, ensure_ascii=False):
            rows = [dict(zip(("code", "key2", "key3", "label"), line.split("\t")))
                    for line in raw_lines(client, environment, "rows", "--", table)]
        for number, row in enumerate(rows, start=1):
            label = row["label"]
            add(["row", table, str(number)], "\t".join([
                "0", str(status), row["code"], row["key2"], row["key3"],
                str(len(encode(label))), label]))
        for number in (0, len(rows) + 1):
            add(["row", table, str(number)], f"{TAB_NOT_FOUND}\t{status}")
        asked = [(row["code"], row["key2"], row["key3"]) for row in rows]
        if rows:
            code, key2, key3 = asked[0]
            asked += [(code + "   ", key2 + "  ", key3 + " "), ("", key2, key3), ("  ", "", "")]
            asked += [(code, "", key3) for code, key2, key3 in asked[:len(rows)] if key2][:3]
        for code, key2, key3 in asked:
            document = run_client(client, environment, "label", "--", table, code, key2, key3)
            if "error" in document:
                answer = error_answer(document, status)
            else:
                text = document["label"]
                if "\ufffd" in text:
                    (text,) = raw_lines(client, environment, "label", "--", table, code, key2, key3)
                answer = "\t".join(["0", str(document["status"]), str(document["length"]), text])
            add(["label", table, code, key2, key3], answer)
    return status, queries, answers


UNDEFINED = "\x81\x8d\x8f\x90\x9d"


def decode(data):
    """Windows-1252 text, the undefined five bytes as their C1 controls."""
    return "".join(chr(b) if chr(b) in UNDEFINED else bytes([b]).decode("cp1252") for b in data)


def encode(text):
    """Windows-1252 bytes, the undefined five as their C1 controls."""
    return bytes(ord(c) if c in UNDEFINED else c.encode("cp1252")[0]
                 for c in text)


def compare(name, command, environment, queries, answers):
    done = subprocess.run(command, env=environment, input="\n".join(queries) + "\n",
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False,
                          encoding="utf-8", errors="strict")
    if done.returncode != 0:
        return [f"{name}: exited {done.returncode}: {done.stderr.strip()}"]
    got = done.stdout.split("\n")
    if got and got[-1] == "":
        got.pop()
    differences = []
    for index, query in enumerate(queries):
        answer = got[index] if index < len(got) else "<no answer>"
        if answer != answers[index]:
            differences.append(f"{name}: {query!r}\n  client:  {answers[index]!r}\n"
                               f"  binding: {answer!r}")
    if len(got) > len(queries):
        differences.append(f"{name}: {len(got) - len(queries)} answers too many")
    return differences


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    client, shipped, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    bindings = [argument.split("=", 1) for argument in sys.argv[4:]]
    shutil.rmtree(work, ignore_errors=True)
    for folder in ("builtin", "shipped", "fixture"):
        (work / folder).mkdir(parents=True)
    shutil.copyfile(shipped, work / "shipped" / "DICO-FR.KOR")
    (work / "fixture.source").write_text(FIXTURE_SOURCE, encoding="utf-8")
    made = subprocess.run([client, "build", str(work / "fixture.source"), "-o",
                           str(work / "fixture" / "DICO-FR.KOR")],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    if made.returncode != 0:
        sys.exit(f"kortab build of the fixture failed: {made.stdout.decode()}")

    failed = False
    # With no coffre folder on this system, the library reads WINDIR's file.
    for folder, expected_status in (("builtin", 2), ("shipped", 0), ("fixture", 0)):
        environment = dict(os.environ, WINDIR=str((work / folder).resolve()))
        status, queries, answers = queries_and_answers(client, environment)
        if status != expected_status:
            sys.exit(f"{folder}: the library reports status {status}, not {expected_status} "
                     "(is there a dictionary in the coffre folder of this system?)")
        for name, command in bindings:
            differences = compare(name, command.split(" "), environment, queries, answers)
            print(f"{folder}: {name}: {len(queries) - len(differences)} of {len(queries)} "
                  "answers as the client's")
            for difference in differences[:20]:
                print(difference)
            failed = failed or bool(differences)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
