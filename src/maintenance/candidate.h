// A dictionary of the maintainer's own, read into a store that is not the
// library's process-wide one: a file named by --file, a text read into rows.
// Outside maintenance it is opaque; the queries answer from it exactly as the
// exports answer from the installed dictionary.
#pragma once

#include <cstdint>

namespace kortab {

struct CandidateDictionary;

// An empty dictionary in `*dictionary`: TAB_OK, or TAB_ERR_MEMORY with
// `*dictionary` null.
uint16_t CreateCandidate(CandidateDictionary** dictionary);

// Empties the dictionary, frees it and nulls `*dictionary`; does nothing on null.
void ReleaseCandidate(CandidateDictionary** dictionary);

// The four table queries over the dictionary, with the exports' parameters
// and answers; their texts are trimmed in place, as the exports trim theirs.
uint16_t CandidateVersionTables(const CandidateDictionary& dictionary, uint16_t* status, char* version,
                                char* checksum, uint16_t* table_count);
uint16_t CandidateInfosSurTable(const CandidateDictionary& dictionary, uint16_t* status, char* table,
                                char* description, char* field_name, uint16_t* row_count,
                                uint16_t* max_row_size);
uint16_t CandidateLectureLibelle(const CandidateDictionary& dictionary, uint16_t* status, char* table,
                                 char* code, char* key2, char* key3, uint16_t* label_length, char* label);
uint16_t CandidateLectureEnregistrement(const CandidateDictionary& dictionary, uint16_t* status,
                                        char* table, uint16_t row, char* code, char* key2, char* key3,
                                        uint16_t* label_length, char* label);

}  // namespace kortab
