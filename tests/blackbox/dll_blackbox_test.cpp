// The library as a client program meets it: loaded at run time by its file
// name, the five exports reached only through what the system loader hands
// back (on Windows by ordinal and by name). No library code is linked in; the
// public header supplies the function types alone. No dictionary file exists
// where the test runs, so every query answers from the built-in dictionary.
// Every call goes through Call(), which checks that the export returns with
// the stack pointer where the caller had it: on 32-bit x86 the standard
// calling convention has the callee pop its own arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kortab.h"

#include "support/shared_library.h"

namespace {

using test_support::ByName;
using test_support::LoadError;
using test_support::OpenLibrary;

#ifdef _WIN32
void* ByOrdinal(void* library, int ordinal) {
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}
#endif

// The stack pointer at this point, on 32-bit x86 Windows, where the callee of
// the standard calling convention pops its own arguments. The memory clobber
// keeps the compiler from moving the call's argument pushes across the read.
// Elsewhere the caller owns its stack and may pop a call's arguments when it
// likes, so there is nothing to check.
#if defined(_WIN32) && defined(__i386__)
#define READ_STACK_POINTER(value) __asm__ volatile("movl %%esp, %0" : "=r"(value) : : "memory")
#else
#define READ_STACK_POINTER(value) ((value) = 0)
#endif

// Calls an export through a pointer of its declared type and checks that the
// stack pointer is where it was: an export that pops more or fewer bytes than
// its parameters take leaves it elsewhere, and a 32-bit caller then crashes.
template <typename Function, typename... Arguments>
uint16_t Call(Function* function, Arguments... arguments) {
  uintptr_t before = 0, after = 0;
  READ_STACK_POINTER(before);
  const uint16_t result = function(arguments...);
  READ_STACK_POINTER(after);
  EXPECT_EQ(after, before) << "the call moved the stack pointer by "
                           << static_cast<intptr_t>(after - before) << " bytes";
  return result;
}

// The bytes that the parameters of a function of this type take on the stack
// on 32-bit x86, where each takes a whole slot: the N of a decorated name.
template <typename Result, typename... Parameters>
constexpr std::size_t ParameterBytes(Result (KORTAB_CALL*)(Parameters...)) {
  return (((sizeof(Parameters) + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*)) + ... + 0);
}

// One query of each export that answers TAB_OK, through a pointer that the
// loader gave, cast to the export's declared type.
uint16_t AskVersion(void* function) {
  uint16_t status = 0, table_count = 0;
  char version[KORTAB_TEXT_SIZE], checksum[KORTAB_TEXT_SIZE];
  return Call(reinterpret_cast<decltype(&KORTAB_VersionTables)>(function), &status, version,
              checksum, &table_count);
}

uint16_t AskInfos(void* function) {
  uint16_t status = 0, rows = 0, size = 0;
  char table[] = "G999", description[KORTAB_TEXT_SIZE], field_name[KORTAB_TEXT_SIZE];
  return Call(reinterpret_cast<decltype(&KORTAB_InfosSurTable)>(function), &status, table,
              description, field_name, &rows, &size);
}

uint16_t AskLabel(void* function) {
  uint16_t status = 0, length = 0;
  char table[] = "G05", code[] = "Da", key2[] = "", key3[] = "", label[KORTAB_TEXT_SIZE];
  return Call(reinterpret_cast<decltype(&KORTAB_LectureLibelle)>(function), &status, table, code,
              key2, key3, &length, label);
}

uint16_t AskRow(void* function) {
  uint16_t status = 0, length = 0;
  char table[] = "G999", code[KORTAB_TEXT_SIZE], key2[KORTAB_TEXT_SIZE], key3[KORTAB_TEXT_SIZE];
  char label[KORTAB_TEXT_SIZE];
  return Call(reinterpret_cast<decltype(&KORTAB_LectureEnregistrement)>(function), &status, table,
              uint16_t{2}, code, key2, key3, &length, label);
}

uint16_t AskConversion(void* function) {
  char destination[3];
  return Call(reinterpret_cast<decltype(&KORTAB_ISO8859EnEditable)>(function), "AB", uint16_t{2},
              destination);
}

struct Export {
  int ordinal;
  const char* name;
};

// The export list, src/api/kortab.def.
constexpr Export kExports[] = {
#include "kortab_exports.inc"
};

// What the test knows of each export beyond the list: its parameters' bytes
// and one query of it.
struct ExportQuery {
  const char* name;
  std::size_t parameter_bytes;
  uint16_t (*ask)(void* function);
};

const ExportQuery kQueries[] = {
    {"KORTAB_VersionTables", ParameterBytes(&KORTAB_VersionTables), AskVersion},
    {"KORTAB_InfosSurTable", ParameterBytes(&KORTAB_InfosSurTable), AskInfos},
    {"KORTAB_LectureLibelle", ParameterBytes(&KORTAB_LectureLibelle), AskLabel},
    {"KORTAB_LectureEnregistrement", ParameterBytes(&KORTAB_LectureEnregistrement), AskRow},
    {"KORTAB_ISO8859EnEditable", ParameterBytes(&KORTAB_ISO8859EnEditable), AskConversion},
};

const ExportQuery* QueryOf(const char* name) {
  for (const ExportQuery& q : kQueries) {
    if (std::strcmp(q.name, name) == 0) return &q;
  }
  return nullptr;
}

// The library's Windows-1252 text as UTF-8, for comparison with readable
// expectations; the texts checked here stay within ISO 8859-1.
std::string Utf8(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p));
    } else {
      out.push_back(static_cast<char>(0xC0 | (*p >> 6)));
      out.push_back(static_cast<char>(0x80 | (*p & 0x3F)));
    }
  }
  return out;
}

