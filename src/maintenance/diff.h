// What changed between two dictionaries, as the label queries see them: the
// tables that NOM_TABLE lists and that have rows (the first run of each),
// their descriptions and field names, the Version row, and each table's rows
// keyed by code, key2 and key3, the label of a key being the one a query with
// those keys would answer. Row order, declared lengths, the Checksum row and
// rows that no query can reach are not compared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/store.h"

namespace kortab {

enum class DiffChange : uint16_t { kAdded, kRemoved, kChanged };

struct RowDifference {
  DiffChange change;
  std::string code;
  std::string key2;
  std::string key3;
  std::string old_label;  // kRemoved and kChanged
  std::string new_label;  // kAdded and kChanged
};

struct TableDifference {
  std::string name;
  DiffChange change;  // kChanged: on both sides, with a difference below
  // Each side's description (the NOM_TABLE label) and field name (the
  // NOM_CHAMP label); none where the side lacks the table or the row.
  std::optional<std::string> old_description;
  std::optional<std::string> new_description;
  std::optional<std::string> old_field_name;
  std::optional<std::string> new_field_name;
  // Every row of an added or removed table; the rows that differ otherwise.
  std::vector<RowDifference> rows;
};

struct DictionaryDifference {
  std::optional<std::string> old_version;  // the G999 Version label; none without it
  std::optional<std::string> new_version;
  // The tables that differ: those of the old dictionary in its NOM_TABLE
  // order, then those added, in the new one's order.
  std::vector<TableDifference> tables;
};

// Compares two stores. The rows of NOM_TABLE and NOM_CHAMP that describe a
// table are reported as that table's description and field name, and the
// G999 Version row as the version.
void CompareDictionaries(const DictionaryStore* old_store, const DictionaryStore* new_store,
                         DictionaryDifference* difference);

bool SameContent(const DictionaryDifference& difference);

// Whether a table on both sides changed its description, or its field name.
bool DescriptionChanged(const TableDifference& table);
bool FieldNameChanged(const TableDifference& table);

}  // namespace kortab
