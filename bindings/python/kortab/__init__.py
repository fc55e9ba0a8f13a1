"""The card system's reference tables, read through the kortab library.

    >>> import kortab
    >>> kortab.label("G05", "Da")
    'Assistant '
    >>> [row.code for row in kortab.rows("G999")]
    ['Version', 'Checksum']

Texts go to the library and come back as Windows-1252, converted here both ways
(the five bytes that Windows-1252 leaves undefined, 0x81, 0x8D, 0x8F, 0x90 and
0x9D, stand for the C1 controls of the same value, as Windows itself maps them).
Every input is copied into a buffer of this module's own before the library
trims it in place, and every text output gets the 521 bytes the library needs.

A query that finds nothing raises NoTableError or NotFoundError; both are
KortabError and LookupError, and carry the library's code and the source
status. The functions of the module use one Library, loaded on first use by
its soname (libkortab.so.1) or, on Windows, as kortab.dll (which Python 3.8
and later look for only in the folders of os.add_dll_directory and the
system's); load() chooses another file.
"""

import codecs
import ctypes
import enum
import sys
import threading
from typing import Iterator, NamedTuple, Optional, Union

__all__ = [
    "__version__", "Code", "KortabError", "NoTableError", "NotFoundError", "Library", "Version", "Info", "Row",
    "TEXT_SIZE", "load", "version", "status", "tables", "info", "label", "row", "rows", "convert",
    "encode", "decode",
]

__version__ = "1.0.0"

#: Room that the library needs in every text output, NUL included.
TEXT_SIZE = 521
#: The longest byte string that convert() takes.
CONVERT_MAX = 32767


class Code(enum.IntEnum):
    """The library's return codes. FILE_OPEN, READ, CHECKSUM and LINE_TOO_LONG
    come only as a source status: why the built-in dictionary answers."""

    OK = 0
    FILE_OPEN = 2
    READ = 6
    NO_TABLE = 12
    MEMORY = 14
    PARAM = 15
    CHECKSUM = 18
    LINE_TOO_LONG = 20
    NOT_FOUND = 255


class KortabError(Exception):
    """A query that did not answer. ``code`` is the library's return code (an
    int, a Code when it is one), ``status`` the source status it reported (None
    when the library wrote none)."""

    def __init__(self, code: int, status: Optional[int], message: str):
        super().__init__(message)
        self.code = _as_code(code)
        self.status = None if status is None else _as_code(status)


class NoTableError(KortabError, LookupError):
    """Code.NO_TABLE: no table of that name (names are compared with case)."""


class NotFoundError(KortabError, LookupError):
    """Code.NOT_FOUND: no such row, a row number out of range, or an empty input."""


class Version(NamedTuple):
    """The dictionary's version and checksum texts (rows of G999), its number of
    tables, and the source status: 0 for the dictionary file, else why the
    built-in dictionary answers."""

    version: str
    checksum: str
    table_count: int
    status: int


class Info(NamedTuple):
    """A table's description (NOM_TABLE) and field name (NOM_CHAMP), its number
    of rows, its largest row in bytes, and the source status."""

    description: str
    field_name: str
    row_count: int
    max_row_size: int
    status: int


class Row(NamedTuple):
    """One row of a table: its code, key2 and key3, its label (trailing spaces
    kept), and the source status."""

    code: str
    key2: str
    key3: str
    label: str
    status: int


# Windows-1252, with its five undefined bytes as the C1 controls of the same
# value, so that every byte decodes and every decoded text encodes back.
_DECODING_TABLE = "".join(
    bytes([value]).decode("cp1252", errors="ignore") or chr(value) for value in range(256))
_ENCODING_TABLE = codecs.charmap_build(_DECODING_TABLE)


def decode(data: bytes) -> str:
    """The text of Windows-1252 bytes; every byte decodes."""
    return codecs.charmap_decode(bytes(data), "strict", _DECODING_TABLE)[0]


def encode(text: str) -> bytes:
    """The Windows-1252 bytes of a text; UnicodeEncodeError for a character that
    Windows-1252 cannot hold."""
    return codecs.charmap_encode(text, "strict", _ENCODING_TABLE)[0]