class Library : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_ = OpenLibrary();
    if (library_ == nullptr) {
      load_error_ = LoadError();
      return;
    }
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
    const ExportQuery* query = QueryOf(e.name);
    ASSERT_NE(query, nullptr) << "no query of this export in the test";
    void* by_name = ByName(library_, e.name);
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(query->ask(by_name), TAB_OK);
#ifdef _WIN32
    void* by_ordinal = ByOrdinal(library_, e.ordinal);
    ASSERT_EQ(by_ordinal, by_name);
    EXPECT_EQ(query->ask(by_ordinal), TAB_OK);
#endif
    // Undecorated names only: no stdcall suffix to guess at, in either spelling.
    const std::string decorated = std::string(e.name) + "@" + std::to_string(query->parameter_bytes);
    EXPECT_EQ(ByName(library_, decorated.c_str()), nullptr) << decorated;
    EXPECT_EQ(ByName(library_, ("_" + decorated).c_str()), nullptr) << decorated;
  }
#ifdef _WIN32
  int after_last = 0;
  for (const Export& e : kExports) after_last = std::max(after_last, e.ordinal + 1);
  EXPECT_EQ(ByOrdinal(library_, after_last), nullptr);
#endif
}

#ifdef _WIN32
// A 16-bit argument takes a whole register or stack slot, and Windows leaves
// what lies above its 16 bits to the caller: Visual Basic and Delphi callers
// pass whatever was there. The export must look at the low 16 bits alone.
TEST_F(Library, SixteenBitArgumentsIgnoreTheRestOfTheirSlot) {
  using WideRow = uint16_t(KORTAB_CALL*)(uint16_t*, char*, uintptr_t, char*, char*, char*,
                                         uint16_t*, char*);
  using WideLength = uint16_t(KORTAB_CALL*)(const char*, uintptr_t, char*);
  static_assert(ParameterBytes(WideRow{}) == ParameterBytes(&KORTAB_LectureEnregistrement));
  static_assert(ParameterBytes(WideLength{}) == ParameterBytes(&KORTAB_ISO8859EnEditable));
  const auto wide_row = reinterpret_cast<WideRow>(reinterpret_cast<void*>(lecture_enregistrement_));
  const auto wide_length = reinterpret_cast<WideLength>(reinterpret_cast<void*>(conversion_));
  const uintptr_t junk = ~uintptr_t{0xFFFF};

  struct Case {
    uintptr_t row;
    uint16_t result;
    const char* code;
  };
  const Case rows[] = {{junk | 2, TAB_OK, "Checksum"}, {junk | 1, TAB_OK, "Version"},
                       {junk, TAB_NOT_FOUND, ""}, {junk | 3, TAB_NOT_FOUND, ""}};
  for (const Case& c : rows) {
    SCOPED_TRACE(c.row);
    uint16_t status = 99, length = 99;
    char table[] = "G999", code[KORTAB_TEXT_SIZE], key2[KORTAB_TEXT_SIZE];
    char key3[KORTAB_TEXT_SIZE], label[KORTAB_TEXT_SIZE];
    EXPECT_EQ(Call(wide_row, &status, table, c.row, code, key2, key3, &length, label), c.result);
    EXPECT_STREQ(code, c.code);
  }

  const char source[] = "ABCD";
  char destination[8] = "xxxxxxx";
  EXPECT_EQ(Call(wide_length, source, junk | 3, destination), TAB_OK);
  EXPECT_EQ(std::memcmp(destination, "ABC\0xxx", 7), 0);
  EXPECT_EQ(Call(wide_length, source, junk, destination), TAB_NOT_FOUND);
  EXPECT_EQ(Call(wide_length, source, junk | 0x8000, destination), TAB_ERR_PARAM);
}
#endif

