// The load of the dictionary: the file when it can be read and verified, the
// built-in text otherwise, once per process under one lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "dictionary/char_source.h"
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

// Where a reading of a source stopped, for callers that report it.
struct ReadProgress {
  uint32_t rows;               // lines read as rows: stored or, past the limit, only judged
  uint32_t checksum_row;       // the line of the first row whose code is "Checksum", 0 when none
  uint32_t digest_byte_count;  // bytes of every row whose code is not "Checksum"
  uint32_t over_limit_row;     // the row that took that count past 65,535 in a file, 0 when none
  uint32_t over_limit_count;   // the count with that row
  RecordFault record_fault;    // with TAB_ERR_READ: why the next line was refused, if it was
};

// Reads `source` line by line into a started store (StartStore). Returns
// TAB_END_OF_DATA once every line is read, TAB_ERR_MEMORY, or a fault of the
// source: TAB_ERR_READ or TAB_ERR_LINE_TOO_LONG. Once a file passes 65,535
// bytes in front of its Checksum row, it cannot verify: the lines after the
// one that passed are still read and judged, so that a fault among them gives
// its own code, but no longer stored.
uint16_t ReadSourceIntoStore(DictionaryStore* store, CharSource* source, ReadProgress* progress);

// Reads `source` to its end into `store`. At the end of a file source the file
// is verified against its Checksum row. Returns TAB_OK, TAB_ERR_MEMORY, or a
// fault of the source (TAB_ERR_READ, TAB_ERR_LINE_TOO_LONG, TAB_ERR_CHECKSUM,
// TAB_ERR_FILE_OPEN); on a fault the rows stored so far stay for the caller to empty.
uint16_t BuildStore(DictionaryStore* store, CharSource* source);

// The load control run by EnsureLoaded. A failed load empties the store
// before it sets the load state.
uint16_t LoadDictionary();

}  // namespace kortab