def _as_code(value: int) -> int:
    try:
        return Code(value)
    except ValueError:
        return value


_Text = Union[str, bytes, bytearray]


def _input(text: _Text) -> ctypes.Array:
    """A writable NUL-terminated copy of a text input, which the library may
    trim: never the caller's own object."""
    if isinstance(text, str):
        data = encode(text)
    elif isinstance(text, (bytes, bytearray, memoryview)):
        data = bytes(text)
    else:
        raise TypeError(f"a text input must be str or bytes, not {type(text).__name__}")
    if b"\0" in data:
        raise ValueError("a text input cannot hold a NUL")
    return ctypes.create_string_buffer(data, len(data) + 1)


def _output() -> ctypes.Array:
    return ctypes.create_string_buffer(TEXT_SIZE)


def _text(buffer: ctypes.Array) -> str:
    return decode(buffer.value)


def _default_library_name() -> str:
    if sys.platform == "win32":
        return "kortab.dll"
    if sys.platform == "darwin":
        return "libkortab.1.dylib"
    return "libkortab.so.1"


class Library:
    """One loaded kortab library. ``path`` is a file name or path; by default
    the library is found by its soname, or as kortab.dll on Windows (the one
    whose bitness is the process's). On 32-bit Windows the exports are stdcall."""

    def __init__(self, path: Optional[str] = None):
        name = path or _default_library_name()
        if sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4:
            self._dll = ctypes.WinDLL(name)
        else:
            self._dll = ctypes.CDLL(name)
        self.path = name
        word = ctypes.c_uint16
        word_out = ctypes.POINTER(ctypes.c_uint16)
        text = ctypes.POINTER(ctypes.c_char)
        for export, arguments in (
            ("KORTAB_VersionTables", (word_out, text, text, word_out)),
            ("KORTAB_InfosSurTable", (word_out, text, text, text, word_out, word_out)),
            ("KORTAB_LectureLibelle", (word_out, text, text, text, text, word_out, text)),
            ("KORTAB_LectureEnregistrement",
             (word_out, text, word, text, text, text, word_out, text)),
            ("KORTAB_ISO8859EnEditable", (text, word, text)),
        ):
            function = getattr(self._dll, export)
            function.argtypes = arguments
            function.restype = word

    @staticmethod
    def _raise(code: int, status: Optional[int], what: str) -> None:
        if code == Code.NO_TABLE:
            raise NoTableError(code, status, f"{what}: no such table")
        if code == Code.NOT_FOUND:
            raise NotFoundError(code, status, f"{what}: not found")
        if code == Code.MEMORY:
            raise KortabError(code, None, f"{what}: memory ran out loading the dictionary")
        raise KortabError(code, None if code == Code.PARAM else status, f"{what}: code {code}")

    def version(self) -> Version:
        """The dictionary's version and checksum texts, its table count and the
        source status. Raises KortabError only when memory ran out."""
        status, count = ctypes.c_uint16(), ctypes.c_uint16()
        version, checksum = _output(), _output()
        code = self._dll.KORTAB_VersionTables(ctypes.byref(status), version, checksum,
                                              ctypes.byref(count))
        if code != Code.OK:
            self._raise(code, status.value, "version")
        return Version(_text(version), _text(checksum), count.value, _as_code(status.value))

    def status(self) -> int:
        """The source status: 0 (Code.OK) when the dictionary file answers, else
        the Code that made the library fall back to its built-in dictionary."""
        return self.version().status

    def info(self, table: _Text) -> Info:
        """A table's description, field name, row count and largest row.
        Raises NoTableError, or NotFoundError when NOM_TABLE or NOM_CHAMP has no
        row for it."""
        status, rows, largest = ctypes.c_uint16(), ctypes.c_uint16(), ctypes.c_uint16()
        description, field = _output(), _output()
        code = self._dll.KORTAB_InfosSurTable(ctypes.byref(status), _input(table), description,
                                              field, ctypes.byref(rows), ctypes.byref(largest))
        if code != Code.OK:
            self._raise(code, status.value, f"info {table!r}")
        return Info(_text(description), _text(field), rows.value, largest.value,
                    _as_code(status.value))

    def label(self, table: _Text, code: _Text, key2: _Text = "", key3: _Text = "") -> str:
        """The label of the first row of ``table`` whose code is ``code`` and whose
        key2 and key3 are these or, stored, begin with "*"; trailing spaces of the
        inputs are ignored, those of the label kept. Raises NoTableError or
        NotFoundError."""
        status, length = ctypes.c_uint16(), ctypes.c_uint16()
        label = _output()
        result = self._dll.KORTAB_LectureLibelle(ctypes.byref(status), _input(table),
                                                 _input(code), _input(key2), _input(key3),
                                                 ctypes.byref(length), label)
        if result != Code.OK:
            self._raise(result, status.value, f"label {table!r} {code!r}")
        return decode(label.raw[:min(length.value, TEXT_SIZE - 1)])

    def row(self, table: _Text, number: int) -> Row:
        """Row ``number`` of ``table``, 1 for the first. Raises NoTableError, or
        NotFoundError for a number out of range."""
        if not 0 <= number <= 0xFFFF:
            raise NotFoundError(Code.NOT_FOUND, None, f"row {number}: out of range")
        status, length = ctypes.c_uint16(), ctypes.c_uint16()
        code, key2, key3, label = _output(), _output(), _output(), _output()
        result = self._dll.KORTAB_LectureEnregistrement(ctypes.byref(status), _input(table),
                                                        number, code, key2, key3,
                                                        ctypes.byref(length), label)
        if result != Code.OK:
            self._raise(result, status.value, f"row {table!r} {number}")
        return Row(_text(code), _text(key2), _text(key3),
                   decode(label.raw[:min(length.value, TEXT_SIZE - 1)]), _as_code(status.value))

    def rows(self, table: _Text) -> Iterator[Row]:
        """Every row of ``table`` in order. Raises NoTableError (when the
        iteration starts) for a table that does not exist."""
        number = 1
        while number <= 0xFFFF:
            try:
                yield self.row(table, number)
            except NotFoundError:
                return
            number += 1

    def tables(self) -> Iterator[Row]:
        """The rows of NOM_TABLE: each table's name (code) and description (label)."""
        return self.rows("NOM_TABLE")

    def convert(self, data: Union[bytes, bytearray]) -> bytes:
        """``data`` passed through the library's conversion table (1 to 32,767
        bytes). Raises NotFoundError for no bytes, KortabError for too many."""
        source = bytes(data)
        if len(source) > CONVERT_MAX:
            raise KortabError(Code.PARAM, None, f"convert: {len(source)} bytes, at most {CONVERT_MAX}")
        source_buffer = ctypes.create_string_buffer(source, max(len(source), 1))
        destination = ctypes.create_string_buffer(len(source) + 1)
        result = self._dll.KORTAB_ISO8859EnEditable(source_buffer, len(source), destination)
        if result != Code.OK:
            self._raise(result, None, "convert")
        return destination.raw[:len(source)]


_default: Optional[Library] = None
_default_lock = threading.Lock()


def load(path: Optional[str] = None) -> Library:
    """Loads the library that the module's functions use from now on."""
    global _default
    with _default_lock:
        _default = Library(path)
        return _default


def _library() -> Library:
    global _default
    with _default_lock:
        if _default is None:
            _default = Library()
        return _default


def version() -> Version:
    """See Library.version."""
    return _library().version()


def status() -> int:
    """See Library.status."""
    return _library().status()


def tables() -> Iterator[Row]:
    """See Library.tables."""
    return _library().tables()


def info(table: _Text) -> Info:
    """See Library.info."""
    return _library().info(table)


def label(table: _Text, code: _Text, key2: _Text = "", key3: _Text = "") -> str:
    """See Library.label."""
    return _library().label(table, code, key2, key3)


def row(table: _Text, number: int) -> Row:
    """See Library.row."""
    return _library().row(table, number)


def rows(table: _Text) -> Iterator[Row]:
    """See Library.rows."""
    return _library().rows(table)


def convert(data: Union[bytes, bytearray]) -> bytes:
    """See Library.convert."""
    return _library().convert(data)
