// The library as a client program meets it: loaded at run time by its file
// name, the five exports reached only through what the system loader hands
// back (on Windows by ordinal and by name). No library code is linked in; the
// public header supplies the function types alone. No dictionary file exists
// where the test runs, so every query answers from the built-in dictionary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kortab.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
// kortab.dll from this program's own folder, as an installed client finds it.
void* OpenLibrary() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // Zero means the call failed, and a result equal to the buffer size means the path was cut, so
  // its last part could not be relied on to name this program.
  if (length == 0 || length == MAX_PATH) return nullptr;
  // The last backslash ends the folder part. It is kept, and the program's file name behind it is
  // replaced by the library's.
  char* folder_end = std::strrchr(path, '\\');
  if (folder_end == nullptr) return nullptr;
  std::strcpy(folder_end + 1, "kortab.dll");
  return reinterpret_cast<void*>(LoadLibraryA(path));
}

// The system keeps one last error per thread, and later calls can overwrite it, so this has to run
// directly after the failed load.
std::string LoadError() { return "system error " + std::to_string(GetLastError()); }

void* ByName(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* ByOrdinal(void* library, int ordinal) {
  // An ordinal travels in the low word of the name pointer, with the high word zero.
  // GetProcAddress tells by this that it was given a number and not a string.
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}
#else
// libkortab.so by name, through the loader's search path.
void* OpenLibrary() { return dlopen("libkortab.so", RTLD_NOW | RTLD_LOCAL); }

std::string LoadError() {
  // dlerror returns null when no error is pending, and a std::string must not be built from null.
  const char* error = dlerror();
  return error != nullptr ? error : "";
}

void* ByName(void* library, const char* name) { return dlsym(library, name); }
#endif

struct Export {
  // Compared on Windows alone; dlsym has no lookup by ordinal.
  int ordinal;
  const char* name;
};

// The export list, src/api/kortab.def.
constexpr Export kExports[] = {
#include "kortab_exports.inc"
};

// The library's Windows-1252 text as UTF-8, for comparison with readable
// expectations; the texts checked here stay within ISO 8859-1.
std::string Utf8(const char* text) {
  std::string out;
  // The bytes are read as unsigned because plain char may be signed: 0xE9 would then be negative
  // and pass the test for ASCII.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p));
    } else {
      // Two-byte UTF-8: the top two bits go into the lead byte and the low six into the second.
      // 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (*p >> 6)));
      out.push_back(static_cast<char>(0x80 | (*p & 0x3F)));
    }
  }
  return out;
}

class Library : public testing::Test {
 protected:
  // Runs once per test suite, not per test. A failed load is only recorded here, with its message
  // taken at once; SetUp then reports it for each test.
  static void SetUpTestSuite() {
    library_ = OpenLibrary();
    if (library_ == nullptr) {
      load_error_ = LoadError();
      return;
    }
    // decltype does not evaluate its operand, so the header's declaration supplies the pointer
    // type without a reference that the linker would have to resolve. If the header and the
    // library disagree, the compiler cannot notice.
    version_tables_ =
        reinterpret_cast<decltype(&KORTAB_VersionTables)>(ByName(library_, "KORTAB_VersionTables"));
    infos_sur_table_ =
        reinterpret_cast<decltype(&KORTAB_InfosSurTable)>(ByName(library_, "KORTAB_InfosSurTable"));
    lecture_libelle_ = reinterpret_cast<decltype(&KORTAB_LectureLibelle)>(
        ByName(library_, "KORTAB_LectureLibelle"));
    lecture_enregistrement_ = reinterpret_cast<decltype(&KORTAB_LectureEnregistrement)>(
        ByName(library_, "KORTAB_LectureEnregistrement"));
    conversion_ = reinterpret_cast<decltype(&KORTAB_ISO8859EnEditable)>(
        ByName(library_, "KORTAB_ISO8859EnEditable"));
  }

  // A fatal failure here keeps the test body from running, so the tests can call through the
  // pointers without checking them for null.
  void SetUp() override {
    ASSERT_NE(library_, nullptr) << "the library could not be loaded: " << load_error_;
    ASSERT_NE(version_tables_, nullptr);
    ASSERT_NE(infos_sur_table_, nullptr);
    ASSERT_NE(lecture_libelle_, nullptr);
    ASSERT_NE(lecture_enregistrement_, nullptr);
    ASSERT_NE(conversion_, nullptr);
  }

