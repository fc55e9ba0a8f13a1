#include "maintenance/diff.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "api/table_search.h"
#include "dictionary/text_format.h"
#include "kortab.h"
#include "maintenance/core_view.h"

namespace kortab {

namespace {

using RowKey = std::tuple<std::string, std::string, std::string>;

// The most cells of the table that lines up two runs of rows; past it, the
// rows between the common start and end are compared without lining up.
constexpr std::size_t kMostAlignmentCells = 4u << 20;

// The label a query of `table` with these keys answers.
std::optional<std::string> QueryLabel(const TableEntry* table, const char* code, const char* key2,
                                      const char* key3) {
  if (table == nullptr) return std::nullopt;
  char label[kLineRecordSize];
  uint16_t length = 0;
  if (FindLabel(table, code, key2, key3, label, &length) != TAB_OK) return std::nullopt;
  return std::string(label, length);
}

// The label of `code` in a meta table, as the table information query looks it up.
std::optional<std::string> MetaLabel(const DictionaryStore* store, const char* meta, const std::string& code) {
  return QueryLabel(FindListedTable(store, meta), code.c_str(), "", "");
}

// The tables that exist for the queries, in the order NOM_TABLE lists them.
std::vector<std::string> VisibleTables(const DictionaryStore* store) {
  const TableEntry* tables = nullptr;
  for (uint16_t t = 0; t < store->table_count && tables == nullptr; ++t) {
    if (std::string(store->directory[t].name) == kTableOfTables) tables = &store->directory[t];
  }
  std::vector<std::string> names;
  if (tables == nullptr) return names;
  std::set<std::string> seen;
  const RowNode* row = tables->first_row;
  for (uint16_t r = 0; r < tables->row_count; ++r, row = row->next) {
    if (FindListedTable(store, row->code) != nullptr && seen.insert(row->code).second) names.push_back(row->code);
  }
  return names;
}

// Rows whose labels are reported elsewhere than among the table's labels:
// the descriptions, field names, version and checksum, each looked up with
// empty keys.
bool ReportedApart(const std::string& table, const NumberedRow& row, const std::set<std::string>& tables) {
  if (!row.key2.empty() || !row.key3.empty()) return false;
  if (table == kTableOfTables || table == kTableOfFields) return tables.count(row.code) != 0;
  if (table == kInformationTable) return row.code == kVersionCode || row.code == kChecksumCode;
  return false;
}

// The rows of a table by number, as a query by number walks them.
std::vector<NumberedRow> NumberedRows(const TableEntry* table) {
  std::vector<NumberedRow> rows;
  if (table == nullptr) return rows;
  const RowNode* row = table->first_row;
  for (uint16_t r = 0; r < table->row_count; ++r, row = row->next) {
    rows.push_back(NumberedRow{row->code, row->key2, row->key3, row->label});
  }
  return rows;
}

// The keys of a table's rows, in order, once each, leaving out those reported apart.
void AddKeys(const std::string& name, const std::vector<NumberedRow>& rows, const std::set<std::string>& tables,
             std::vector<RowKey>* keys, std::set<RowKey>* seen) {
  for (const NumberedRow& row : rows) {
    if (ReportedApart(name, row, tables)) continue;
    RowKey key{row.code, row.key2, row.key3};
    if (seen->insert(key).second) keys->push_back(key);
  }
}

// For each key of either side, what a label query with it answers on each.
void CompareLabels(const TableEntry* old_table, const TableEntry* new_table, const std::vector<RowKey>& keys,
                   std::vector<RowDifference>* out) {
  for (const RowKey& key : keys) {
    const auto& [code, key2, key3] = key;
    const std::optional<std::string> before = QueryLabel(old_table, code.c_str(), key2.c_str(), key3.c_str());
    const std::optional<std::string> after = QueryLabel(new_table, code.c_str(), key2.c_str(), key3.c_str());
    if (before == after) continue;
    const DiffChange change = !before ? DiffChange::kAdded : !after ? DiffChange::kRemoved : DiffChange::kChanged;
    out->push_back(RowDifference{change, code, key2, key3, before.value_or(""), after.value_or("")});
  }
}

// The pairs (old index, new index) of rows that stay in their order: the
// common start and end, and between them the longest run the two share.
std::vector<std::pair<std::size_t, std::size_t>> Alignment(const std::vector<NumberedRow>& a,
                                                           const std::vector<NumberedRow>& b) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::size_t start = 0;
  while (start < a.size() && start < b.size() && a[start] == b[start]) {
    pairs.emplace_back(start, start);
    ++start;
  }
  std::size_t end_a = a.size(), end_b = b.size();
  std::vector<std::pair<std::size_t, std::size_t>> tail;
  while (end_a > start && end_b > start && a[end_a - 1] == b[end_b - 1]) tail.emplace_back(--end_a, --end_b);

