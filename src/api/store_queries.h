// The query logic behind the four table queries, for the exports and for the
// maintainer's client alike. A caller first trims the query's text inputs in
// its caller's buffers (TrimTrailingSpaces: table, code, key2 and key3 for
// LectureLibelle; the table name for LectureEnregistrement and InfosSurTable;
// nothing for VersionTables), then has its store ready, and asks: the query
// writes the source status in its first output, clears the other outputs and
// fills them from the store: the table found by name (api/table_search.h),
// the row by code and keys, or the row walked to by number. The exports
// (api/queries.cpp) check their pointers and load the process-wide store
// first; the client's --file asks a store of its own, read from the file it
// names, whose answers carry the source status 0.
#pragma once

#include <cstdint>

#include "dictionary/store.h"

namespace kortab {

// Overwrites the trailing spaces (byte 32 only) of a caller's text with NULs,
// whatever its length.
void TrimTrailingSpaces(char* text);

// `store`: ready to be read; `source_status`: what its answers carry. The
// text inputs are trimmed already; the pointers are the caller's to check.

uint16_t QueryLectureLibelle(const DictionaryStore& store, uint16_t source_status, uint16_t* status,
                             const char* table, const char* code, const char* key2, const char* key3,
                             uint16_t* label_length, char* label);

uint16_t QueryLectureEnregistrement(const DictionaryStore& store, uint16_t source_status,
                                    uint16_t* status, const char* table, uint16_t row, char* code,
                                    char* key2, char* key3, uint16_t* label_length, char* label);

uint16_t QueryInfosSurTable(const DictionaryStore& store, uint16_t source_status, uint16_t* status,
                            const char* table, char* description, char* field_name,
                            uint16_t* row_count, uint16_t* max_row_size);

uint16_t QueryVersionTables(const DictionaryStore& store, uint16_t source_status, uint16_t* status,
                            char* version, char* checksum, uint16_t* table_count);

}  // namespace kortab
