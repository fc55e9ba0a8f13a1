// The loader's own reading and verification of a dictionary file, on a path
// of the caller's choosing; what they found becomes the finding.
#include "maintenance/check.h"

#include <cstring>
#include <string_view>

#include "dictionary/file_source.h"
#include "dictionary/reading.h"
#include "dictionary/store.h"
#include "dictionary/text_format.h"
#include "dictionary/verification.h"
#include "integrity/checksum.h"
#include "kortab.h"
#include "maintenance/core_view.h"
#include "platform/platform.h"

namespace kortab {

// Maintenance's copies of the limits are the core's.
static_assert(limits::kMaxLineLength == kMaxLineLength);
static_assert(limits::kLineRecordSize == kLineRecordSize);
static_assert(limits::kMaxDigestedBytes == kMaxDigestedBytes);
static_assert(limits::kMaxTables == kMaxTables);
static_assert(limits::kMaxRowCount == kMaxRowCount);
static_assert(limits::kMaxPoolBlocks == kMaxPoolBlocks);
static_assert(limits::kPoolBlockSize == kPoolBlockSize);
static_assert(limits::kRecordFields == kRecordFields);
static_assert(limits::kDigestSize == kDigestSize);
static_assert(std::string_view(limits::kChecksumCode) == kChecksumCode);
static_assert(std::string_view(limits::kChecksumLabelPrefix) == kChecksumLabelPrefix);
static_assert(limits::kChecksumLabelPrefixLength == kChecksumLabelPrefixLength);
static_assert(limits::kFileNameSize == kFileNameSize);
static_assert(sizeof(CandidateDictionary) == sizeof(DictionaryStore));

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
    case SecondReading::kShortFile:
    case SecondReading::kFileChanged: return CheckFault::kFileChanged;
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
  if (reading.changed_while_read) {
    check->fault = CheckFault::kFileChanged;
    return;
  }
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

uint16_t LoadCandidateFile(const char* path, CandidateDictionary* store, DictionaryCheck* check) {
  *check = DictionaryCheck{};
  FileReading reading;
  check->status = ReadDictionaryFile(store, FileAtPath(path), &reading);
  Describe(path, reading, check);
  return check->status;
}

uint16_t CheckDictionaryFile(const char* path, DictionaryCheck* check) {
  *check = DictionaryCheck{};

  CandidateDictionary* store = nullptr;
  if (CreateCandidate(&store) != TAB_OK) {
    check->fault = CheckFault::kOutOfMemory;
    return check->status = TAB_ERR_MEMORY;
  }
  uint16_t result = LoadCandidateFile(path, store, check);
  ReleaseCandidate(&store);
  return result;
}

namespace {

LibrarySearchStep StepOf(SearchStep step) {
  switch (step) {
    case SearchStep::kCommonFolder: return LibrarySearchStep::kCommonFolder;
    case SearchStep::kFallbackFolder: return LibrarySearchStep::kFallbackFolder;
    case SearchStep::kCoffreFolder: return LibrarySearchStep::kCoffreFolder;
    case SearchStep::kWindowsFolder: return LibrarySearchStep::kWindowsFolder;
    case SearchStep::kFileName: return LibrarySearchStep::kFileName;
    case SearchStep::kTooLong: break;
  }
  return LibrarySearchStep::kTooLong;
}

}  // namespace

namespace {

std::vector<LibrarySearchEvent> EventsOf(const SearchTrace& trace) {
  std::vector<LibrarySearchEvent> events;
  for (uint16_t i = 0; i < trace.count; ++i) {
    const SearchEvent& event = trace.events[i];
    events.push_back(LibrarySearchEvent{StepOf(event.step), event.found, event.length,
                                        std::string(event.text, strnlen(event.text, sizeof event.text))});
  }
  return events;
}

}  // namespace

std::vector<LibrarySearchEvent> TraceDictionarySearch() {
  SearchTrace trace{};
  char file_name[kFileNameSize];
  // The name formed, or none, is in the trace's last step.
  LocateDictionaryFile(file_name, &trace);
  return EventsOf(trace);
}

std::vector<LibrarySearchEvent> TraceWindowsFolderSearch() {
  SearchTrace trace{};
  char file_name[kFileNameSize];
  LocateWindowsFolderFile(file_name, &trace);
  return EventsOf(trace);
}

}  // namespace kortab