  static inline void* library_ = nullptr;
  static inline std::string load_error_;
  static inline decltype(&KORTAB_VersionTables) version_tables_ = nullptr;
  static inline decltype(&KORTAB_InfosSurTable) infos_sur_table_ = nullptr;
  static inline decltype(&KORTAB_LectureLibelle) lecture_libelle_ = nullptr;
  static inline decltype(&KORTAB_LectureEnregistrement) lecture_enregistrement_ = nullptr;
  static inline decltype(&KORTAB_ISO8859EnEditable) conversion_ = nullptr;
};

TEST_F(Library, ExportsEachNameAndOrdinalAsTheSameFunction) {
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.name);
    void* by_name = ByName(library_, e.name);
    EXPECT_NE(by_name, nullptr);
#ifdef _WIN32
    EXPECT_EQ(ByOrdinal(library_, e.ordinal), by_name);
#endif
  }
#ifdef _WIN32
  int after_last = 0;
  for (const Export& e : kExports) after_last = std::max(after_last, e.ordinal + 1);
  // The ordinal one past the highest listed must be empty, which catches an export added to the
  // library but not to the list.
  EXPECT_EQ(ByOrdinal(library_, after_last), nullptr);
#endif
  // Undecorated names only: no stdcall suffix to guess at.
  EXPECT_EQ(ByName(library_, "KORTAB_VersionTables@16"), nullptr);
}

TEST_F(Library, VersionTablesAnswersFromTheBuiltInDictionary) {
  // The outputs start with values that the checks below would reject, so an output left unwritten
  // fails the test.
  uint16_t status = 99, table_count = 0;
  char version[KORTAB_TEXT_SIZE] = "x", checksum[KORTAB_TEXT_SIZE] = "x";
  ASSERT_EQ(version_tables_(&status, version, checksum, &table_count), TAB_OK);
  // The return value and the status answer different questions: the query succeeded, while the
  // status says that no dictionary file could be opened.
  EXPECT_EQ(status, TAB_ERR_FILE_OPEN);
  EXPECT_STREQ(version, "Version : 01.07 - 06/11/2001");
  // "SHA-1 : " is 8 characters and the digest's 20 bytes are 40 in hexadecimal, 48 together.
  EXPECT_EQ(std::strlen(checksum), 48u);
  EXPECT_EQ(std::strncmp(checksum, "SHA-1 : ", 8), 0) << checksum;
  EXPECT_EQ(table_count, 29);
}

