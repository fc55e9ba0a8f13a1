#include "dictionary/loader.h"

#include "dictionary/file_source.h"
#include "dictionary/line_reader.h"
#include "dictionary/verification.h"
#include "kortab.h"
#include "platform/platform.h"

namespace kortab {

DictionaryStore g_store;
std::atomic<uint16_t> g_load_state{kNotLoaded};
std::atomic<uint16_t> g_source_status{TAB_OK};

uint16_t SourceStatus() { return g_source_status.load(std::memory_order_relaxed); }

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
    const uint32_t counted_before = reading->digest_byte_count;
    uint16_t result = ReadDictionaryLine(source, record, &length, &reading->digest_byte_count, &fields);
    if (result != TAB_OK) return EndReading(reading, result);
    // Past the limit nothing more is stored, so a file takes no more memory
    // than one that can verify; its lines are judged all the same.
    result = reading->over_limit_row == 0 ? AddRecord(store, record, length, &reading->refused, &fields)
                                          : CountRecord(&counts, record, length, &reading->refused, &fields);
    if (result != TAB_OK) return EndReading(reading, result);
    ++reading->rows;
    // Every other row adds at least its line feed to the count.
    if (reading->digest_byte_count == counted_before && reading->checksum_row == 0) {
      reading->checksum_row = reading->rows;
    }
    if (from_file && reading->over_limit_row == 0 && reading->digest_byte_count > kMaxDigestedBytes) {
      reading->over_limit_row = reading->rows;
      reading->over_limit_count = reading->digest_byte_count;
      TakeStoreCounts(store, &counts);
    }
  }
}

uint16_t BuildStore(DictionaryStore* store, CharSource* source) {
  uint16_t result = StartStore(store);
  if (result != TAB_OK) return result;
  SourceReading reading{};
  result = ReadSourceIntoStore(store, source, &reading);
  // The built-in text carries a Checksum row of its own but is never verified.
  return result == TAB_END_OF_DATA ? TAB_OK : result;
}

uint16_t ReadDictionaryFile(DictionaryStore* store, const char* path, FileReading* reading) {
  *reading = FileReading{};
  platform::Stream* stream = nullptr;
  if (path == nullptr) {
    reading->opened = OpenFileSource(&stream) == TAB_OK;
  } else {
    stream = platform::OpenNamedStream(path, "rb");
    reading->opened = stream != nullptr;
  }
  if (!reading->opened) return FileStatus(*reading);

  if (StartStore(store) != TAB_OK) {
    EndReading(&reading->first, TAB_ERR_MEMORY);
  } else {
    FileBlock block;
    CharSource source = FileCharSource(stream, &block);
    if (ReadSourceIntoStore(store, &source, &reading->first) == TAB_END_OF_DATA) {
      // Past the limit, the count where it was passed: the count of the whole
      // file could wrap its 32 bits on a file of gigabytes.
      const SourceReading& first = reading->first;
      reading->verified = true;
      VerifyDictionaryFile(store, path, first.over_limit_row != 0 ? first.over_limit_count : first.digest_byte_count,
                           &reading->verification);
    }
  }
  // Closed whatever the reading gave, so no handle on the file outlives the
  // load; a failed close of this first reading does not matter.
  CloseFileSource(stream);
  return FileStatus(*reading);
}

uint16_t FileStatus(const FileReading& reading) {
  if (!reading.opened) return TAB_ERR_FILE_OPEN;
  if (!reading.verified) return reading.first.end;
  return VerificationStatus(reading.verification);
}

namespace {

// Ends a load with `state`. A failed load empties the store first: once the
// state is kLoaded, queries read the store without the lock, so nothing may
// write to it afterwards.
uint16_t EndLoad(LoadState state, uint16_t result) {
  if (result != TAB_OK) ResetStore(&g_store);
  g_load_state.store(state, std::memory_order_release);
  return result;
}

}  // namespace

uint16_t LoadDictionary() {
  g_load_state.store(kLoading, std::memory_order_relaxed);
  g_source_status.store(TAB_OK, std::memory_order_relaxed);

  FileReading reading;
  uint16_t result = ReadDictionaryFile(&g_store, nullptr, &reading);
  if (result == TAB_OK) return EndLoad(kLoaded, TAB_OK);
  if (result == TAB_ERR_MEMORY) return EndLoad(kNotLoaded, TAB_ERR_MEMORY);
  // A fault of the file: answer from the built-in text instead.
  ResetStore(&g_store);
  g_source_status.store(result, std::memory_order_relaxed);

  CharSource source = BuiltInCharSource();
  result = BuildStore(&g_store, &source);
  // A built-in text that failed otherwise than for memory leaves an empty
  // store, loaded all the same: every query then finds no table.
  return EndLoad(result == TAB_ERR_MEMORY ? kNotLoaded : kLoaded, result);
}

void ReleaseDictionary() {
  ResetStore(&g_store);
  g_load_state.store(kNotLoaded, std::memory_order_relaxed);
  g_source_status.store(TAB_OK, std::memory_order_relaxed);
}

uint16_t EnsureLoaded() {
  if (g_load_state.load(std::memory_order_acquire) == kLoaded) return TAB_OK;

  // A query that finds a load under way waits here for it to end, then goes on
  // as the state it finds says. A failed load has emptied the store already.
  platform::LockLoad();
  uint16_t result = TAB_OK;
  if (g_load_state.load(std::memory_order_acquire) != kLoaded) result = LoadDictionary();
  platform::UnlockLoad();
  return result;
}

}  // namespace kortab
