// Whether the library would accept a dictionary file at any path, and the
// first reason when it would not. The file goes through the loader's own
// reading and verification (ReadDictionaryFile) over a store of its own, and
// the finding is made from the record of what they found, with the status the
// loader makes of it; the process-wide store is never touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maintenance/candidate.h"
#include "maintenance/limits.h"

namespace kortab {

enum class CheckFault : uint16_t {
  kNone,                // accepted
  // Faults of the file, each with the SourceStatus a load of it would give.
  kLineTooLong,         // TAB_ERR_LINE_TOO_LONG: `line`, `line_length`
  kTooFewTabs,          // TAB_ERR_READ: `line` has fewer than five fields
  kTooManyTables,       // TAB_ERR_READ: `line` would open table 1,000
  kTooManyRows,         // TAB_ERR_READ: `line` would be row 65,536 of its table
  kPoolFull,            // TAB_ERR_READ: `line` needs a pool block past the last
  kTooLarge,            // TAB_ERR_CHECKSUM: `line` takes `digested_bytes` past 65,535
  kNoChecksumRow,       // TAB_ERR_CHECKSUM
  kShortChecksumLabel,  // TAB_ERR_CHECKSUM: the label has fewer than eight characters
  kDigestMismatch,      // TAB_ERR_CHECKSUM: `digest` is not what `checksum_label` carries
  // The file could not be examined.
  kCannotOpen,          // TAB_ERR_FILE_OPEN, at either reading
  kReadError,           // TAB_ERR_READ from the stream, or its close
  kFileChanged,         // TAB_ERR_CHECKSUM: the file changed during each of the two attempts to read it
  kOutOfMemory,         // TAB_ERR_MEMORY
};

// How far the length of a line too long is counted: no file with a longer line
// can verify, and a device or a pipe may have no line end at all.
constexpr uint32_t kLongestMeasuredLine = 65535;

struct DictionaryCheck {
  uint16_t status;            // what a load of this file would leave as SourceStatus
  CheckFault fault;
  uint32_t line;              // the line at fault, from 1
  uint32_t line_length;       // kLineTooLong: its characters, line end included, up to
                              // kLongestMeasuredLine + 1, which means "more than that"
  bool line_end_missing;      // kLineTooLong: the file ends inside that line (when measured to its end)
  uint32_t lines;             // lines read as rows
  uint32_t digested_bytes;    // N: the bytes of every row whose code is not "Checksum"
  uint32_t checksum_line;     // the first Checksum row's line, 0 when none
  bool has_digest;            // `digest` holds the SHA-1 of the first N bytes
  unsigned char digest[limits::kDigestSize];
  char checksum_label[limits::kLineRecordSize];  // the first Checksum row's label
  bool unterminated_last_line;           // kNoChecksumRow: text follows the last line feed
};

// Examines the file at `path` (UTF-8) as the loader would have, and fills
// `check`. Returns check->status: TAB_OK when the library would accept the file.
uint16_t CheckDictionaryFile(const char* path, DictionaryCheck* check);

// The same, into `store`, an empty store of the caller's: on TAB_OK the store
// holds the file's tables as the loader would have built them. Whatever the
// result, the caller empties the store with ResetStore.
uint16_t LoadCandidateFile(const char* path, CandidateDictionary* store, DictionaryCheck* check);

// One step of the library's search for its file, as the maintainer's `where`
// and `install` show it.
enum class LibrarySearchStep : uint16_t {
  kCommonFolder,    // `text`: the folder the folder service named
  kFallbackFolder,  // the service named no usable folder; `text`: the fallback for the version
  kCoffreFolder,    // `text`: the coffre folder; `found`: whether it can be listed
  kWindowsFolder,   // `text`: WINDIR's value; `found`: whether it is usable as the last resort
  kFileName,        // `text`: the file name the search ends with
  kTooLong,         // a text would not fit its limit: no name is formed
};

struct LibrarySearchEvent {
  LibrarySearchStep step;
  bool found;
  uint32_t length;   // the text's length; more than text.size() when it was cut
  std::string text;  // in the library's code page, cut to 255 characters when longer
};

// Each step of the library's own search, in order, run in this process over
// the real folders and environment.
std::vector<LibrarySearchEvent> TraceDictionarySearch();

// The search's last resort alone, the Windows folder's file: what a client
// whose user cannot list the coffre folder goes on to.
std::vector<LibrarySearchEvent> TraceWindowsFolderSearch();

}  // namespace kortab
