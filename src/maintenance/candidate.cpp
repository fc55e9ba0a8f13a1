/*
 * Gives a dictionary under maintenance a life of its own and answers lookups on it through the
 * same store queries, with the dictionary passed in by the caller. CreateCandidate comes first and
 * ReleaseCandidate last; the lookups between them pass a fixed TAB_OK and do not check here that
 * the dictionary was filled.
 */
#include "maintenance/candidate.h"

#include <cstring>

#include "api/store_queries.h"
#include "kortab.h"
#include "maintenance/core_view.h"

namespace kortab {

// Every allocation failure comes back as TAB_ERR_MEMORY, whatever AllocateArea answered, and the
// clearing is then skipped.
uint16_t CreateCandidate(CandidateDictionary** dictionary) {
  if (AllocateArea(dictionary, sizeof(CandidateDictionary)) != TAB_OK) return TAB_ERR_MEMORY;
  std::memset(static_cast<void*>(*dictionary), 0, sizeof(CandidateDictionary));
  return TAB_OK;
}

void ReleaseCandidate(CandidateDictionary** dictionary) {
  if (*dictionary == nullptr) return;
  // The store is reset through the record itself, so this must come before the record's own area
  // is released.
  ResetStore(*dictionary);
  ReleaseArea(dictionary);
}

// The inputs are trimmed as the exports trim theirs; a file read and verified
// answers with the status of a client's that reads it.
uint16_t CandidateVersionTables(const CandidateDictionary& dictionary, uint16_t* status, char* version,
                                char* checksum, uint16_t* table_count) {
  return QueryVersionTables(dictionary, TAB_OK, status, version, checksum, table_count);
}

uint16_t CandidateInfosSurTable(const CandidateDictionary& dictionary, uint16_t* status, char* table,
                                char* description, char* field_name, uint16_t* row_count,
                                uint16_t* max_row_size) {
  TrimTrailingSpaces(table);
  return QueryInfosSurTable(dictionary, TAB_OK, status, table, description, field_name, row_count, max_row_size);
}

uint16_t CandidateLectureLibelle(const CandidateDictionary& dictionary, uint16_t* status, char* table,
                                 char* code, char* key2, char* key3, uint16_t* label_length, char* label) {
  // All four keys are trimmed in the caller's own buffers, so these must be writable and may come
  // back shorter.
  TrimTrailingSpaces(table);
  TrimTrailingSpaces(code);
  TrimTrailingSpaces(key2);
  TrimTrailingSpaces(key3);
  return QueryLectureLibelle(dictionary, TAB_OK, status, table, code, key2, key3, label_length, label);
}

uint16_t CandidateLectureEnregistrement(const CandidateDictionary& dictionary, uint16_t* status,
                                        char* table, uint16_t row, char* code, char* key2, char* key3,
                                        uint16_t* label_length, char* label) {
  // Only the table name is trimmed here; code, key2 and key3 go on as they are, unlike in
  // CandidateLectureLibelle.
  TrimTrailingSpaces(table);
  return QueryLectureEnregistrement(dictionary, TAB_OK, status, table, row, code, key2, key3, label_length, label);
}

}  // namespace kortab