TEST_F(Library, LectureLibelleMatchesCodesKeysAndWildcards) {
  struct Case {
    const char* table;
    const char* code;
    const char* key2;
    uint16_t result;
    const char* label;
  };
  // Table names and codes are case-sensitive, but a wrong table and a wrong code give different
  // results. Code 99 is found under key2 "7" through a wildcard, while code 30 has no row for "2".
  // Blanks at the end of a name, code or key do not count.
  const Case cases[] = {
      {"G05", "Da", "", TAB_OK, "Assistant "},
      {"G05", "dA", "", TAB_NOT_FOUND, ""},
      {"G102", "30", "3", TAB_OK, "Zone B"},
      {"G102", "99", "7", TAB_OK, "Non définie"},
      {"G102", "30", "2", TAB_NOT_FOUND, ""},
      {"g05", "Da", "", TAB_ERR_NO_TABLE, ""},
      {"G999 ", "Version  ", " ", TAB_OK, "Version : 01.07 - 06/11/2001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "/" + c.code + "/" + c.key2);
    // The call gets writable copies made anew for each case, so nothing it might do to them
    // reaches the case table or the next case.
    std::string table = c.table, code = c.code, key2 = c.key2, key3;
    uint16_t status = 99, label_length = 99;
    char label[KORTAB_TEXT_SIZE] = "x";
    EXPECT_EQ(lecture_libelle_(&status, table.data(), code.data(), key2.data(), key3.data(),
                               &label_length, label),
              c.result);
    EXPECT_EQ(status, TAB_ERR_FILE_OPEN);
    EXPECT_EQ(Utf8(label), c.label);
    // The length counts the library's own bytes and is compared with the label before conversion:
    // "Non définie" is 11 bytes here but 12 in UTF-8.
    EXPECT_EQ(label_length, std::strlen(label));
  }
}

TEST_F(Library, ConversionCopiesTheBytes) {
  const char source[] = {'A', '\0', '\xE9'};
  // Filled with x so that the fourth byte shows whether the call ends the copy with a zero. The
  // NUL inside the source must not stop the copy, which is why the check uses memcmp and not a
  // string comparison.
  char destination[4] = {'x', 'x', 'x', 'x'};
  ASSERT_EQ(conversion_(source, 3, destination), TAB_OK);
  EXPECT_EQ(std::memcmp(destination, "A\0\xE9\0", 4), 0);
}

struct TableCase {
  const char* name;
  const char* description;
  const char* field_name;
  // The counts in the table below add up to 734, the number of lines in the built-in text with its
  // Checksum row, which is one of the two rows of G999. NOM_TABLE and NOM_CHAMP have 29 rows, as
  // many as there are tables.
  uint16_t rows;
};

// Every table of the built-in dictionary, in its order.
const TableCase kTables[] = {
    {"NOM_TABLE", "Noms des tables", "Nom de la table", 29},
    {"NOM_CHAMP", "Noms des champs", "Nom du champ", 29},
    {"G00", "Codes langues", "Langue(s)", 136},
    {"G01", "Catégories cartes", "Catégorie carte", 6},
    {"G02", "Types de cartes QEM", "Type de carte QEM", 5},
    {"G03", "Codes civilité", "Code civilité", 39},
    {"G04", "Niveaux de responsabilité", "Niveau de responsabilité", 3},
    {"G05", "Tableaux des Pharmaciens", "Tableau Pharmacien", 13},
    {"G06", "Codes civilité abrégés", "Code civilité", 39},
    {"G07", "Types d'identifiant structure", "Type d'identifiant structure", 4},
    {"G08", "Types d'identifiant porteur", "Type d'identifiant porteur", 9},
    {"G09", "Codes départements", "Département", 118},
    {"G11", "Natures de qualification", "Nature de qualification", 9},
    {"G12", "Spécialités", "Spécialité", 92},
    {"G13", "Orientations particulières", "Orientation(s) particulière(s)", 2},
    {"G14", "Situations professionnelles", "Situation professionnelle", 13},
    {"G15", "Professions", "Profession", 15},
    {"G16", "Professions en formation", "Future profession", 4},
    {"G17", "Modes d'exercice", "Mode d'exercice", 4},
    {"G18", "Attributions complémentaires", "Attribution(s) complémentaire(s)", 10},
    {"G19", "Secteurs d'activité", "Secteur d'activité", 34},
    {"G20", "Spécialisations", "Spécialisation", 13},
    {"G21", "Formes juridiques", "Forme juridique", 13},
    {"G100", "Spécialités Assurance Maladie", "Spécialité Assurance Maladie", 55},
    {"G101", "Codes conventionnels", "Code conventionnel", 5},
    {"G102", "Codes zones tarifaires", "Zone tarifaire", 20},
    {"G103", "Codes Indemnités kilométriques", "Indemnité kilométrique", 5},
    {"G104", "Codes Agréments", "Agrément(s)", 8},
    {"G999", "Informations fichier", "Informations fichier", 2},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TableCase. Without it a failure would print the bytes of the struct.
void PrintTo(const TableCase& t, std::ostream* out) { *out << t.name; }

// Library already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class EveryTable : public Library, public testing::WithParamInterface<TableCase> {};

TEST_P(EveryTable, InfosSurTableGivesDescriptionFieldNameAndRowCount) {
  const TableCase& t = GetParam();
  std::string table = t.name;
  uint16_t status = 99, rows = 0, max_row_size = 0;
  char description[KORTAB_TEXT_SIZE] = "x", field_name[KORTAB_TEXT_SIZE] = "x";
  ASSERT_EQ(infos_sur_table_(&status, table.data(), description, field_name, &rows, &max_row_size),
            TAB_OK);
  EXPECT_EQ(status, TAB_ERR_FILE_OPEN);
  EXPECT_EQ(Utf8(description), t.description);
  EXPECT_EQ(Utf8(field_name), t.field_name);
  EXPECT_EQ(rows, t.rows);
  EXPECT_GT(max_row_size, 5);

  // The row count is what the rows themselves bear out: the last one is
  // there and the one after it is not.
  char code[KORTAB_TEXT_SIZE], key2[KORTAB_TEXT_SIZE], key3[KORTAB_TEXT_SIZE];
  char label[KORTAB_TEXT_SIZE];
  uint16_t label_length = 0;
  // Rows are numbered from 1, so the count is itself the number of the last row. For G04, with 3
  // rows, row 3 is found and row 4 is not.
  EXPECT_EQ(lecture_enregistrement_(&status, table.data(), t.rows, code, key2, key3,
                                    &label_length, label),
            TAB_OK);
  EXPECT_EQ(lecture_enregistrement_(&status, table.data(), static_cast<uint16_t>(t.rows + 1), code,
                                    key2, key3, &label_length, label),
            TAB_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, EveryTable, testing::ValuesIn(kTables),
                         [](const testing::TestParamInfo<TableCase>& param) {
                           // GoogleTest accepts only letters, digits and underscores in this name
                           // and needs it to be unique; the table names meet both conditions.
                           return std::string(param.param.name);
                         });

}  // namespace
