// The four table queries as clients call them: each checks its pointers,
// trims its text inputs, has the process-wide store loaded, and answers from
// it through the query logic that the maintainer's client shares
// (api/store_queries.h). A failed load returns its code with the inputs
// trimmed and nothing written, not even the status.
#include "api/store_queries.h"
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
  const uint16_t loaded = EnsureLoaded();
  if (loaded != TAB_OK) return loaded;
  return QueryLectureLibelle(g_store, SourceStatus(), status, table, code, key2, key3, label_length, label);
}

uint16_t KORTAB_CALL KORTAB_LectureEnregistrement(uint16_t* status, char* table, uint16_t row,
                                                  char* code, char* key2, char* key3,
                                                  uint16_t* label_length, char* label) {
  if (!status || !table || !code || !key2 || !key3 || !label_length || !label) return TAB_ERR_PARAM;
  TrimTrailingSpaces(table);
  const uint16_t loaded = EnsureLoaded();
  if (loaded != TAB_OK) return loaded;
  return QueryLectureEnregistrement(g_store, SourceStatus(), status, table, row, code, key2, key3,
                                    label_length, label);
}

uint16_t KORTAB_CALL KORTAB_InfosSurTable(uint16_t* status, char* table, char* description,
                                          char* field_name, uint16_t* row_count,
                                          uint16_t* max_row_size) {
  if (!status || !table || !description || !field_name || !row_count || !max_row_size) {
    return TAB_ERR_PARAM;
  }
  TrimTrailingSpaces(table);
  const uint16_t loaded = EnsureLoaded();
  if (loaded != TAB_OK) return loaded;
  return QueryInfosSurTable(g_store, SourceStatus(), status, table, description, field_name, row_count,
                            max_row_size);
}

uint16_t KORTAB_CALL KORTAB_VersionTables(uint16_t* status, char* version, char* checksum,
                                          uint16_t* table_count) {
  if (!status || !version || !checksum || !table_count) return TAB_ERR_PARAM;
  const uint16_t loaded = EnsureLoaded();
  if (loaded != TAB_OK) return loaded;
  return QueryVersionTables(g_store, SourceStatus(), status, version, checksum, table_count);
}

}  // extern "C"
