// The line reader: one line of the dictionary text into one record.
#pragma once

#include <cstdint>

#include "dictionary/text_source.h"
#include "dictionary/text_format.h"
#include "dictionary/verification.h"

namespace kortab {

// Reads one line into `record` as table, code, key2, key3 and label, each ended
// by a NUL, and sets `length` to the bytes written. The line, its line end
// included, is counted into `digest` (CountLine).
// Returns TAB_OK, or the source's TAB_END_OF_DATA / TAB_ERR_READ (the partial
// line is dropped), or TAB_ERR_LINE_TOO_LONG. With TAB_OK, `fields`, when
// given, says where the record's fields begin.
uint16_t ReadDictionaryLine(CharSource* source, char* record, uint16_t* length,
                            DigestCount* digest, FieldStarts* fields = nullptr);

}  // namespace kortab
