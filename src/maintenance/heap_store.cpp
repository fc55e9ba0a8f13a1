/*
 * Zeroes a store before handing it out, and on release resets it while its memory still exists, so
 * that order must stay.
 */
#include "maintenance/heap_store.h"

#include <cstring>

#include "kortab.h"

namespace kortab {

uint16_t CreateHeapStore(DictionaryStore** store) {
  if (AllocateArea(store, sizeof(DictionaryStore)) != TAB_OK) return TAB_ERR_MEMORY;
  std::memset(static_cast<void*>(*store), 0, sizeof(DictionaryStore));
  return TAB_OK;
}

void ReleaseHeapStore(DictionaryStore** store) {
  if (*store == nullptr) return;
  ResetStore(*store);
  ReleaseArea(store);
}

}  // namespace kortab
