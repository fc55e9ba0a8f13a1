// The dictionary text format: one line, one row of tab-separated fields
// (table, code, key2, key3, declared label length, label).
#pragma once

#include <cstdint>

#include "dictionary/char_source.h"

namespace kortab {

// A line holds at most this many characters, line end included; the record of
// its five stored fields with their NULs never needs more.
constexpr uint16_t kMaxLineLength = 521;
constexpr uint16_t kLineRecordSize = 521;

// The code of the row that carries the digest, and the fields of a record.
inline constexpr char kChecksumCode[] = "Checksum";
constexpr int kRecordFields = 5;

// Where the fields of a record begin, as the line reader wrote them: field k
// (0 table, 1 code, 2 key2, 3 key3, 4 label) at start[k], for the first
// `count` fields. Not `known` when the line held a NUL byte, which ends a
// field wherever it stands: the record must then be searched for its NULs.
struct FieldStarts {
  uint16_t start[kRecordFields];
  uint16_t count;
  bool known;
};

// Reads one line into `record` as table, code, key2, key3 and label, each ended
// by a NUL, and sets `length` to the bytes written. Unless its code is
// "Checksum", the line's full length is added to `digest_byte_count`.
// Returns TAB_OK, or the source's TAB_END_OF_DATA / TAB_ERR_READ (the partial
// line is dropped), or TAB_ERR_LINE_TOO_LONG. With TAB_OK, `fields`, when
// given, says where the record's fields begin.
uint16_t ReadDictionaryLine(CharSource* source, char* record, uint16_t* length,
                            uint32_t* digest_byte_count, FieldStarts* fields = nullptr);

}  // namespace kortab
