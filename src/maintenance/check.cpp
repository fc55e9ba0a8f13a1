// The loader's own reading and verification of a dictionary file, on a path
// of the caller's choosing; what they found becomes the finding.
#include "maintenance/check.h"

#include <cstring>

#include "dictionary/reading.h"
#include "dictionary/store.h"
#include "dictionary/text_format.h"
#include "kortab.h"
#include "maintenance/heap_store.h"
#include "platform/platform.h"

namespace kortab {

namespace {

// The line reader stops at the 522nd character, which may have been the line
// feed itself; a reading of its own finds where the line ends, only to say how
// long it is, and stops counting past kLongestMeasuredLine. The lines in front
// of it are at most 521 characters each, as the reader found them.
void MeasureLine(const char* path, uint32_t line, DictionaryCheck* check) {
  check->line_length = kMaxLineLength + 1u;
  platform::Stream* stream = platform::OpenNamedStream(path, "rb");
  if (stream == nullptr) return;
  uint32_t current = 1;
  uint32_t length = 0;
  while (length <= kLongestMeasuredLine) {
    int value = platform::ReadStreamByte(stream);
    if (value < 0) {
      check->line_end_missing = platform::StreamAtEnd(stream);
      break;
    }
    if (current == line) ++length;
    if (value == kLineFeed && current++ == line) break;
  }
  platform::CloseStream(stream);
  if (length > check->line_length) check->line_length = length;
}

// Whether bytes follow the file's last line feed: the line reader drops them,
// so a Checksum line without its line end is no row.
bool EndsInsideALine(const char* path) {
  platform::Stream* stream = platform::OpenNamedStream(path, "rb");
  if (stream == nullptr) return false;
  unsigned char buffer[kDigestChunkSize];
  std::size_t total = 0;
  unsigned char last = kLineFeed;
  for (;;) {
    std::size_t read = platform::ReadStreamBlock(stream, buffer, sizeof buffer);
    if (read == 0) break;
    total += read;
    last = buffer[read - 1];
  }
  platform::CloseStream(stream);
  return total > 0 && last != kLineFeed;
}

CheckFault RefusedRecordFault(RecordFault fault) {
  switch (fault) {
    case RecordFault::kTooFewFields: return CheckFault::kTooFewTabs;
    case RecordFault::kTooManyTables: return CheckFault::kTooManyTables;
    case RecordFault::kTooManyRows: return CheckFault::kTooManyRows;
    case RecordFault::kPoolFull: return CheckFault::kPoolFull;
    case RecordFault::kNone: break;
  }
  return CheckFault::kReadError;
}

// The first reading's finding: why it stopped before the end.
CheckFault FirstReadingFault(const SourceReading& first) {
  switch (first.end) {
    case TAB_ERR_MEMORY: return CheckFault::kOutOfMemory;
    case TAB_ERR_LINE_TOO_LONG: return CheckFault::kLineTooLong;
    default: return RefusedRecordFault(first.refused);
  }
}

// The verification's finding.
CheckFault VerificationFault(const VerificationRecord& verification) {
  switch (verification.reading) {
    case SecondReading::kNoMemory: return CheckFault::kOutOfMemory;
    case SecondReading::kCannotOpen: return CheckFault::kCannotOpen;
    case SecondReading::kShortFile: return CheckFault::kFileChanged;
    case SecondReading::kReadFailed:
    case SecondReading::kCloseFailed: return CheckFault::kReadError;
    case SecondReading::kDigested: break;
  }
  if (verification.too_large) return CheckFault::kTooLarge;
  switch (verification.match) {
    case ChecksumMatch::kMatches: return CheckFault::kNone;
    case ChecksumMatch::kNoRow: return CheckFault::kNoChecksumRow;
    case ChecksumMatch::kShortLabel: return CheckFault::kShortChecksumLabel;
    case ChecksumMatch::kDifferentDigest: break;
  }
  return CheckFault::kDigestMismatch;
}

// The finding of what the load found, in the order of the load's own steps,
// with what a maintainer needs to mend it.
void Describe(const char* path, const FileReading& reading, DictionaryCheck* check) {
  if (!reading.opened) {
    check->fault = CheckFault::kCannotOpen;
    return;
  }
  const SourceReading& first = reading.first;
  check->lines = first.rows;
  check->checksum_line = first.checksum_row;
  check->digested_bytes = first.digest.bytes;
  if (!reading.verified) {
    check->fault = FirstReadingFault(first);
    check->line = first.line;
    if (check->fault == CheckFault::kLineTooLong) MeasureLine(path, check->line, check);
    return;
  }

  const VerificationRecord& verification = reading.verification;
  check->fault = VerificationFault(verification);
  check->digested_bytes = verification.byte_count;
  if (check->fault == CheckFault::kTooLarge) check->line = first.over_limit_row;
  if (verification.reading != SecondReading::kDigested) return;
  check->has_digest = true;
  std::memcpy(check->digest, verification.digest, sizeof check->digest);
  if (verification.label != nullptr) {
    std::strncpy(check->checksum_label, verification.label, sizeof check->checksum_label - 1);
  }
  if (check->fault == CheckFault::kNoChecksumRow) check->unterminated_last_line = EndsInsideALine(path);
}

}  // namespace

bool IsFaultOfFile(CheckFault fault) {
  switch (fault) {
    case CheckFault::kCannotOpen:
    case CheckFault::kReadError:
    case CheckFault::kFileChanged:
    case CheckFault::kOutOfMemory:
      return false;
    default:
      return true;
  }
}

uint16_t LoadCandidateFile(const char* path, DictionaryStore* store, DictionaryCheck* check) {
  *check = DictionaryCheck{};
  FileReading reading;
  check->status = ReadDictionaryFile(store, FileAtPath(path), &reading);
  Describe(path, reading, check);
  return check->status;
}

uint16_t CheckDictionaryFile(const char* path, DictionaryCheck* check) {
  *check = DictionaryCheck{};

  DictionaryStore* store = nullptr;
  if (CreateHeapStore(&store) != TAB_OK) {
    check->fault = CheckFault::kOutOfMemory;
    return check->status = TAB_ERR_MEMORY;
  }
  uint16_t result = LoadCandidateFile(path, store, check);
  ReleaseHeapStore(&store);
  return result;
}

}  // namespace kortab
