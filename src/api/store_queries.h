// What each table query answers from a loaded store, once the export has
// checked its pointers, trimmed its text inputs, had the dictionary loaded
// and written the source status: the outputs cleared, then filled from the
// store. The exports call these on the process-wide store; the maintainer's
// client calls them on a store of its own, read from a file it names.
#pragma once

#include <cstdint>

#include "dictionary/store.h"

namespace kortab {

uint16_t AnswerLectureLibelle(const DictionaryStore* store, const char* table, const char* code,
                              const char* key2, const char* key3, uint16_t* label_length,
                              char* label);

uint16_t AnswerLectureEnregistrement(const DictionaryStore* store, const char* table, uint16_t row,
                                     char* code, char* key2, char* key3, uint16_t* label_length,
                                     char* label);

uint16_t AnswerInfosSurTable(const DictionaryStore* store, const char* table, char* description,
                             char* field_name, uint16_t* row_count, uint16_t* max_row_size);

uint16_t AnswerVersionTables(const DictionaryStore* store, char* version, char* checksum,
                             uint16_t* table_count);

}  // namespace kortab
