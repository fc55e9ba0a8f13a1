// The reading of a dictionary text into a store: a source line by line, the
// built-in text, and a dictionary file with its verification. The process's
// own load (dictionary/loader.h) runs these over the process-wide store; the
// maintainer's features run them over stores of their own.
#pragma once

#include <cstdint>

#include "dictionary/file_source.h"
#include "dictionary/store.h"
#include "dictionary/text_source.h"
#include "dictionary/verification.h"

namespace kortab {

// What the reading of a source found: how it ended, where, and what it counted.
struct SourceReading {
  uint16_t end;                // TAB_END_OF_DATA once every line is read, or what stopped the
                               // reading: TAB_ERR_MEMORY, TAB_ERR_LINE_TOO_LONG or TAB_ERR_READ
  RecordFault refused;         // TAB_ERR_READ: what refused the line; kNone when the source failed
  uint32_t line;               // unless TAB_END_OF_DATA: the line the reading stopped at, from 1
  uint32_t rows;               // lines read as rows: stored or, past the limit, only counted
  uint32_t checksum_row;       // the line of the first row whose code is "Checksum", 0 when none
  DigestCount digest;          // the bytes of every row whose code is not "Checksum"
  uint32_t over_limit_row;     // the row that took that count past 65,535 in a file, 0 when none
  uint32_t over_limit_count;   // the count with that row
};

// Reads `source` line by line into a started store (TakePoolBlock), and returns
// reading->end. Once a file passes 65,535 bytes in front of its Checksum row,
// it cannot verify: the lines after the one that passed are still read and
// judged against the store's limits, so that a fault among them gives its own
// code, but they are only counted, not stored.
uint16_t ReadSourceIntoStore(DictionaryStore* store, CharSource* source, SourceReading* reading);

// Reads the built-in text, or another text in memory, to its end into
// `store`. The text is never verified. Returns TAB_OK, TAB_ERR_MEMORY, or a
// fault of the text (TAB_ERR_READ, TAB_ERR_LINE_TOO_LONG); on a fault the rows
// stored so far stay for the caller to empty.
uint16_t BuildStore(DictionaryStore* store, CharSource* source);

// What the load of a file found, in the order of its steps: the first reading
// opens the file and reads it into the store; the verification opens it again
// only when the first reading got to its end.
struct FileReading {
  uint16_t attempts;          // 1, or 2 when the file changed during the first attempt
  bool opened;                // the first reading opened the file
  SourceReading first;        // with `opened`
  bool changed_while_read;    // with `opened`: the file was not the same at the end of the first reading
  bool verified;              // the first reading got to the end, and the verification ran
  VerificationRecord verification;  // with `verified`
};

// The load of `file` into `store`, an empty store: both readings open it
// anew (the search runs at each opening). One load reads one file. A file
// renamed into its place between the two openings is not that file: the
// verification reads the first reading's stream again instead, which still
// holds the file whose rows were stored. When the file changes during the
// load (changed_while_read, or a verification that finds kFileChanged), the
// store is emptied and the load starts over once, from the search;
// `reading` is then the second attempt's. Fills `reading` and
// returns FileStatus(*reading). Whatever the result, the rows stored stay
// for the caller to empty.
uint16_t ReadDictionaryFile(DictionaryStore* store, const DictionaryFile& file, FileReading* reading);

// What a load makes of what it found: TAB_OK for a file that verified,
// TAB_ERR_MEMORY, or the fault of the file that becomes the source status
// (TAB_ERR_FILE_OPEN, TAB_ERR_READ, TAB_ERR_LINE_TOO_LONG, TAB_ERR_CHECKSUM,
// the last also for a file that changed during the reading).
uint16_t FileStatus(const FileReading& reading);

}  // namespace kortab
