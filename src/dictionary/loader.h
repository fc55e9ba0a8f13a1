// The load of the dictionary: the file when it can be read and verified, the
// built-in text otherwise, once per process under one lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "dictionary/store.h"

namespace kortab {

enum LoadState : uint16_t { kNotLoaded = 0, kLoading = 1, kLoaded = 2 };

// The process-wide dictionary. Written only during a load, under the load lock;
// read freely once g_load_state is kLoaded (published with release/acquire).
extern DictionaryStore g_store;
extern std::atomic<uint16_t> g_load_state;
extern std::atomic<uint16_t> g_source_status;

// TAB_OK once the store may be read, or the code of a failed load (the store
// is then empty).
uint16_t EnsureLoaded();

// Returns everything that loads have taken and leaves the library as before
// its first query, for an unload of the library (DllMain on a FreeLibrary,
// a destructor on dlclose). It takes no lock and waits for nothing: no other
// thread may be inside the library then, and one that is, is the client's
// fault, as with any library.
void ReleaseDictionary();

// The source status of the loaded store; valid after EnsureLoaded gave TAB_OK.
uint16_t SourceStatus();

// The load control run by EnsureLoaded. A failed load empties the store
// before it sets the load state.
uint16_t LoadDictionary();

}  // namespace kortab
