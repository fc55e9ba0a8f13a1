#include "api/store_queries.h"

#include <cassert>
#include <cstring>

#include "api/table_search.h"
#include "dictionary/text_format.h"
#include "kortab.h"

namespace kortab {

// Every text a query writes is a stored field, which fits a line record.
static_assert(KORTAB_TEXT_SIZE >= kLineRecordSize, "an output text holds any stored field and its NUL");

namespace {

constexpr char kEmptyKey[] = "";

// Copies the terminating NUL too and knows no size: the destination must have room for the whole
// stored field.
void CopyField(char* destination, const char* field) {
  std::memcpy(destination, field, std::strlen(field) + 1);
}

}  // namespace

void TrimTrailingSpaces(char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

// Each query writes the status, clears its outputs, then fills them from the store.

uint16_t QueryLectureLibelle(const DictionaryStore& store, uint16_t source_status, uint16_t* status,
                             const char* table, const char* code, const char* key2, const char* key3,
                             uint16_t* label_length, char* label) {
  *status = source_status;
  *label_length = 0;
  label[0] = '\0';
  const TableEntry* entry = FindListedTable(&store, table);
  if (entry == nullptr) return TAB_ERR_NO_TABLE;
  return FindLabel(entry, code, key2, key3, label, label_length);
}

uint16_t QueryLectureEnregistrement(const DictionaryStore& store, uint16_t source_status,
                                    uint16_t* status, const char* table, uint16_t row, char* code,
                                    char* key2, char* key3, uint16_t* label_length, char* label) {
  *status = source_status;
  code[0] = '\0';
  key2[0] = '\0';
  key3[0] = '\0';
  label[0] = '\0';
  *label_length = 0;
  const TableEntry* entry = FindListedTable(&store, table);
  if (entry == nullptr) return TAB_ERR_NO_TABLE;
  if (row == 0 || row > entry->row_count) return TAB_NOT_FOUND;

  const RowNode* node = entry->first_row;
  for (uint16_t i = 1; i < row; ++i) node = node->next;
  assert(node != nullptr);
  CopyField(code, node->code);
  CopyField(key2, node->key2);
  CopyField(key3, node->key3);
  CopyField(label, node->label);
  *label_length = static_cast<uint16_t>(std::strlen(node->label));
  return TAB_OK;
}

uint16_t QueryInfosSurTable(const DictionaryStore& store, uint16_t source_status, uint16_t* status,
                            const char* table, char* description, char* field_name,
                            uint16_t* row_count, uint16_t* max_row_size) {
  *status = source_status;
  *row_count = 0;
  *max_row_size = 0;
  description[0] = '\0';
  field_name[0] = '\0';
  const TableEntry* entry = FindListedTable(&store, table);
  if (entry == nullptr) return TAB_ERR_NO_TABLE;

  uint16_t unused_length = 0;
  const TableEntry* tables = FindListedTable(&store, kTableOfTables);
  if (tables == nullptr) return TAB_ERR_NO_TABLE;
  uint16_t result = FindLabel(tables, table, kEmptyKey, kEmptyKey, description, &unused_length);
  if (result != TAB_OK) return result;

  const TableEntry* fields = FindListedTable(&store, kTableOfFields);
  if (fields == nullptr) return TAB_ERR_NO_TABLE;
  result = FindLabel(fields, table, kEmptyKey, kEmptyKey, field_name, &unused_length);
  if (result != TAB_OK) return result;

  *row_count = entry->row_count;
  *max_row_size = entry->max_row_size;
  return TAB_OK;
}

uint16_t QueryVersionTables(const DictionaryStore& store, uint16_t source_status, uint16_t* status,
                            char* version, char* checksum, uint16_t* table_count) {
  *status = source_status;
  // A missing row leaves its text empty; without G999 neither text is written.
  const TableEntry* information = FindListedTable(&store, kInformationTable);
  if (information != nullptr) {
    uint16_t unused_length = 0;
    FindLabel(information, kVersionCode, kEmptyKey, kEmptyKey, version, &unused_length);
    FindLabel(information, kChecksumCode, kEmptyKey, kEmptyKey, checksum, &unused_length);
  }
  *table_count = store.table_count;
  return TAB_OK;
}

}  // namespace kortab
