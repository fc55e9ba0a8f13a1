// The dictionary text format: one line, one row of tab-separated fields
// (table, code, key2, key3, declared label length, label), ended by a line
// feed; the row whose code is "Checksum" carries the digest of the bytes of
// every other row.
#pragma once

#include <cstdint>
#include <cstring>

namespace kortab {

constexpr unsigned char kTab = 9;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;

// A line holds at most this many characters, line end included; the record of
// its five stored fields with their NULs never needs more.
constexpr uint16_t kMaxLineLength = 521;
constexpr uint16_t kLineRecordSize = 521;
static_assert(kLineRecordSize >= kMaxLineLength, "a record holds every character of its line, or a NUL for it");

// The fields of a record: table, code, key2, key3 and label.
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

// The code of the row that carries the digest.
inline constexpr char kChecksumCode[] = "Checksum";

// Whether `code`, a field with its NUL, is exactly kChecksumCode.
inline bool IsChecksumCode(const char* code) {
  return code[0] == kChecksumCode[0] && std::strcmp(code, kChecksumCode) == 0;
}

}  // namespace kortab
