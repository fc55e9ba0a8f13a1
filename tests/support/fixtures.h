// What many tests share about the built-in dictionary and the queries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/store.h"
#include "maintenance/source.h"

namespace kortab::test_support {

// The built-in tables, in their order.
extern const std::vector<std::string> kBuiltInTables;

// What a load of the built-in text allocates and keeps: one pool block, the
// row blocks for its 734 rows and the index of table names.
constexpr int kBuiltInAreas = 1 + static_cast<int>((734 + kRowBlockRows - 1) / kRowBlockRows) + 1;

// The names of the tables in the process-wide store, in its order.
std::vector<std::string> TableNames();

// The built-in text less its Checksum line: the body that sealed files start from.
std::string BuiltInBody();

// `count` tables of one row each, named T0 to T<count - 1>, every line ended by LF.
std::string ManyTables(int count);

// The rows of one table, "BULK", that put more than 65,535 bytes in front of
// any Checksum row after them: kBulkRows lines of 110 bytes.
constexpr int kBulkRows = 700;
std::string BulkRows();

// A client's KORTAB_LectureLibelle with empty keys unless given. The outputs
// start out holding values that no answer gives: status and length 0xFFFF,
// the label "untouched".
struct LabelAnswer {
  uint16_t result;
  uint16_t status;
  uint16_t length;
  std::string label;
};
LabelAnswer AskLabel(const std::string& table, const std::string& code, const std::string& key2 = "",
                     const std::string& key3 = "");

// The label of table/code, or "(result N)" when the query does not answer TAB_OK.
std::string Label(const std::string& table, const std::string& code);

// The rows of a dictionary text read into a store of its own, in line order;
// the read is expected to succeed.
std::vector<DictionaryRow> RowsOfText(const std::string& bytes);

}  // namespace kortab::test_support
