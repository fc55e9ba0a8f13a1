#include "dictionary/reading.h"

#include "dictionary/line_reader.h"
#include "kortab.h"
#include "platform/platform.h"

namespace kortab {

namespace {

uint16_t EndReading(SourceReading* reading, uint16_t end) {
  reading->end = end;
  if (end != TAB_END_OF_DATA) reading->line = reading->rows + 1;
  return end;
}

}  // namespace

uint16_t ReadSourceIntoStore(DictionaryStore* store, CharSource* source, SourceReading* reading) {
  const bool from_file = source->selection == SourceSelection::kFileSource;
  char record[kLineRecordSize];
  uint16_t length = 0;
  FieldStarts fields;
  StoreCounts counts;  // past the limit, what the store would hold
  for (;;) {
    const uint32_t counted_before = reading->digest.bytes;
    uint16_t result = ReadDictionaryLine(source, record, &length, &reading->digest, &fields);
    if (result != TAB_OK) return EndReading(reading, result);
    // Past the limit nothing more is stored, so a file takes no more memory
    // than one that can verify; its lines are judged all the same.
    if (reading->over_limit_row != 0) {
      result = CountRecord(&counts, record, length, &reading->refused, &fields);
    } else if (!AddUsualRecord(store, record, length, fields)) {
      result = AddRecord(store, record, length, &reading->refused, &fields);
    }
    if (result != TAB_OK) return EndReading(reading, result);
    ++reading->rows;
    // Every other row adds at least its line feed to the count.
    if (reading->digest.bytes == counted_before && reading->checksum_row == 0) {
      reading->checksum_row = reading->rows;
    }
    if (from_file && reading->over_limit_row == 0 && PastDigestLimit(reading->digest.bytes)) {
      reading->over_limit_row = reading->rows;
      reading->over_limit_count = reading->digest.bytes;
      TakeStoreCounts(store, &counts);
    }
  }
}

uint16_t BuildStore(DictionaryStore* store, CharSource* source) {
  uint16_t result = TakePoolBlock(store);
  if (result != TAB_OK) return result;
  SourceReading reading{};
  result = ReadSourceIntoStore(store, source, &reading);
  // The built-in text carries a Checksum row of its own but is never verified.
  return result == TAB_END_OF_DATA ? TAB_OK : result;
}

namespace {

// One attempt of ReadDictionaryFile.
void ReadFileOnce(DictionaryStore* store, const DictionaryFile& file, FileReading* reading) {
  platform::Stream* stream = OpenDictionaryFile(file);
  reading->opened = stream != nullptr;
  if (!reading->opened) return;

  FileSeen seen{};
  platform::IdentifyStream(stream, &seen.identity);
  if (TakePoolBlock(store) != TAB_OK) {
    EndReading(&reading->first, TAB_ERR_MEMORY);
  } else {
    FileBlock block;
    CharSource source = FileCharSource(stream, &block);
    const uint16_t end = ReadSourceIntoStore(store, &source, &reading->first);
    // A file written while it was read can give any fault, or none.
    platform::FileIdentity now;
    platform::IdentifyStream(stream, &now);
    reading->changed_while_read = end != TAB_ERR_MEMORY && !platform::UnwrittenSince(seen.identity, now);
    if (end == TAB_END_OF_DATA && !reading->changed_while_read) {
      // Past the limit, the count where it was passed: the count of the whole
      // file could wrap its 32 bits on a file of gigabytes.
      const SourceReading& first = reading->first;
      reading->verified = true;
      seen.bytes = block.taken.bytes;
      seen.content = ContentHashValue(block.taken);
      seen.stream = stream;
      VerifyDictionaryFile(store, file, first.over_limit_row != 0 ? first.over_limit_count : first.digest.bytes,
                           &reading->verification, &seen);
    }
  }
  // Closed whatever the reading gave, so no handle on the file outlives the
  // load; a failed close of this first reading does not matter.
  CloseDictionaryFile(stream);
}

bool FileChanged(const FileReading& reading) {
  return reading.changed_while_read ||
         (reading.verified && reading.verification.reading == SecondReading::kFileChanged);
}

}  // namespace

uint16_t ReadDictionaryFile(DictionaryStore* store, const DictionaryFile& file, FileReading* reading) {
  *reading = FileReading{};
  reading->attempts = 1;
  ReadFileOnce(store, file, reading);
  if (FileChanged(*reading)) {
    // Whatever was stored came from a file that is no longer there as it
    // was read; the second attempt starts from nothing, as the first did.
    ResetStore(store);
    *reading = FileReading{};
    reading->attempts = 2;
    ReadFileOnce(store, file, reading);
  }
  return FileStatus(*reading);
}

uint16_t FileStatus(const FileReading& reading) {
  if (!reading.opened) return TAB_ERR_FILE_OPEN;
  if (reading.changed_while_read) return TAB_ERR_CHECKSUM;
  if (!reading.verified) return reading.first.end;
  return VerificationStatus(reading.verification);
}

}  // namespace kortab
