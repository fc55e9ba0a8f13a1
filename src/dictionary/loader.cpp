#include "dictionary/loader.h"

#include "dictionary/reading.h"
#include "kortab.h"
#include "platform/platform.h"

namespace kortab {

DictionaryStore g_store;
std::atomic<uint16_t> g_load_state{kNotLoaded};
std::atomic<uint16_t> g_source_status{TAB_OK};

uint16_t SourceStatus() { return g_source_status.load(std::memory_order_relaxed); }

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

  // The two searches of the file, the first reading's and the
  // verification's, share one load of the folder service's library, which
  // is freed again whatever the reading found.
  platform::HoldFolderService();
  FileReading reading;
  uint16_t result = ReadDictionaryFile(&g_store, SearchedFile(), &reading);
  platform::ReleaseFolderService();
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
