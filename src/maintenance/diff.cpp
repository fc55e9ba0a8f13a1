#include "maintenance/diff.h"

#include <map>
#include <set>
#include <tuple>

#include "api/table_search.h"
#include "dictionary/text_format.h"
#include "kortab.h"

namespace kortab {

namespace {

using RowKey = std::tuple<std::string, std::string, std::string>;

struct KeyedRows {
  std::vector<RowKey> order;
  std::map<RowKey, std::string> labels;
};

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
  return QueryLabel(FindTable(store, meta), code.c_str(), "", "");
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
    if (FindTable(store, row->code) != nullptr && seen.insert(row->code).second) names.push_back(row->code);
  }
  return names;
}

// Rows reported elsewhere than among the table's rows.
bool ReportedApart(const std::string& table, const std::string& code, const std::set<std::string>& tables) {
  if (table == kTableOfTables || table == kTableOfFields) return tables.count(code) != 0;
  if (table == kInformationTable) return code == kVersionCode || code == kChecksumCode;
  return false;
}

KeyedRows RowsOf(const DictionaryStore* store, const std::string& name, const std::set<std::string>& tables) {
  KeyedRows keyed;
  const TableEntry* table = FindTable(store, name.c_str());
  if (table == nullptr) return keyed;
  const RowNode* row = table->first_row;
  for (uint16_t r = 0; r < table->row_count; ++r, row = row->next) {
    if (ReportedApart(name, row->code, tables)) continue;
    RowKey key{row->code, row->key2, row->key3};
    if (keyed.labels.count(key) != 0) continue;
    keyed.order.push_back(key);
    keyed.labels[key] = *QueryLabel(table, row->code, row->key2, row->key3);
  }
  return keyed;
}

RowDifference Row(DiffChange change, const RowKey& key, std::string old_label, std::string new_label) {
  return RowDifference{change, std::get<0>(key), std::get<1>(key), std::get<2>(key), std::move(old_label),
                       std::move(new_label)};
}

void CompareRows(const KeyedRows& old_rows, const KeyedRows& new_rows, std::vector<RowDifference>* out) {
  for (const RowKey& key : old_rows.order) {
    auto found = new_rows.labels.find(key);
    if (found == new_rows.labels.end()) {
      out->push_back(Row(DiffChange::kRemoved, key, old_rows.labels.at(key), ""));
    } else if (found->second != old_rows.labels.at(key)) {
      out->push_back(Row(DiffChange::kChanged, key, old_rows.labels.at(key), found->second));
    }
  }
  for (const RowKey& key : new_rows.order) {
    if (old_rows.labels.count(key) == 0) out->push_back(Row(DiffChange::kAdded, key, "", new_rows.labels.at(key)));
  }
}

}  // namespace

bool DescriptionChanged(const TableDifference& table) {
  return table.change == DiffChange::kChanged && table.old_description != table.new_description;
}

bool FieldNameChanged(const TableDifference& table) {
  return table.change == DiffChange::kChanged && table.old_field_name != table.new_field_name;
}

void CompareDictionaries(const DictionaryStore* old_store, const DictionaryStore* new_store,
                         DictionaryDifference* difference) {
  *difference = DictionaryDifference{};
  difference->old_version = QueryLabel(FindTable(old_store, kInformationTable), kVersionCode, "", "");
  difference->new_version = QueryLabel(FindTable(new_store, kInformationTable), kVersionCode, "", "");

  const std::vector<std::string> old_tables = VisibleTables(old_store);
  const std::vector<std::string> new_tables = VisibleTables(new_store);
  std::set<std::string> either(old_tables.begin(), old_tables.end());
  const std::set<std::string> in_new(new_tables.begin(), new_tables.end());
  const std::set<std::string> in_old = either;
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
    if (before) {
      table.old_description = MetaLabel(old_store, kTableOfTables, name);
      table.old_field_name = MetaLabel(old_store, kTableOfFields, name);
    }
    if (after) {
      table.new_description = MetaLabel(new_store, kTableOfTables, name);
      table.new_field_name = MetaLabel(new_store, kTableOfFields, name);
    }
    const KeyedRows empty;
    CompareRows(before ? RowsOf(old_store, name, either) : empty, after ? RowsOf(new_store, name, either) : empty,
                &table.rows);
    if (table.change != DiffChange::kChanged || DescriptionChanged(table) || FieldNameChanged(table) ||
        !table.rows.empty()) {
      difference->tables.push_back(std::move(table));
    }
  }
}

bool SameContent(const DictionaryDifference& difference) {
  return difference.old_version == difference.new_version && difference.tables.empty();
}

}  // namespace kortab