  const std::size_t n = end_a - start, m = end_b - start;
  if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kMostAlignmentCells) {
    // length[i][j]: the longest common run of a[start + i..] and b[start + j..].
    std::vector<uint16_t> length((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> uint16_t& { return length[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        at(i, j) = a[start + i] == b[start + j] ? static_cast<uint16_t>(at(i + 1, j + 1) + 1)
                                                : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
      if (a[start + i] == b[start + j]) {
        pairs.emplace_back(start + i++, start + j++);
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  pairs.insert(pairs.end(), tail.rbegin(), tail.rend());
  return pairs;
}

// The rows by number: those outside the alignment are moved when the same
// row stands unaligned on the other side, changed when a row of each side
// stands in the same gap between aligned rows, and otherwise added or removed.
void CompareNumberedRows(const std::vector<NumberedRow>& a, const std::vector<NumberedRow>& b,
                         std::vector<NumberedRowDifference>* out) {
  const std::vector<std::pair<std::size_t, std::size_t>> pairs = Alignment(a, b);
  std::vector<bool> a_aligned(a.size()), b_aligned(b.size());
  for (const auto& [i, j] : pairs) a_aligned[i] = b_aligned[j] = true;

  // A row of each side with the same fields: moved.
  std::map<std::tuple<std::string, std::string, std::string, std::string>, std::vector<std::size_t>> unaligned_b;
  for (std::size_t j = b.size(); j-- > 0;) {
    if (!b_aligned[j]) unaligned_b[{b[j].code, b[j].key2, b[j].key3, b[j].label}].push_back(j);
  }
  std::vector<std::size_t> moved_to(a.size(), SIZE_MAX);
  std::vector<bool> b_moved(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a_aligned[i]) continue;
    auto found = unaligned_b.find({a[i].code, a[i].key2, a[i].key3, a[i].label});
    if (found == unaligned_b.end() || found->second.empty()) continue;
    moved_to[i] = found->second.back();
    b_moved[moved_to[i]] = true;
    found->second.pop_back();
  }

  // Gap by gap, between aligned rows and after the last.
  std::size_t i = 0, j = 0;
  for (std::size_t p = 0; p <= pairs.size(); ++p) {
    const std::size_t stop_i = p < pairs.size() ? pairs[p].first : a.size();
    const std::size_t stop_j = p < pairs.size() ? pairs[p].second : b.size();
    std::vector<std::size_t> gone, come;
    for (; i < stop_i; ++i) {
      if (moved_to[i] != SIZE_MAX) {
        out->push_back(NumberedRowDifference{DiffChange::kMoved, static_cast<uint32_t>(i + 1),
                                             static_cast<uint32_t>(moved_to[i] + 1), a[i], b[moved_to[i]]});
      } else {
        gone.push_back(i);
      }
    }
    for (; j < stop_j; ++j) {
      if (!b_moved[j]) come.push_back(j);
    }
    const std::size_t changed = std::min(gone.size(), come.size());
    for (std::size_t k = 0; k < changed; ++k) {
      out->push_back(NumberedRowDifference{DiffChange::kChanged, static_cast<uint32_t>(gone[k] + 1),
                                           static_cast<uint32_t>(come[k] + 1), a[gone[k]], b[come[k]]});
    }
    for (std::size_t k = changed; k < gone.size(); ++k) {
      out->push_back(NumberedRowDifference{DiffChange::kRemoved, static_cast<uint32_t>(gone[k] + 1), 0, a[gone[k]], {}});
    }
    for (std::size_t k = changed; k < come.size(); ++k) {
      out->push_back(NumberedRowDifference{DiffChange::kAdded, 0, static_cast<uint32_t>(come[k] + 1), {}, b[come[k]]});
    }
    i = stop_i + 1;
    j = stop_j + 1;
  }
}

// Whether a pair of changed rows differs only in what is reported apart: a
// description, a field name, the version or the checksum, said once.
bool ReportedApartOnly(const std::string& name, const NumberedRowDifference& row, const std::set<std::string>& tables) {
  return row.change == DiffChange::kChanged && row.old_row.code == row.new_row.code &&
         ReportedApart(name, row.old_row, tables) && ReportedApart(name, row.new_row, tables);
}

// The row numbers at which the two sides' rows differ, as a query by number
// walks them, leaving out a label that is said apart.
std::vector<uint32_t> DifferingRowNumbers(const std::string& name, const std::vector<NumberedRow>& a,
                                          const std::vector<NumberedRow>& b, const std::set<std::string>& tables) {
  std::vector<uint32_t> numbers;
  for (std::size_t r = 0; r < std::max(a.size(), b.size()); ++r) {
    if (r < a.size() && r < b.size()) {
      const NumberedRow& before = a[r];
      const NumberedRow& after = b[r];
      if (before == after) continue;
      const bool same_key = before.code == after.code && before.key2 == after.key2 && before.key3 == after.key3;
      if (same_key && ReportedApart(name, before, tables)) continue;
    }
    numbers.push_back(static_cast<uint32_t>(r + 1));
  }
  return numbers;
}

}  // namespace

bool DescriptionChanged(const TableDifference& table) {
  return table.change == DiffChange::kChanged && table.old_description != table.new_description;
}

bool FieldNameChanged(const TableDifference& table) {
  return table.change == DiffChange::kChanged && table.old_field_name != table.new_field_name;
}

bool SizeChanged(const TableDifference& table) {
  return table.change == DiffChange::kChanged &&
         (table.old_row_count != table.new_row_count || table.old_largest_row != table.new_largest_row);
}

void CompareDictionaries(const CandidateDictionary* old_store, const CandidateDictionary* new_store,
                         DictionaryDifference* difference) {
  *difference = DictionaryDifference{};
  const TableEntry* old_information = FindListedTable(old_store, kInformationTable);
  const TableEntry* new_information = FindListedTable(new_store, kInformationTable);
  difference->old_version = QueryLabel(old_information, kVersionCode, "", "");
  difference->new_version = QueryLabel(new_information, kVersionCode, "", "");
  difference->old_checksum = QueryLabel(old_information, kChecksumCode, "", "");
  difference->new_checksum = QueryLabel(new_information, kChecksumCode, "", "");
  difference->old_table_count = old_store->table_count;
  difference->new_table_count = new_store->table_count;

  const std::vector<std::string> old_tables = VisibleTables(old_store);
  const std::vector<std::string> new_tables = VisibleTables(new_store);
  const std::set<std::string> in_old(old_tables.begin(), old_tables.end());
  const std::set<std::string> in_new(new_tables.begin(), new_tables.end());
  std::set<std::string> either = in_old;
  either.insert(new_tables.begin(), new_tables.end());

  std::vector<std::string> names = old_tables;
  for (const std::string& name : new_tables) {
    if (in_old.count(name) == 0) names.push_back(name);
  }
  for (const std::string& name : names) {
    TableDifference table{};
    table.name = name;
    const bool before = in_old.count(name) != 0;
    const bool after = in_new.count(name) != 0;
    table.change = !before ? DiffChange::kAdded : !after ? DiffChange::kRemoved : DiffChange::kChanged;
    const TableEntry* old_entry = before ? FindListedTable(old_store, name.c_str()) : nullptr;
    const TableEntry* new_entry = after ? FindListedTable(new_store, name.c_str()) : nullptr;
    if (old_entry != nullptr) {
      table.old_description = MetaLabel(old_store, kTableOfTables, name);
      table.old_field_name = MetaLabel(old_store, kTableOfFields, name);
      table.old_row_count = old_entry->row_count;
      table.old_largest_row = old_entry->max_row_size;
    }
    if (new_entry != nullptr) {
      table.new_description = MetaLabel(new_store, kTableOfTables, name);
      table.new_field_name = MetaLabel(new_store, kTableOfFields, name);
      table.new_row_count = new_entry->row_count;
      table.new_largest_row = new_entry->max_row_size;
    }
    const std::vector<NumberedRow> old_rows = NumberedRows(old_entry);
    const std::vector<NumberedRow> new_rows = NumberedRows(new_entry);
    table.differing_row_numbers = DifferingRowNumbers(name, old_rows, new_rows, either);
    if (before && after) {
      std::vector<NumberedRowDifference> numbered;
      CompareNumberedRows(old_rows, new_rows, &numbered);
      for (NumberedRowDifference& row : numbered) {
        if (!ReportedApartOnly(name, row, either)) table.numbered.push_back(std::move(row));
      }
    }
    std::vector<RowKey> keys;
    std::set<RowKey> seen;
    AddKeys(name, old_rows, either, &keys, &seen);
    AddKeys(name, new_rows, either, &keys, &seen);
    CompareLabels(old_entry, new_entry, keys, &table.rows);
    if (table.change != DiffChange::kChanged || DescriptionChanged(table) || FieldNameChanged(table) ||
        SizeChanged(table) || !table.differing_row_numbers.empty() || !table.numbered.empty() ||
        !table.rows.empty()) {
      difference->tables.push_back(std::move(table));
    }
  }
}

bool SameContent(const DictionaryDifference& difference) {
  return difference.old_version == difference.new_version && difference.old_checksum == difference.new_checksum &&
         difference.old_table_count == difference.new_table_count && difference.tables.empty();
}

}  // namespace kortab
