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

uint16_t ReadSourceIntoStore(DictionaryStore* store, CharSource* source, ReadProgress* progress) {
  const bool from_file = source->selection == SourceSelection::kFileSource;
  char record[kLineRecordSize];
  uint16_t length = 0;
  FieldStarts fields;
  for (;;) {
    const uint32_t counted_before = progress->digest_byte_count;
    uint16_t result = ReadDictionaryLine(source, record, &length, &progress->digest_byte_count, &fields);
    if (result != TAB_OK) return result;
    // Past the limit nothing more is stored, so a file takes no more memory
    // than one that can verify; its lines are judged all the same.
    result = progress->over_limit_row == 0 ? AddRecord(store, record, length, &progress->record_fault, &fields)
                                           : JudgeRecord(record, length, &progress->record_fault);
    if (result != TAB_OK) return result;
    ++progress->rows;
    // Every other row adds at least its line feed to the count.
    if (progress->digest_byte_count == counted_before && progress->checksum_row == 0) {
      progress->checksum_row = progress->rows;
    }
    if (from_file && progress->over_limit_row == 0 && progress->digest_byte_count > kMaxDigestedBytes) {
      progress->over_limit_row = progress->rows;
      progress->over_limit_count = progress->digest_byte_count;
    }
  }
}

uint16_t BuildStore(DictionaryStore* store, CharSource* source) {
  uint16_t result = StartStore(store);
  if (result != TAB_OK) return result;

  ReadProgress progress{};
  result = ReadSourceIntoStore(store, source, &progress);
  if (result != TAB_END_OF_DATA) return result;
  // The built-in text carries a Checksum row of its own but is never verified.
  if (source->selection == SourceSelection::kBuiltInSource) return TAB_OK;
  // Past the limit, the count where it was passed: the count of the whole
  // file could wrap its 32 bits on a file of gigabytes.
  return VerifyDictionaryFile(store, progress.over_limit_row != 0 ? progress.over_limit_count
                                                                  : progress.digest_byte_count);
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
  // From the first load on there is memory to return at an unload, and an
  // exit of the process must be told from it.
  platform::WatchForProcessEnd();
  g_source_status.store(TAB_OK, std::memory_order_relaxed);

  platform::Stream* stream = nullptr;
  CharSource source{};
  uint16_t result;
  if (OpenFileSource(&stream) == TAB_OK) {
    FileBlock block;
    source = FileCharSource(stream, &block);
    result = BuildStore(&g_store, &source);
    // Closed whatever the build gave, so no handle on the file outlives the load.
    CloseFileSource(stream);
    if (result == TAB_OK) return EndLoad(kLoaded, TAB_OK);
    if (result == TAB_ERR_MEMORY) return EndLoad(kNotLoaded, TAB_ERR_MEMORY);
    // A fault of the file: answer from the built-in text instead.
    ResetStore(&g_store);
    g_source_status.store(result, std::memory_order_relaxed);
  } else {
    g_source_status.store(TAB_ERR_FILE_OPEN, std::memory_order_relaxed);
  }

  source = BuiltInCharSource();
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
