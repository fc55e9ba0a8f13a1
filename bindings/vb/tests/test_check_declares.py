"""The Declare check passes the shipped module and catches each kind of drift."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
sys.path.insert(0, os.path.join(HERE, ".."))
import check_declares  # noqa: E402

with open(os.path.join(ROOT, "include", "kortab.h"), encoding="utf-8") as file:
    HEADER = file.read()
with open(os.path.join(HERE, "..", "kortab.bas"), encoding="cp1252") as file:
    MODULE = file.read()

ISO = "ByRef source As Byte, ByVal length As Integer, ByRef destination As Byte) As Integer"


class CheckDeclaresTest(unittest.TestCase):
    def test_the_module_matches_the_header(self):
        self.assertEqual(check_declares.check(HEADER, MODULE), [])

    def test_drift_is_reported(self):
        cases = [
            ("a parameter fewer", ISO, "ByRef source As Byte, ByVal length As Integer) As Integer",
             "KORTAB_ISO8859EnEditable has 2 parameters, the header 3"),
            ("a value passed ByRef", ISO, ISO.replace("ByVal length", "ByRef length"),
             "parameter 2 is a uint16_t by value"),
            ("a pointer passed ByVal", ISO, ISO.replace("ByRef source As Byte", "ByVal source As Byte"),
             "parameter 1 is a pointer in the header"),
            ("a renamed export", "Function KORTAB_InfosSurTable", "Function KORTAB_InfoSurTable",
             "KORTAB_InfoSurTable is no export of the header"),
            ("a Long result", ISO, ISO.replace(") As Integer", ") As Long"), "returns Long"),
            ("another library", 'KORTAB_VersionTables Lib "kortab.dll"',
             'KORTAB_VersionTables Lib "kortab32.dll"', "not kortab.dll"),
        ]
        for what, old, new, expected in cases:
            with self.subTest(what):
                self.assertIn(old, MODULE)
                problems = check_declares.check(HEADER, MODULE.replace(old, new))
                self.assertTrue(any(expected in problem for problem in problems), problems)

    def test_each_branch_declares_every_export(self):
        vba7, rest = MODULE.split("#Else", 1)
        problems = check_declares.check(HEADER, vba7 + "#Else\n#End If\n")
        self.assertEqual(len([p for p in problems if "the Else branch does not declare" in p]), 5)
        problems = check_declares.check(HEADER, MODULE.replace("Public Declare PtrSafe", "Public Declare"))
        self.assertTrue(any("must be PtrSafe" in p for p in problems), problems)

    def test_a_changed_header_is_caught_too(self):
        header = HEADER.replace("const char *source, uint16_t length,", "const char *source,")
        self.assertNotEqual(header, HEADER)
        problems = check_declares.check(header, MODULE)
        self.assertTrue(any("has 3 parameters, the header 2" in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
