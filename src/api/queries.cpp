// The four table queries. Each checks its pointers, trims its text inputs in
// the caller's buffers, has the dictionary loaded, reports the source status
// in its first output, clears its outputs and then searches the store.
#include <cstring>

#include "api/table_search.h"
#include "dictionary/loader.h"
#include "dictionary/text_format.h"
#include "kortab.h"

using namespace kortab;

namespace {

constexpr char kEmptyKey[] = "";

void CopyField(char* destination, const char* field) {
  std::memcpy(destination, field, std::strlen(field) + 1);
}

}  // namespace

extern "C" {

uint16_t KORTAB_CALL KORTAB_LectureLibelle(uint16_t* status, char* table, char* code, char* key2,
                                           char* key3, uint16_t* label_length, char* label) {
  if (!status || !table || !code || !key2 || !key3 || !label_length || !label) return TAB_ERR_PARAM;
  TrimTrailingSpaces(table);
  TrimTrailingSpaces(code);
  TrimTrailingSpaces(key2);
  TrimTrailingSpaces(key3);
  uint16_t result = EnsureLoaded();
  if (result != TAB_OK) return result;
  *status = SourceStatus();

  *label_length = 0;
  label[0] = '\0';
  const TableEntry* entry = FindTable(&g_store, table);
  if (entry == nullptr) return TAB_ERR_NO_TABLE;
  return FindLabel(entry, code, key2, key3, label, label_length);
}

uint16_t KORTAB_CALL KORTAB_LectureEnregistrement(uint16_t* status, char* table, uint16_t row,
                                                  char* code, char* key2, char* key3,
                                                  uint16_t* label_length, char* label) {
  if (!status || !table || !code || !key2 || !key3 || !label_length || !label) return TAB_ERR_PARAM;
  TrimTrailingSpaces(table);
  uint16_t result = EnsureLoaded();
  if (result != TAB_OK) return result;
  *status = SourceStatus();

  code[0] = '\0';
  key2[0] = '\0';
  key3[0] = '\0';
  label[0] = '\0';
  *label_length = 0;
  const TableEntry* entry = FindTable(&g_store, table);
  if (entry == nullptr) return TAB_ERR_NO_TABLE;
  if (row == 0 || row > entry->row_count) return TAB_NOT_FOUND;

  const RowNode* node = entry->first_row;
  for (uint16_t i = 1; i < row; ++i) node = node->next;
  CopyField(code, node->code);
  CopyField(key2, node->key2);
  CopyField(key3, node->key3);
  CopyField(label, node->label);
  *label_length = static_cast<uint16_t>(std::strlen(node->label));
  return TAB_OK;
}

uint16_t KORTAB_CALL KORTAB_InfosSurTable(uint16_t* status, char* table, char* description,
                                          char* field_name, uint16_t* row_count,
                                          uint16_t* max_row_size) {
  if (!status || !table || !description || !field_name || !row_count || !max_row_size) {
    return TAB_ERR_PARAM;
  }
  TrimTrailingSpaces(table);
  uint16_t result = EnsureLoaded();
  if (result != TAB_OK) return result;
  *status = SourceStatus();

  *row_count = 0;
  *max_row_size = 0;
  description[0] = '\0';
  field_name[0] = '\0';
  const TableEntry* entry = FindTable(&g_store, table);
  if (entry == nullptr) return TAB_ERR_NO_TABLE;

  uint16_t unused_length = 0;
  const TableEntry* tables = FindTable(&g_store, kTableOfTables);
  if (tables == nullptr) return TAB_ERR_NO_TABLE;
  result = FindLabel(tables, table, kEmptyKey, kEmptyKey, description, &unused_length);
  if (result != TAB_OK) return result;

  const TableEntry* fields = FindTable(&g_store, kTableOfFields);
  if (fields == nullptr) return TAB_ERR_NO_TABLE;
  result = FindLabel(fields, table, kEmptyKey, kEmptyKey, field_name, &unused_length);
  if (result != TAB_OK) return result;

  *row_count = entry->row_count;
  *max_row_size = entry->max_row_size;
  return TAB_OK;
}

uint16_t KORTAB_CALL KORTAB_VersionTables(uint16_t* status, char* version, char* checksum,
                                          uint16_t* table_count) {
  if (!status || !version || !checksum || !table_count) return TAB_ERR_PARAM;
  uint16_t result = EnsureLoaded();
  if (result != TAB_OK) return result;
  *status = SourceStatus();

  // A missing row leaves its text empty; without G999 neither text is written.
  const TableEntry* information = FindTable(&g_store, kInformationTable);
  if (information != nullptr) {
    uint16_t unused_length = 0;
    FindLabel(information, kVersionCode, kEmptyKey, kEmptyKey, version, &unused_length);
    FindLabel(information, kChecksumCode, kEmptyKey, kEmptyKey, checksum, &unused_length);
  }
  *table_count = g_store.table_count;
  return TAB_OK;
}

}  // extern "C"
