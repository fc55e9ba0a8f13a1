/*
 * Resets and inspects the process-wide dictionary state for tests; the store is freed first, while
 * the fake platform is still as it was when the store was filled.
 */
#include "support/library_state.h"

#include "dictionary/builtin_dictionary.h"
#include "dictionary/loader.h"
#include "fakes/fake_platform.h"

namespace kortab::test_support {

void StartFresh() {
  ResetStore(&g_store);
  g_load_state.store(kNotLoaded);
  g_source_status.store(0);
  fake::ResetPlatform();
}

std::string BuiltInText() {
  return std::string(reinterpret_cast<const char*>(kBuiltInDictionary), kBuiltInDictionaryLength);
}

bool IsLoaded() { return g_load_state.load() == kLoaded; }

}  // namespace kortab::test_support
