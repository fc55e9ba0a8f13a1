/*
 * Supplies tests with dictionary texts to load and with short ways to query the library or read
 * rows back. The query helpers go through the public call and so use the process-wide store, which
 * TableNames also lists, while RowsOfText reads into a separate text that it releases itself.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dictionary/loader.h"
#include "kortab.h"
#include "maintenance/rows.h"
#include "support/library_state.h"

namespace kortab::test_support {

const std::vector<std::string> kBuiltInTables = {
    "NOM_TABLE", "NOM_CHAMP", "G00", "G01", "G02", "G03", "G04", "G05", "G06", "G07",
    "G08", "G09", "G11", "G12", "G13", "G14", "G15", "G16", "G17", "G18",
    "G19", "G20", "G21", "G100", "G101", "G102", "G103", "G104", "G999"};

std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  for (uint16_t t = 0; t < g_store.table_count; ++t) names.emplace_back(g_store.directory[t].name);
  return names;
}

std::string BuiltInBody() {
  std::string text = BuiltInText();
  // The cut runs from the last Checksum row to the end of the text; if there were no such row,
  // rfind would give npos and the whole text would come back.
  return text.substr(0, text.rfind("G999\tChecksum\t"));
}

std::string ManyTables(int count) {
  std::string rows;
  for (int t = 0; t < count; ++t) rows += "T" + std::to_string(t) + "\tc\t\t\t1\tx\n";
  return rows;
}

std::string BulkRows() {
  // 11 characters, 97 of label and CR LF make 110 bytes, so 700 rows come to 77,000.
  const std::string row = "BULK\tA\t\t\t1\t" + std::string(97, 'x') + "\r\n";
  std::string rows;
  for (int r = 0; r < kBulkRows; ++r) rows += row;
  return rows;
}

LabelAnswer AskLabel(const std::string& table, const std::string& code, const std::string& key2,
                     const std::string& key3) {
  // Writable copies with room to spare, as a client passes its inputs.
  std::string t = table, c = code, k2 = key2, k3 = key3;
  char label[KORTAB_TEXT_SIZE];
  std::strcpy(label, "untouched");
  LabelAnswer answer{0xFFFF, 0xFFFF, 0xFFFF, ""};
  answer.result = KORTAB_LectureLibelle(&answer.status, t.data(), c.data(), k2.data(), k3.data(),
                                        &answer.length, label);
  // Copied only after the call, so a label that the library did not write comes back as
  // "untouched".
  answer.label = label;
  return answer;
}

std::string Label(const std::string& table, const std::string& code) {
  LabelAnswer answer = AskLabel(table, code);
  // A failure is put into the text itself, so a comparison with an expected label fails and shows
  // the result code.
  return answer.result == TAB_OK ? answer.label : "(result " + std::to_string(answer.result) + ")";
}

std::vector<DictionaryRow> RowsOfText(const std::string& bytes) {
  DictionaryText text;
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the
  // release below is reached either way.
  EXPECT_EQ(ReadDictionaryText(bytes, &text), TAB_OK);
  // The rows must be collected before the release, since they are read from the text's store.
  std::vector<DictionaryRow> rows = StoredRows(text.store);
  ReleaseDictionaryText(&text);
  return rows;
}

}  // namespace kortab::test_support