TEST_F(Library, VersionTablesAnswersFromTheBuiltInDictionary) {
  uint16_t status = 99, table_count = 0;
  char version[KORTAB_TEXT_SIZE] = "x", checksum[KORTAB_TEXT_SIZE] = "x";
  ASSERT_EQ(Call(version_tables_, &status, version, checksum, &table_count), TAB_OK);
  EXPECT_EQ(status, TAB_ERR_FILE_OPEN);
  EXPECT_STREQ(version, "Version : 01.07 - 06/11/2001");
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
    std::string table = c.table, code = c.code, key2 = c.key2, key3;
    uint16_t status = 99, label_length = 99;
    char label[KORTAB_TEXT_SIZE] = "x";
    EXPECT_EQ(Call(lecture_libelle_, &status, table.data(), code.data(), key2.data(), key3.data(),
                               &label_length, label),
              c.result);
    EXPECT_EQ(status, TAB_ERR_FILE_OPEN);
    EXPECT_EQ(Utf8(label), c.label);
    EXPECT_EQ(label_length, std::strlen(label));
  }
}

TEST_F(Library, ConversionCopiesTheBytes) {
  const char source[] = {'A', '\0', '\xE9'};
  char destination[4] = {'x', 'x', 'x', 'x'};
  ASSERT_EQ(Call(conversion_, source, uint16_t{3}, destination), TAB_OK);
  EXPECT_EQ(std::memcmp(destination, "A\0\xE9\0", 4), 0);
}

// One row of the built-in dictionary as its source file holds it.
struct FileRow {
  std::string table, code, key2, key3, label;
};

// data/DICO-FR.KOR split as the format says: one line per row, tab-separated
// fields of which the fifth (the declared label length) is not kept, carriage
// returns dropped.
std::vector<FileRow> ReadDictionarySource() {
  std::ifstream in(KORTAB_DICTIONARY_SOURCE, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<FileRow> rows;
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\t') {
      fields.emplace_back();
    } else if (c != '\n') {
      fields.back().push_back(c);
    } else {
      fields.resize(6);
      rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[5]});
      fields.assign(1, "");
    }
  }
  return rows;
}

// A stored key matches the key asked for when it is the same text or begins
// with "*".
bool KeyMatches(const std::string& stored, const std::string& asked) {
  return stored == asked || (!stored.empty() && stored[0] == '*');
}

// Output buffers filled with a mark, so that a write past what the library
// should write shows.
constexpr char kMark = 0x5A;
constexpr uint16_t kNumberMark = 0xA5A5;

struct TextOut {
  char bytes[KORTAB_TEXT_SIZE];
  TextOut() { std::memset(bytes, kMark, sizeof bytes); }
  std::string Text() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
  // Nothing written after the text's NUL.
  bool MarkKeptAfterText() const {
    for (std::size_t i = Text().size() + 1; i < sizeof bytes; ++i) {
      if (bytes[i] != kMark) return false;
    }
    return true;
  }
};

// A 16-bit output between two marked neighbours.
struct NumberOut {
  uint16_t slots[3] = {kNumberMark, kNumberMark, kNumberMark};
  uint16_t* Pointer() { return &slots[1]; }
  uint16_t Value() const { return slots[1]; }
  bool NeighboursKept() const { return slots[0] == kNumberMark && slots[2] == kNumberMark; }
};

