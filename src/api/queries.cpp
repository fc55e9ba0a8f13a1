// The four table queries. Each checks its pointers, trims its text inputs in
// the caller's buffers, has the dictionary loaded and reports the source
// status in its first output; the answer from the process-wide store follows
// (api/store_queries.h).
#include "api/store_queries.h"
#include "api/table_search.h"
#include "dictionary/loader.h"
#include "kortab.h"

using namespace kortab;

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
  return AnswerLectureLibelle(&g_store, table, code, key2, key3, label_length, label);
}

uint16_t KORTAB_CALL KORTAB_LectureEnregistrement(uint16_t* status, char* table, uint16_t row,
                                                  char* code, char* key2, char* key3,
                                                  uint16_t* label_length, char* label) {
  if (!status || !table || !code || !key2 || !key3 || !label_length || !label) return TAB_ERR_PARAM;
  TrimTrailingSpaces(table);
  uint16_t result = EnsureLoaded();
  if (result != TAB_OK) return result;
  *status = SourceStatus();
  return AnswerLectureEnregistrement(&g_store, table, row, code, key2, key3, label_length, label);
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
  return AnswerInfosSurTable(&g_store, table, description, field_name, row_count, max_row_size);
}

uint16_t KORTAB_CALL KORTAB_VersionTables(uint16_t* status, char* version, char* checksum,
                                          uint16_t* table_count) {
  if (!status || !version || !checksum || !table_count) return TAB_ERR_PARAM;
  uint16_t result = EnsureLoaded();
  if (result != TAB_OK) return result;
  *status = SourceStatus();
  return AnswerVersionTables(&g_store, version, checksum, table_count);
}

}  // extern "C"
