// The loader's reading and verification of a dictionary file, step for step,
// on a path of the caller's choosing, noting where and why the file fails.
#include "maintenance/check.h"

#include <cstring>

#include "dictionary/char_source.h"
#include "dictionary/loader.h"
#include "dictionary/store.h"
#include "dictionary/text_format.h"
#include "kortab.h"
#include "maintenance/heap_store.h"
#include "platform/platform.h"

namespace kortab {

namespace {

uint16_t Conclude(DictionaryCheck* check, CheckFault fault, uint16_t status) {
  check->fault = fault;
  check->status = status;
  return status;
}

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

// The reading: the loader's own, into a store of the check's.
uint16_t ReadRows(const char* path, platform::Stream* stream, DictionaryStore* store,
                  DictionaryCheck* check) {
  if (StartStore(store) != TAB_OK) return Conclude(check, CheckFault::kOutOfMemory, TAB_ERR_MEMORY);

  CharSource source = FileCharSource(stream);
  ReadProgress progress{};
  uint16_t result = ReadSourceIntoStore(store, &source, &progress);
  check->lines = progress.rows;
  check->checksum_line = progress.checksum_row;
  check->digested_bytes = progress.digest_byte_count;
  switch (result) {
    case TAB_END_OF_DATA:
      if (progress.over_limit_row == 0) return TAB_OK;
      check->line = progress.over_limit_row;
      check->digested_bytes = progress.over_limit_count;
      return Conclude(check, CheckFault::kTooLarge, TAB_ERR_CHECKSUM);
    case TAB_ERR_MEMORY:
      return Conclude(check, CheckFault::kOutOfMemory, result);
    case TAB_ERR_LINE_TOO_LONG:
      check->line = progress.rows + 1;
      MeasureLine(path, check->line, check);
      return Conclude(check, CheckFault::kLineTooLong, result);
    default:
      check->line = progress.rows + 1;
      return Conclude(check, RefusedRecordFault(progress.record_fault), result);
  }
}

// The verification: a second reading digests the first N bytes, and the first
// Checksum row's label must carry that digest.
uint16_t Verify(const char* path, const DictionaryStore* store, DictionaryCheck* check) {
  platform::Stream* stream = platform::OpenNamedStream(path, "rb");
  if (stream == nullptr) return Conclude(check, CheckFault::kCannotOpen, TAB_ERR_FILE_OPEN);
  uint16_t result = DigestStreamPrefix(stream, check->digested_bytes, check->digest);
  uint16_t closed = platform::CloseStream(stream) == 0 ? TAB_OK : TAB_ERR_READ;
  if (result == TAB_ERR_MEMORY) return Conclude(check, CheckFault::kOutOfMemory, result);
  if (result == TAB_ERR_CHECKSUM) return Conclude(check, CheckFault::kFileChanged, result);
  if (result != TAB_OK || closed != TAB_OK) return Conclude(check, CheckFault::kReadError, TAB_ERR_READ);
  check->has_digest = true;

  const char* label = FindChecksumLabel(store);
  if (label != nullptr) {
    std::strncpy(check->checksum_label, label, sizeof check->checksum_label - 1);
  }
  switch (MatchChecksum(label, check->digest, kDigestSize)) {
    case ChecksumMatch::kMatches:
      return Conclude(check, CheckFault::kNone, TAB_OK);
    case ChecksumMatch::kNoRow:
      check->unterminated_last_line = EndsInsideALine(path);
      return Conclude(check, CheckFault::kNoChecksumRow, TAB_ERR_CHECKSUM);
    case ChecksumMatch::kShortLabel:
      return Conclude(check, CheckFault::kShortChecksumLabel, TAB_ERR_CHECKSUM);
    case ChecksumMatch::kDifferentDigest:
      break;
  }
  return Conclude(check, CheckFault::kDigestMismatch, TAB_ERR_CHECKSUM);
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
  platform::Stream* stream = platform::OpenNamedStream(path, "rb");
  if (stream == nullptr) return Conclude(check, CheckFault::kCannotOpen, TAB_ERR_FILE_OPEN);
  uint16_t result = ReadRows(path, stream, store, check);
  // As for the loader, a failed close of the first reading does not matter.
  platform::CloseStream(stream);
  if (result == TAB_OK) result = Verify(path, store, check);
  return result;
}

uint16_t CheckDictionaryFile(const char* path, DictionaryCheck* check) {
  *check = DictionaryCheck{};

  DictionaryStore* store = nullptr;
  if (CreateHeapStore(&store) != TAB_OK) return Conclude(check, CheckFault::kOutOfMemory, TAB_ERR_MEMORY);
  uint16_t result = LoadCandidateFile(path, store, check);
  ReleaseHeapStore(&store);
  return result;
}

}  // namespace kortab
