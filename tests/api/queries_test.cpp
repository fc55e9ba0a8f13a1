// The four table queries, as a client program sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/library_state.h"
#include "support/seal.h"

namespace {

using kortab::test_support::Seal;

// A writable input text with room to spare, as a client passes it.
struct Input {
  // Large enough for the texts the tests pass through it, a few characters each; the constructor
  // checks no length, so a value must stay under 600 characters with its terminator.
  char text[600];
  explicit Input(const std::string& value) {
    // The Z fill marks the bytes after the terminator, so that a test can see whether trimming
    // wrote past the end of the text.
    std::memset(text, 'Z', sizeof text);
    std::memcpy(text, value.c_str(), value.size() + 1);
  }
};

// An output buffer that starts with a known text: "untouched" afterwards means the query never
// wrote it, while an empty text means the query cleared it. The two outcomes are distinct in the
// tests below.
struct Output {
  char text[KORTAB_TEXT_SIZE];
  Output() { std::strcpy(text, "untouched"); }
};

// What one label query gave back. The 0xBEEF marks are values no test expects, so a number the
// query leaves unwritten shows up in a comparison with 0 or a status code.
struct LabelAnswer {
  uint16_t result;
  uint16_t status = 0xBEEF;
  uint16_t length = 0xBEEF;
  std::string label;
};

// Runs one label query on private writable copies of the inputs, since the query trims them in
// place. A key left out is passed as an empty text, not as a null pointer, which would be refused.
LabelAnswer Label(const std::string& table, const std::string& code, const std::string& key2 = "",
                  const std::string& key3 = "") {
  Input t(table), c(code), k2(key2), k3(key3);
  Output label;
  LabelAnswer answer{};
  answer.status = 0xBEEF;
  answer.length = 0xBEEF;
  answer.result = KORTAB_LectureLibelle(&answer.status, t.text, c.text, k2.text, k3.text,
                                        &answer.length, label.text);
  // Read up to the terminator, so the length the query reports is kept apart and checked on its
  // own.
  answer.label = label.text;
  return answer;
}

// What one row query gave back; here the code and both keys are outputs as well, beside the label.
struct RowAnswer {
  uint16_t result;
  uint16_t status = 0xBEEF;
  uint16_t length = 0xBEEF;
  std::string code, key2, key3, label;
};

// Reads a row by its number, counted from 1. The number is 16 bits wide, so 65535 is the largest
// that can be asked for.
RowAnswer Row(const std::string& table, uint16_t number) {
  Input t(table);
  Output code, key2, key3, label;
  RowAnswer answer{};
  answer.status = 0xBEEF;
  answer.length = 0xBEEF;
  answer.result = KORTAB_LectureEnregistrement(&answer.status, t.text, number, code.text,
                                               key2.text, key3.text, &answer.length, label.text);
  answer.code = code.text;
  answer.key2 = key2.text;
  answer.key3 = key3.text;
  answer.label = label.text;
  return answer;
}

struct InfoAnswer {
  uint16_t result;
  uint16_t status = 0xBEEF;
  uint16_t rows = 0xBEEF;
  uint16_t max_row_size = 0xBEEF;
  std::string description, field_name;
};

// Runs the description query; both texts and both numbers start marked, so a test can tell cleared
// outputs from ones left alone.
InfoAnswer Info(const std::string& table) {
  Input t(table);
  Output description, field_name;
  InfoAnswer answer{};
  answer.status = answer.rows = answer.max_row_size = 0xBEEF;
  answer.result = KORTAB_InfosSurTable(&answer.status, t.text, description.text, field_name.text,
                                       &answer.rows, &answer.max_row_size);
  answer.description = description.text;
  answer.field_name = field_name.text;
  return answer;
}

// Starts each test from a fresh library and leaves one behind, so that neither a loaded dictionary
// nor a prepared failure carries over. With no dictionary file installed, the queries answer from
// the built-in tables.
class BuiltInQueries : public ::testing::Test {
 protected:
  void SetUp() override { kortab::test_support::StartFresh(); }
  void TearDown() override { kortab::test_support::StartFresh(); }
};

TEST_F(BuiltInQueries, VersionTablesGivesTheBuiltInVersionChecksumAndCount) {
  uint16_t status = 0xBEEF, count = 0;
  Output version, checksum;
  ASSERT_EQ(KORTAB_VersionTables(&status, version.text, checksum.text, &count), TAB_OK);
  // The result and the status are separate answers: the query succeeds, while the status reports
  // that the dictionary file could not be opened.
  EXPECT_EQ(status, TAB_ERR_FILE_OPEN);
  EXPECT_STREQ(version.text, "Version : 01.07 - 06/11/2001");
  // 8 characters of "SHA-1 : " and the 40 hexadecimal digits of a SHA-1 digest make 48.
  EXPECT_EQ(std::strlen(checksum.text), 48u);
  EXPECT_EQ(std::string(checksum.text, 8), "SHA-1 : ");
  EXPECT_EQ(count, 29);
}

TEST_F(BuiltInQueries, RowsOfG999ByNumber) {
  RowAnswer first = Row("G999", 1);
  EXPECT_EQ(first.result, TAB_OK);
  EXPECT_EQ(first.status, TAB_ERR_FILE_OPEN);
  EXPECT_EQ(first.code, "Version");
  EXPECT_EQ(first.key2, "");
  EXPECT_EQ(first.key3, "");
  EXPECT_EQ(first.label, "Version : 01.07 - 06/11/2001");
  EXPECT_EQ(first.length, 28);
  RowAnswer second = Row("G999", 2);
  EXPECT_EQ(second.code, "Checksum");
  EXPECT_EQ(second.length, 48);
  // Just below the first row, just past the last of the two, and the largest number the parameter
  // holds. A query that subtracts 1 before checking would wrap on 0.
  for (uint16_t number : {uint16_t{0}, uint16_t{3}, uint16_t{65535}}) {
    RowAnswer out_of_range = Row("G999", number);
    EXPECT_EQ(out_of_range.result, TAB_NOT_FOUND) << number;
    // The joined texts are empty only if each of the four buffers was cleared; one left alone
    // would show "untouched".
    EXPECT_EQ(out_of_range.code + out_of_range.key2 + out_of_range.key3 + out_of_range.label, "");
    EXPECT_EQ(out_of_range.length, 0);
    EXPECT_EQ(out_of_range.status, TAB_ERR_FILE_OPEN);
  }
}

TEST_F(BuiltInQueries, InfosSurTableDescribesEveryTable) {
  InfoAnswer g999 = Info("G999");
  EXPECT_EQ(g999.result, TAB_OK);
  EXPECT_EQ(g999.description, "Informations fichier");
  EXPECT_EQ(g999.field_name, "Informations fichier");
  EXPECT_EQ(g999.rows, 2);
  EXPECT_EQ(g999.max_row_size, 65);
  InfoAnswer meta = Info("NOM_TABLE");
  EXPECT_EQ(meta.description, "Noms des tables");
  EXPECT_EQ(meta.field_name, "Nom de la table");
  // The same 29 that VersionTables reports as its table count.
  EXPECT_EQ(meta.rows, 29);
  EXPECT_EQ(meta.max_row_size, 48);
  InfoAnswer g05 = Info("G05");
  EXPECT_EQ(g05.description, "Tableaux des Pharmaciens");
  EXPECT_EQ(g05.rows, 13);
}

TEST_F(BuiltInQueries, LabelsByCodeWithCaseAndMetaTablesAsTables) {
  LabelAnswer meta = Label("NOM_TABLE", "G999");
  EXPECT_EQ(meta.result, TAB_OK);
  EXPECT_EQ(meta.label, "Informations fichier");
  EXPECT_EQ(meta.length, 20);
  // The stored label ends in a space, which belongs to it and counts: 9 letters and the space make
  // 10.
  EXPECT_EQ(Label("G05", "Da").label, "Assistant ");
  EXPECT_EQ(Label("G05", "Da").length, 10);
  EXPECT_EQ(Label("G05", "DA").result, TAB_OK);
  // Labels come back as single bytes in ISO 8859-1, where E9 is the accented e, not as UTF-8.
  EXPECT_EQ(Label("G05", "Dh").label, "Pharmacien d'un \xE9tablissement de soins");
  LabelAnswer wrong_case = Label("G05", "dA");
  EXPECT_EQ(wrong_case.result, TAB_NOT_FOUND);
  EXPECT_EQ(wrong_case.label, "");
  EXPECT_EQ(wrong_case.length, 0);
  // Table names are compared with their case too, and a wrong one is a missing table, not a
  // missing row.
  EXPECT_EQ(Label("g05", "Da").result, TAB_ERR_NO_TABLE);
}

TEST_F(BuiltInQueries, G102IsKeyedByCodeAndKey2WithAWildcardRow) {
  EXPECT_EQ(Label("G102", "30", "1").label, "Zone C");
  EXPECT_EQ(Label("G102", "30", "3").label, "Zone B");
  EXPECT_EQ(Label("G102", "30", "2").result, TAB_NOT_FOUND);
  // The literal is split because f is a hexadecimal digit: unsplit, the escape would take it in
  // and no longer fit a char.
  EXPECT_EQ(Label("G102", "99", "anything").label, "Non d\xE9" "finie");
  // The wildcard row answers an empty key2 as well as an arbitrary one.
  EXPECT_EQ(Label("G102", "99").label, "Non d\xE9" "finie");
  EXPECT_EQ(Label("G102", "24", "*").result, TAB_NOT_FOUND) << "a * asked for is no wildcard";
}

// An unlisted table is an answered query, unlike a null pointer or a failed load: the status is
// still written and the outputs are cleared rather than left as they were.
TEST_F(BuiltInQueries, UnlistedTableIsNoTableWithStatusWrittenAndOutputsCleared) {
  LabelAnswer label = Label("G10", "01");
  EXPECT_EQ(label.result, TAB_ERR_NO_TABLE);
  EXPECT_EQ(label.status, TAB_ERR_FILE_OPEN);
  EXPECT_EQ(label.label, "");
  EXPECT_EQ(label.length, 0);
  RowAnswer row = Row("G10", 1);
  EXPECT_EQ(row.result, TAB_ERR_NO_TABLE);
  EXPECT_EQ(row.code + row.key2 + row.key3 + row.label, "");
  InfoAnswer info = Info("G10");
  EXPECT_EQ(info.result, TAB_ERR_NO_TABLE);
  EXPECT_EQ(info.description + info.field_name, "");
  // The sum is computed as int, so two 16-bit values cannot wrap to 0; it is 0 only when both are.
  EXPECT_EQ(info.rows + info.max_row_size, 0);
}

TEST_F(BuiltInQueries, TrailingSpacesOfInputsAreTrimmedInTheCallersBuffers) {
  Input table("G999   "), code("Version  "), key2("   "), key3(" ");
  uint16_t status = 0, length = 0;
  Output label;
  ASSERT_EQ(KORTAB_LectureLibelle(&status, table.text, code.text, key2.text, key3.text, &length,
                                  label.text),
            TAB_OK);
  EXPECT_STREQ(label.text, "Version : 01.07 - 06/11/2001");
  // Seven characters and the terminator fill bytes 0 to 7. The three spaces have become zeros, and
  // the Z at byte 8 shows that nothing after the terminator was touched.
  EXPECT_EQ(std::memcmp(table.text, "G999\0\0\0\0Z", 9), 0);
  // A key made of spaces alone is trimmed down to an empty text, which then matches the row's
  // empty key2.
  EXPECT_EQ(std::memcmp(key2.text, "\0\0\0\0Z", 5), 0);
  EXPECT_EQ(std::memcmp(code.text, "Version\0\0\0Z", 11), 0);

  // The last space goes but the tab before it stays, so the name looked up is G999 with a tab,
  // which no table has.
  Input tabbed("G999\t ");
  EXPECT_EQ(Info(std::string(tabbed.text)).result, TAB_ERR_NO_TABLE) << "only spaces are trimmed";
}

TEST_F(BuiltInQueries, TrimCoversInputsOfAnyLength) {
  // 40000 spaces are more than a signed 16-bit count can hold and far more than Input has room
  // for, hence the string used as the buffer.
  std::string long_input = "G999" + std::string(40000, ' ');
  std::string buffer = long_input;
  uint16_t status = 0, rows = 0, size = 0;
  Output description, field;
  EXPECT_EQ(KORTAB_InfosSurTable(&status, buffer.data(), description.text, field.text, &rows, &size),
            TAB_OK);
  EXPECT_EQ(std::strlen(buffer.c_str()), 4u);
  // Each trimmed space must be zeroed, not just the first: a single terminator after G999 would
  // satisfy the strlen check above but not this one.
  EXPECT_EQ(buffer.find_first_not_of('\0', 4), std::string::npos);
}

// One null pointer at a time, the others valid. The trailing space in the table name, the marked
// outputs and the unloaded library then show that the check comes before trimming, writing and
// loading.
TEST_F(BuiltInQueries, ANullPointerAnywhereIsRefusedBeforeAnythingElse) {
  Input table("G999 "), code("Version"), key("");
  Output a, b, c, d;
  uint16_t n1 = 7, n2 = 7, n3 = 7;
  // Every position of every query, in turn.
  for (int position = 0; position < 7; ++position) {
    uint16_t* status = position == 0 ? nullptr : &n1;
    EXPECT_EQ(KORTAB_LectureLibelle(status, position == 1 ? nullptr : table.text,
                                    position == 2 ? nullptr : code.text,
                                    position == 3 ? nullptr : key.text,
                                    position == 4 ? nullptr : key.text,
                                    position == 5 ? nullptr : &n2, position == 6 ? nullptr : a.text),
              TAB_ERR_PARAM);
    // The row number is no pointer and takes no position, so this query has seven pointers as
    // well.
    EXPECT_EQ(KORTAB_LectureEnregistrement(status, position == 1 ? nullptr : table.text, 1,
                                           position == 2 ? nullptr : a.text,
                                           position == 3 ? nullptr : b.text,
                                           position == 4 ? nullptr : c.text,
                                           position == 5 ? nullptr : &n2,
                                           position == 6 ? nullptr : d.text),
              TAB_ERR_PARAM);
    // This query has six pointers and VersionTables four. Past its last position a call would
    // carry no null pointer at all, and would load the dictionary and succeed.
    if (position < 6) {
      EXPECT_EQ(KORTAB_InfosSurTable(status, position == 1 ? nullptr : table.text,
                                     position == 2 ? nullptr : a.text,
                                     position == 3 ? nullptr : b.text,
                                     position == 4 ? nullptr : &n2,
                                     position == 5 ? nullptr : &n3),
                TAB_ERR_PARAM);
    }
    if (position < 4) {
      EXPECT_EQ(KORTAB_VersionTables(status, position == 1 ? nullptr : a.text,
                                     position == 2 ? nullptr : b.text,
                                     position == 3 ? nullptr : &n2),
                TAB_ERR_PARAM);
    }
  }
  EXPECT_STREQ(table.text, "G999 ") << "nothing trimmed";
  EXPECT_STREQ(a.text, "untouched");
  EXPECT_EQ(n1, 7);
  EXPECT_FALSE(kortab::test_support::IsLoaded());
}

// Each of the four queries, when the load's first allocation fails: it
// returns TAB_ERR_MEMORY with its outputs as they were (the inputs trimmed),
// and the next query loads again.
TEST_F(BuiltInQueries, AFailedLoadWritesNothingButTrims) {
  // Gives the four signatures one shape so that a single loop can check them; the lambdas capture
  // nothing and so convert to plain function pointers.
  struct Query {
    const char* name;
    uint16_t (*call)(Input* table, uint16_t* status, uint16_t* number, Output* first, Output* second);
  };
  const Query queries[] = {
      {"VersionTables",
       [](Input*, uint16_t* status, uint16_t* number, Output* first, Output* second) {
         return KORTAB_VersionTables(status, first->text, second->text, number);
       }},
      {"InfosSurTable",
       [](Input* table, uint16_t* status, uint16_t* number, Output* first, Output* second) {
         // One variable can serve as both the row count and the row size, since a failed load is
         // expected to write neither.
         return KORTAB_InfosSurTable(status, table->text, first->text, second->text, number, number);
       }},
      {"LectureLibelle",
       [](Input* table, uint16_t* status, uint16_t* number, Output* first, Output*) {
         Input code("Version  "), key("");
         return KORTAB_LectureLibelle(status, table->text, code.text, key.text, key.text, number, first->text);
       }},
      {"LectureEnregistrement",
       [](Input* table, uint16_t* status, uint16_t* number, Output* first, Output* second) {
         Output key3, label;
         return KORTAB_LectureEnregistrement(status, table->text, 1, first->text, second->text, key3.text, number,
                                             label.text);
       }},
  };
  for (const Query& query : queries) {
    SCOPED_TRACE(query.name);
    // The check that ends each pass leaves the dictionary loaded. Without a fresh start the next
    // query would have nothing to load, and the prepared failure would not reach it.
    kortab::test_support::StartFresh();
    kortab::fake::FailAllocation(1);
    Input table("G999  ");
    Output first, second;
    uint16_t status = 7, number = 7;
    EXPECT_EQ(query.call(&table, &status, &number, &first, &second), TAB_ERR_MEMORY);
    EXPECT_STREQ(first.text, "untouched");
    EXPECT_STREQ(second.text, "untouched");
    EXPECT_EQ(status, 7);
    EXPECT_EQ(number, 7);
    // VersionTables takes no table name, so its Input keeps its spaces.
    if (std::strcmp(query.name, "VersionTables") != 0) {
      EXPECT_STREQ(table.text, "G999");
    }
    // The failure is not remembered: once memory is available again, a query succeeds with no
    // reset in between.
    EXPECT_EQ(Info("G999").result, TAB_OK) << "the next query loads again";
  }
}

// A dictionary file of the test's own, sealed so that it loads with status 0.
class FileQueries : public BuiltInQueries {
 protected:
  // Installs the sealed text, then forces the load with a query, so that a body the library does
  // not accept fails here and not in a later comparison. The assertions return from this helper
  // only; the calling test still runs on.
  void Load(const std::string& body) {
    kortab::fake::InstallDictionaryFile(Seal(body));
    uint16_t status = 0xBEEF, count = 0;
    Output version, checksum;
    ASSERT_EQ(KORTAB_VersionTables(&status, version.text, checksum.text, &count), TAB_OK);
    ASSERT_EQ(status, TAB_OK);
  }
  // One dictionary line: table, code, key2, an empty key3, the label's length in bytes and the
  // label, separated by tabs. Line("T", "A", "1", "first") gives T, A, 1, nothing, 5 and first.
  // The length counts trailing spaces.
  static std::string Line(const std::string& table, const std::string& code,
                          const std::string& key2, const std::string& label) {
    return table + "\t" + code + "\t" + key2 + "\t\t" + std::to_string(label.size()) + "\t" +
           label + "\r\n";
  }
  // Lists the named tables in both meta tables, with labels such as "About T". Names are separated
  // by exactly one space; a second one would add a row with an empty code.
  static std::string Meta(const std::string& tables) {
    std::string text;
    // The meta table is the outer loop so that its rows stay together: a table's rows are read
    // from its first unbroken run only, and alternating lines would split both.
    for (const char* meta : {"NOM_TABLE", "NOM_CHAMP"}) {
      std::size_t start = 0;
      while (start < tables.size()) {
        std::size_t end = tables.find(' ', start);
        if (end == std::string::npos) end = tables.size();
        std::string name = tables.substr(start, end - start);
        text += Line(meta, name, "", "About " + name);
        start = end + 1;
      }
    }
    return text;
  }
};

TEST_F(FileQueries, StoredWildcardsAndFirstMatchWins) {
  // T holds exact keys and one wildcard row; W puts its wildcard row before an exact one, so that
  // file order decides between them.
  Load(Meta("NOM_TABLE NOM_CHAMP T W") + Line("T", "A", "1", "first") + Line("T", "A", "3", "second") +
       Line("T", "B", "*", "third") + Line("W", "A", "*", "wild") + Line("W", "A", "1", "hidden"));
  EXPECT_EQ(Label("T", "A", "1").label, "first");
  EXPECT_EQ(Label("T", "A", "3").label, "second");
  LabelAnswer miss = Label("T", "A", "2");
  EXPECT_EQ(miss.result, TAB_NOT_FOUND);
  EXPECT_EQ(miss.status, TAB_OK);
  EXPECT_EQ(miss.length, 0);
  EXPECT_EQ(Label("T", "B", "").label, "third");
  EXPECT_EQ(Label("T", "B", "zz").label, "third");
  // The asterisk asked for is compared as plain text with the stored 1 and 3, and equals neither.
  EXPECT_EQ(Label("T", "A", "*").result, TAB_NOT_FOUND);
  // The exact row exists, but the wildcard row stands first and wins; the hidden row can still be
  // read by its number.
  EXPECT_EQ(Label("W", "A", "1").label, "wild");
  EXPECT_EQ(Row("W", 2).label, "hidden");
}

TEST_F(FileQueries, TablesExistOnlyWhenListedAndLoaded) {
  // Ghost is listed but has no rows, and U has a row but is not listed. Both must look like
  // missing tables; only T meets both conditions.
  Load(Meta("NOM_TABLE NOM_CHAMP T Ghost") + Line("T", "A", "", "x") + Line("U", "A", "", "y  "));
  EXPECT_EQ(Label("U", "A").result, TAB_ERR_NO_TABLE);
  EXPECT_EQ(Row("U", 1).result, TAB_ERR_NO_TABLE);
  EXPECT_EQ(Label("Ghost", "A").result, TAB_ERR_NO_TABLE);
  EXPECT_EQ(Label("T", "A").result, TAB_OK);
}

TEST_F(FileQueries, LabelsKeepTheirTrailingSpaces) {
  Load(Meta("NOM_TABLE NOM_CHAMP T") + Line("T", "A", "", "spaced  "));
  LabelAnswer answer = Label("T", "A");
  EXPECT_EQ(answer.label, "spaced  ");
  EXPECT_EQ(answer.length, 8);
}

TEST_F(FileQueries, InfosSurTableNeedsBothMetaRows) {
  // T has its NOM_TABLE row but none in NOM_CHAMP. The query reports not found yet keeps the
  // description it had already found, while the field name is empty and the numbers are 0,
  // although T has a row.
  Load(Line("NOM_TABLE", "NOM_TABLE", "", "Tables") + Line("NOM_TABLE", "NOM_CHAMP", "", "Fields") +
       Line("NOM_TABLE", "T", "", "Tee") +
       Line("NOM_CHAMP", "NOM_TABLE", "", "Name") + Line("T", "A", "", "x"));
  InfoAnswer without_field = Info("T");
  EXPECT_EQ(without_field.result, TAB_NOT_FOUND);
  EXPECT_EQ(without_field.description, "Tee");
  EXPECT_EQ(without_field.field_name, "");
  EXPECT_EQ(without_field.rows + without_field.max_row_size, 0);
}

// InfosSurTable takes the NOM_TABLE and NOM_CHAMP rows whose key2 is empty: a
// listed table whose NOM_TABLE row carries a key2 is described by none.
TEST_F(FileQueries, InfosSurTableTakesNoNomTableRowWithAKey2) {
  Load(Line("NOM_TABLE", "NOM_TABLE", "", "Tables") + Line("NOM_TABLE", "T", "k", "Tee") +
       Line("NOM_CHAMP", "T", "", "Field") + Line("T", "A", "", "x"));
  EXPECT_EQ(Label("T", "A").label, "x") << "listed all the same";
  InfoAnswer info = Info("T");
  EXPECT_EQ(info.result, TAB_NOT_FOUND);
  EXPECT_EQ(info.description, "");
  // The NOM_CHAMP row for T would match, but its text is not given once the description is
  // missing.
  EXPECT_EQ(info.field_name, "");
  EXPECT_EQ(info.rows, 0);
  EXPECT_EQ(info.max_row_size, 0);
}

// The index of the tables compares names, not only their hashes: these two
// share an FNV-1a hash (0x71661dc3).
TEST_F(FileQueries, TwoTablesWhoseNamesShareAHashAreEachFoundAsThemselves) {
  // Distinct labels under the same code reveal a mix-up: a lookup by hash alone would answer for
  // one table with the other's rows.
  Load(Meta("NOM_TABLE NOM_CHAMP GAE3ZX GAYB2A") + Line("GAE3ZX", "A", "", "first") +
       Line("GAYB2A", "A", "", "second"));
  EXPECT_EQ(Label("GAE3ZX", "A").label, "first");
  EXPECT_EQ(Label("GAYB2A", "A").label, "second");
  EXPECT_EQ(Info("GAYB2A").description, "About GAYB2A");
  EXPECT_EQ(Row("GAYB2A", 1).label, "second");
}

TEST_F(FileQueries, WithoutTheNomTableRowForItselfOnlyInfosSurTableFails) {
  // NOM_TABLE does not list itself here, so InfosSurTable treats it as missing and fails for T,
  // which is listed. The label and row queries need only T's own listing.
  Load(Line("NOM_TABLE", "T", "", "Tee") + Line("NOM_CHAMP", "T", "", "Field") +
       Line("T", "A", "", "x"));
  EXPECT_EQ(Info("T").result, TAB_ERR_NO_TABLE);
  EXPECT_EQ(Label("T", "A").label, "x");
  EXPECT_EQ(Row("T", 1).label, "x");
}

TEST_F(FileQueries, VersionTablesWithoutG999LeavesTheTextsAndCountsEveryEntry) {
  // T comes in two runs with X between them, X is not listed, and neither is G999, although
  // sealing adds its entry to the file.
  Load(Meta("NOM_TABLE NOM_CHAMP T") + Line("T", "A", "", "x") + Line("X", "B", "", "y") +
       Line("T", "C", "", "z"));
  uint16_t status = 0xBEEF, count = 0;
  Output version, checksum;
  ASSERT_EQ(KORTAB_VersionTables(&status, version.text, checksum.text, &count), TAB_OK);
  // With G999 unlisted the query still succeeds and leaves both texts as they were; only the
  // status and the count are written.
  EXPECT_STREQ(version.text, "untouched");
  EXPECT_STREQ(checksum.text, "untouched");
  EXPECT_EQ(count, 6) << "NOM_TABLE, NOM_CHAMP, T, X, T again and the sealing G999";
  InfoAnswer info = Info("T");
  EXPECT_EQ(info.rows, 1) << "the first run only";
  // The row with code C lies in T's second run, which the lookup does not reach.
  EXPECT_EQ(Row("T", 2).result, TAB_NOT_FOUND);
}

TEST_F(FileQueries, VersionTablesWritesAnEmptyTextForAMissingRow) {
  // G999 is listed this time and sealing supplies its checksum row, but no version row. A missing
  // row in a table that exists clears the text, where a missing table leaves it alone.
  Load(Meta("NOM_TABLE NOM_CHAMP G999"));
  uint16_t status = 0xBEEF, count = 0;
  Output version, checksum;
  ASSERT_EQ(KORTAB_VersionTables(&status, version.text, checksum.text, &count), TAB_OK);
  EXPECT_STREQ(version.text, "");
  EXPECT_EQ(std::string(checksum.text, 8), "SHA-1 : ");
}

}  // namespace
