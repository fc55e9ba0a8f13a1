// What changed between two dictionaries, as client programs get them through
// the exports: the version, checksum and table count (KORTAB_VersionTables);
// the tables that NOM_TABLE lists and that have rows (the first run of each),
// with their descriptions, field names, row counts and largest rows
// (KORTAB_InfosSurTable); each table's rows by number (KORTAB_LectureEnregistrement):
// every number that answers otherwise, and the rows added, removed, moved or
// changed; and the label that a query of each stored
// key answers (KORTAB_LectureLibelle), so that a later duplicate changes no
// label and a wildcard row put in front changes the labels behind it. Declared
// lengths and line ends are not compared: no export returns them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/candidate.h"

namespace kortab {

enum class DiffChange : uint16_t { kAdded, kRemoved, kChanged, kMoved };

// A label by its key, as a label query answers it.
struct RowDifference {
  DiffChange change;      // kAdded, kRemoved or kChanged
  std::string code;
  std::string key2;
  std::string key3;
  std::string old_label;  // kRemoved and kChanged
  std::string new_label;  // kAdded and kChanged
};

// One row as a query by number gives it.
struct NumberedRow {
  std::string code;
  std::string key2;
  std::string key3;
  std::string label;
  bool operator==(const NumberedRow&) const = default;
};

// A row by number: a row added or removed, a row that moved among the others
// (the same four fields elsewhere), or a row at a place whose fields changed.
struct NumberedRowDifference {
  DiffChange change;
  uint32_t old_number;  // from 1; 0 for kAdded
  uint32_t new_number;  // from 1; 0 for kRemoved
  NumberedRow old_row;  // kRemoved, kMoved and kChanged
  NumberedRow new_row;  // kAdded, kMoved and kChanged
};

struct TableDifference {
  std::string name;
  DiffChange change;  // kAdded, kRemoved, or kChanged: on both sides, with a difference below
  // Each side's description (the NOM_TABLE label) and field name (the
  // NOM_CHAMP label); none where the side lacks the table or the row.
  std::optional<std::string> old_description;
  std::optional<std::string> new_description;
  std::optional<std::string> old_field_name;
  std::optional<std::string> new_field_name;
  // Row count and largest row (its record length) of each side; 0 where the side lacks the table.
  uint16_t old_row_count;
  uint16_t new_row_count;
  uint16_t old_largest_row;
  uint16_t new_largest_row;
  // Every row number, from 1, at which a query by number answers otherwise: a
  // row on one side only, or other fields (every row of a table added or
  // removed). A label said apart, as a description, a field name, the
  // version or the checksum, is not counted again here.
  std::vector<uint32_t> differing_row_numbers;
  // The rows by number, for a table on both sides: what was added, removed,
  // moved among the others or changed in place, which explains those numbers.
  std::vector<NumberedRowDifference> numbered;
  // The labels by key: every label of an added or removed table, those that differ otherwise.
  std::vector<RowDifference> rows;
};

struct DictionaryDifference {
  // The G999 Version and Checksum labels; none without the row (or G999).
  std::optional<std::string> old_version;
  std::optional<std::string> new_version;
  std::optional<std::string> old_checksum;
  std::optional<std::string> new_checksum;
  uint16_t old_table_count;  // every directory entry, as KORTAB_VersionTables counts them
  uint16_t new_table_count;
  // The tables that differ: those of the old dictionary in its NOM_TABLE
  // order, then those added, in the new one's order.
  std::vector<TableDifference> tables;
};

// Compares two stores. The rows of NOM_TABLE and NOM_CHAMP that describe a
// table are reported as that table's description and field name, and the
// G999 Version and Checksum rows as the version and checksum, rather than as
// labels of their own tables; by number they are rows like any other.
void CompareDictionaries(const CandidateDictionary* old_store, const CandidateDictionary* new_store,
                         DictionaryDifference* difference);

// Whether every answer of the exports is the same: no difference at all.
bool SameContent(const DictionaryDifference& difference);

// Whether a table on both sides changed its description, its field name, or
// its row count or largest row.
bool DescriptionChanged(const TableDifference& table);
bool FieldNameChanged(const TableDifference& table);
bool SizeChanged(const TableDifference& table);

}  // namespace kortab
