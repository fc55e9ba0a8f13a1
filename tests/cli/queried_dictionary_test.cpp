// The client's own walk over a table, on a store of its own: it must stop at
// the last row a 16-bit row number reaches rather than wrap to row 0.
#include <gtest/gtest.h>

#include <string>

#include "dictionary/store.h"
#include "kortab.h"
#include "kortab/queried_dictionary.h"
#include "maintenance/core_view.h"

namespace {

// A line record: table, code, key2, key3 and label, each ended by a NUL.
std::string Record(const std::string& table, const std::string& code, const std::string& label) {
  return table + '\0' + code + '\0' + '\0' + '\0' + label + '\0';
}

void Add(kortab::DictionaryStore* store, const std::string& record) {
  ASSERT_EQ(kortab::AddRecord(store, record.data(), static_cast<uint16_t>(record.size())), TAB_OK);
}

TEST(ClientTableWalk, AListOf65535TablesEndsAtItsLastRow) {
  kortab_cli::Dictionary dictionary;
  ASSERT_EQ(kortab::CreateCandidate(&dictionary.store), TAB_OK);
  ASSERT_EQ(kortab::TakePoolBlock(dictionary.store), TAB_OK);
  Add(dictionary.store, Record("NOM_TABLE", "NOM_TABLE", "Noms des tables"));
  for (int row = 2; row <= 65535; ++row) {
    std::string code = "T";
    code += std::to_string(row);
    Add(dictionary.store, Record("NOM_TABLE", code, "t"));
  }

  uint32_t rows = 0;
  std::string last;
  uint16_t status = 99;
  uint16_t result = kortab_cli::ForEachRow(dictionary, "NOM_TABLE", &status,
                                           [&](const kortab_cli::Row& row) {
                                             ++rows;
                                             last = row.code.bytes;
                                           });
  EXPECT_EQ(result, TAB_OK);
  EXPECT_EQ(status, TAB_OK);
  EXPECT_EQ(rows, 65535u);
  EXPECT_EQ(last, "T65535");
}

}  // namespace
