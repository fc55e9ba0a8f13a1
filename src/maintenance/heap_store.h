// A store of its own on the heap, for the maintainer's features: the check of
// a candidate file, a text read into rows, and the client's --file. A store is
// far too large for a stack, and none of these touches the process-wide one.
#pragma once

#include <cstdint>

#include "dictionary/store.h"

namespace kortab {

// An empty store in `*store`: TAB_OK, or TAB_ERR_MEMORY with `*store` null.
uint16_t CreateHeapStore(DictionaryStore** store);

// Empties the store, frees it and nulls `*store`; does nothing on null.
void ReleaseHeapStore(DictionaryStore** store);

}  // namespace kortab
