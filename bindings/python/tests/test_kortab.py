"""The kortab module against the built library, answering from its built-in
dictionary: run with WINDIR naming a folder without a dictionary, the library's
folder on LD_LIBRARY_PATH (found by its soname), and KORTAB_TEST_LIBRARY naming
the library file itself."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kortab  # noqa: E402

VERSION_TEXT = "Version : 01.07 - 06/11/2001"


class QueriesTest(unittest.TestCase):
    def test_version_reports_the_built_in_dictionary_and_why(self):
        version = kortab.version()
        self.assertEqual(version.version, VERSION_TEXT)
        self.assertTrue(version.checksum.startswith("SHA-1 : "))
        self.assertEqual(len(version.checksum), 48)
        self.assertEqual(version.table_count, 29)
        self.assertIs(version.status, kortab.Code.FILE_OPEN)
        self.assertEqual(kortab.status(), 2)

    def test_labels_keep_case_accents_and_trailing_spaces(self):
        self.assertEqual(kortab.label("G05", "Da"), "Assistant ")
        self.assertEqual(kortab.label("NOM_TABLE", "G999"), "Informations fichier")
        self.assertEqual(kortab.label("G05", "Dh"), "Pharmacien d'un établissement de soins")
        # Inputs lose their trailing spaces, in the module's copies.
        self.assertEqual(kortab.label("G999   ", "Version  ", "   ", " "), VERSION_TEXT)

    def test_a_caller_s_bytes_are_never_written(self):
        table, code = b"G05  ", bytearray(b"Da   ")
        self.assertEqual(kortab.label(table, code), "Assistant ")
        self.assertEqual(table, b"G05  ")
        self.assertEqual(code, bytearray(b"Da   "))

    def test_failures_raise_with_the_library_s_code_and_status(self):
        cases = [
            (lambda: kortab.label("g05", "Da"), kortab.NoTableError, 12),
            (lambda: kortab.label("G05", "da"), kortab.NotFoundError, 255),
            (lambda: kortab.label("G05", ""), kortab.NotFoundError, 255),
            (lambda: kortab.info("G77"), kortab.NoTableError, 12),
            (lambda: kortab.row("G999", 0), kortab.NotFoundError, 255),
            (lambda: kortab.row("G999", 3), kortab.NotFoundError, 255),
            (lambda: list(kortab.rows("G77")), kortab.NoTableError, 12),
        ]
        for call, error, code in cases:
            with self.subTest(error=error.__name__, code=code):
                with self.assertRaises(error) as raised:
                    call()
                self.assertIsInstance(raised.exception, LookupError)
                self.assertEqual(raised.exception.code, code)
                self.assertEqual(raised.exception.status, kortab.Code.FILE_OPEN)

    def test_rows_and_info(self):
        rows = list(kortab.rows("G999"))
        self.assertEqual([row.code for row in rows], ["Version", "Checksum"])
        self.assertEqual(rows[0], kortab.Row("Version", "", "", VERSION_TEXT, 2))
        self.assertEqual(kortab.info("G999"),
                         kortab.Info("Informations fichier", "Informations fichier", 2, 65, 2))
        self.assertEqual(len(list(kortab.tables())), 29)

    def test_texts_that_the_library_cannot_take_are_refused_here(self):
        with self.assertRaises(ValueError):
            kortab.label("G05\0", "Da")
        with self.assertRaises(UnicodeEncodeError):
            kortab.label("G05", "Ω")
        with self.assertRaises(TypeError):
            kortab.label("G05", 5)

    def test_an_explicit_path_loads_that_file(self):
        library = kortab.Library(os.environ["KORTAB_TEST_LIBRARY"])
        self.assertEqual(library.label("G05", "Da"), "Assistant ")


class ConversionTest(unittest.TestCase):
    def test_every_byte_comes_back_unchanged(self):
        data = bytes(range(256))
        self.assertEqual(kortab.convert(data), data)
        self.assertEqual(kortab.convert(b"A\0B"), b"A\0B")
        self.assertEqual(len(kortab.convert(b"x" * 32767)), 32767)

    def test_lengths_out_of_range(self):
        with self.assertRaises(kortab.NotFoundError) as empty:
            kortab.convert(b"")
        self.assertEqual(empty.exception.code, 255)
        with self.assertRaises(kortab.KortabError) as long:
            kortab.convert(b"x" * 32768)
        self.assertEqual(long.exception.code, kortab.Code.PARAM)

    def test_windows_1252_both_ways(self):
        self.assertEqual(kortab.encode("é€œ"), b"\xe9\x80\x9c")
        every_byte = bytes(range(256))
        self.assertEqual(kortab.encode(kortab.decode(every_byte)), every_byte)
        self.assertEqual(kortab.decode(b"\x81\x9d"), "\x81\x9d")


if __name__ == "__main__":
    unittest.main()