// Every table and every row of the built-in dictionary answers what its
// source file holds, byte for byte, and each query writes its outputs and
// nothing beside them.
TEST_F(Library, EveryRowAnswersWhatTheDictionarySourceHolds) {
  const std::vector<FileRow> rows = ReadDictionarySource();
  ASSERT_GT(rows.size(), 100u) << "cannot read " << KORTAB_DICTIONARY_SOURCE;

  // The label of the first row of `table` that matches code, key2 and key3.
  auto first_match = [&](const std::string& table, const FileRow& key) -> const FileRow* {
    for (const FileRow& row : rows) {
      if (row.table == table && row.code == key.code && KeyMatches(row.key2, key.key2) &&
          KeyMatches(row.key3, key.key3)) {
        return &row;
      }
    }
    return nullptr;
  };

  std::size_t tables = 0;
  for (std::size_t first = 0; first < rows.size(); ++tables) {
    std::string table = rows[first].table;
    SCOPED_TRACE(table);
    std::size_t end = first;
    uint16_t max_row_size = 0;
    for (; end < rows.size() && rows[end].table == table; ++end) {
      const FileRow& row = rows[end];
      const std::size_t size = row.table.size() + row.code.size() + row.key2.size() +
                               row.key3.size() + row.label.size() + 5;
      if (size > max_row_size) max_row_size = static_cast<uint16_t>(size);
    }

    NumberOut status, row_count, row_size;
    TextOut description, field_name;
    ASSERT_EQ(Call(infos_sur_table_, status.Pointer(), table.data(), description.bytes,
                   field_name.bytes, row_count.Pointer(), row_size.Pointer()),
              TAB_OK);
    EXPECT_EQ(row_count.Value(), end - first);
    EXPECT_EQ(row_size.Value(), max_row_size);
    const FileRow* described = first_match("NOM_TABLE", {"", table, "", "", ""});
    const FileRow* named = first_match("NOM_CHAMP", {"", table, "", "", ""});
    ASSERT_TRUE(described != nullptr && named != nullptr);
    EXPECT_EQ(description.Text(), described->label);
    EXPECT_EQ(field_name.Text(), named->label);
    EXPECT_TRUE(status.NeighboursKept() && row_count.NeighboursKept() && row_size.NeighboursKept());
    EXPECT_TRUE(description.MarkKeptAfterText() && field_name.MarkKeptAfterText());

    for (std::size_t r = first; r < end; ++r) {
      const FileRow& row = rows[r];
      SCOPED_TRACE(row.code);
      NumberOut length;
      TextOut code, key2, key3, label;
      ASSERT_EQ(Call(lecture_enregistrement_, status.Pointer(), table.data(),
                     static_cast<uint16_t>(r - first + 1), code.bytes, key2.bytes, key3.bytes,
                     length.Pointer(), label.bytes),
                TAB_OK);
      EXPECT_EQ(code.Text(), row.code);
      EXPECT_EQ(key2.Text(), row.key2);
      EXPECT_EQ(key3.Text(), row.key3);
      EXPECT_EQ(label.Text(), row.label);
      EXPECT_EQ(length.Value(), row.label.size());
      EXPECT_TRUE(code.MarkKeptAfterText() && key2.MarkKeptAfterText() &&
                  key3.MarkKeptAfterText() && label.MarkKeptAfterText());
      EXPECT_TRUE(length.NeighboursKept() && status.NeighboursKept());

      // The row's own keys find the first row that they match: this one,
      // unless a row before it answers for them.
      std::string asked_code = row.code, asked_key2 = row.key2, asked_key3 = row.key3;
      TextOut found;
      ASSERT_EQ(Call(lecture_libelle_, status.Pointer(), table.data(), asked_code.data(),
                     asked_key2.data(), asked_key3.data(), length.Pointer(), found.bytes),
                TAB_OK);
      EXPECT_EQ(found.Text(), first_match(table, row)->label);
      EXPECT_TRUE(found.MarkKeptAfterText() && length.NeighboursKept());
    }
    first = end;
  }

  NumberOut status, table_count;
  TextOut version, checksum;
  ASSERT_EQ(Call(version_tables_, status.Pointer(), version.bytes, checksum.bytes,
                 table_count.Pointer()),
            TAB_OK);
  EXPECT_EQ(table_count.Value(), tables);
  EXPECT_EQ(version.Text(), first_match("G999", {"", "Version", "", "", ""})->label);
  EXPECT_EQ(checksum.Text(), first_match("G999", {"", "Checksum", "", "", ""})->label);
  EXPECT_TRUE(status.NeighboursKept() && table_count.NeighboursKept());
  EXPECT_TRUE(version.MarkKeptAfterText() && checksum.MarkKeptAfterText());
}

struct TableCase {
  const char* name;
  const char* description;
  const char* field_name;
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

void PrintTo(const TableCase& t, std::ostream* out) { *out << t.name; }

class EveryTable : public Library, public testing::WithParamInterface<TableCase> {};

TEST_P(EveryTable, InfosSurTableGivesDescriptionFieldNameAndRowCount) {
  const TableCase& t = GetParam();
  std::string table = t.name;
  uint16_t status = 99, rows = 0, max_row_size = 0;
  char description[KORTAB_TEXT_SIZE] = "x", field_name[KORTAB_TEXT_SIZE] = "x";
  ASSERT_EQ(Call(infos_sur_table_, &status, table.data(), description, field_name, &rows, &max_row_size),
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
  EXPECT_EQ(Call(lecture_enregistrement_, &status, table.data(), t.rows, code, key2, key3,
                                    &label_length, label),
            TAB_OK);
  EXPECT_EQ(Call(lecture_enregistrement_, &status, table.data(), static_cast<uint16_t>(t.rows + 1), code,
                                    key2, key3, &label_length, label),
            TAB_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, EveryTable, testing::ValuesIn(kTables),
                         [](const testing::TestParamInfo<TableCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
