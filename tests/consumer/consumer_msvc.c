/* A client as MSVC builds it: compiled in MSVC mode and linked against the
   ZIP's kortab.lib, with no C runtime at all. It reaches the five exports
   through the import library and writes with the Win32 API alone, declared
   here, so that it needs nothing but kortab.h and the system's DLLs. */
#include "kortab.h"

__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *bytes, unsigned long count,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

#define STD_OUTPUT_HANDLE ((unsigned long)-11)

static void Write(const char *text) {
  unsigned long length = 0, written = 0;
  while (text[length] != '\0') ++length;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, 0);
}

static void WriteNumber(unsigned value) {
  char digits[8];
  int at = 7;
  digits[at] = '\0';
  do {
    digits[--at] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0 && at > 0);
  Write(digits + at);
}

static void Fail(const char *export_name, uint16_t result) {
  Write(export_name);
  Write(" returned ");
  WriteNumber(result);
  Write("\n");
  ExitProcess(1);
}

/* Static, not on the stack: a frame over a page would call the C runtime's
   stack probe, which this program does not have. */
static char version[KORTAB_TEXT_SIZE], checksum[KORTAB_TEXT_SIZE];
static char description[KORTAB_TEXT_SIZE], field[KORTAB_TEXT_SIZE];
static char code_out[KORTAB_TEXT_SIZE], key2_out[KORTAB_TEXT_SIZE], key3_out[KORTAB_TEXT_SIZE];
static char label[KORTAB_TEXT_SIZE];

/* The program's entry point: there is no C runtime to call a main. */
void Start(void) {
  uint16_t status = 0, count = 0, rows = 0, largest = 0, length = 0;
  char copy[8];
  char g01[] = "G01", g05[] = "G05 ", code[] = "Da", key2[] = "", key3[] = "";
  uint16_t result;

  if ((result = KORTAB_VersionTables(&status, version, checksum, &count)) != TAB_OK)
    Fail("KORTAB_VersionTables", result);
  Write("msvc: ");
  Write(version);
  Write(", ");
  WriteNumber(count);
  Write(" tables\n");

  if ((result = KORTAB_InfosSurTable(&status, g05, description, field, &rows, &largest)) != TAB_OK)
    Fail("KORTAB_InfosSurTable", result);
  Write("msvc: G05 ");
  WriteNumber(rows);
  Write(" rows\n");

  if ((result = KORTAB_LectureLibelle(&status, g05, code, key2, key3, &length, label)) != TAB_OK)
    Fail("KORTAB_LectureLibelle", result);
  Write("msvc: G05 Da = ");
  Write(label);
  Write("\n");

  if ((result = KORTAB_LectureEnregistrement(&status, g01, 2, code_out, key2_out, key3_out,
                                             &length, label)) != TAB_OK)
    Fail("KORTAB_LectureEnregistrement", result);
  Write("msvc: G01 row 2 = ");
  Write(code_out);
  Write(" ");
  Write(label);
  Write("\n");

  if ((result = KORTAB_ISO8859EnEditable("Carte", 5, copy)) != TAB_OK)
    Fail("KORTAB_ISO8859EnEditable", result);
  Write("msvc: converted ");
  Write(copy);
  Write("\n");
  ExitProcess(0);
}
