// The query logic behind the four table queries, for the exports and for the
// maintainer's client alike. Each query trims its text inputs in the caller's
// buffers (trailing spaces only), has its store ready, writes the source
// status in its first output, clears the other outputs and fills them from
// the store: the table found by name (api/table_search.h), the row by code
// and keys, or the row walked to by number. The exports (api/queries.cpp)
// check their pointers and ask the process-wide store; the client's --file
// asks a store of its own, read from the file it names.
#pragma once

#include <cstdint>

#include "dictionary/store.h"

namespace kortab {

// `store`: a store of the caller's, read from a file that verified, whose
// answers carry the source status 0; or null for the process-wide store,
// loaded on the first query, whose source status every answer reports. A
// failed load returns its result with the source status left unwritten. The
// pointers are the caller's to check.

uint16_t QueryLectureLibelle(const DictionaryStore* store, uint16_t* status, char* table, char* code,
                             char* key2, char* key3, uint16_t* label_length, char* label);

uint16_t QueryLectureEnregistrement(const DictionaryStore* store, uint16_t* status, char* table,
                                    uint16_t row, char* code, char* key2, char* key3,
                                    uint16_t* label_length, char* label);

uint16_t QueryInfosSurTable(const DictionaryStore* store, uint16_t* status, char* table,
                            char* description, char* field_name, uint16_t* row_count,
                            uint16_t* max_row_size);

uint16_t QueryVersionTables(const DictionaryStore* store, uint16_t* status, char* version,
                            char* checksum, uint16_t* table_count);

}  // namespace kortab
