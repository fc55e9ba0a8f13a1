// Test hooks on the process-wide dictionary, compiled only into the tests.
#pragma once

#include <string>

#include "dictionary/store.h"

namespace kortab::test_support {

// Frees the loaded dictionary, so that the next query is a first query again,
// and puts the fake platform back to its defaults.
void StartFresh();

// What the built-in tables hold of the heap once loaded: one pool block, the
// row blocks for its 734 rows, and the index of table names.
constexpr int kBuiltInStoreAreas = 1 + static_cast<int>((734 + kRowBlockRows - 1) / kRowBlockRows) + 1;

// The built-in dictionary's exact bytes.
std::string BuiltInText();

// Whether the dictionary is loaded, without loading it.
bool IsLoaded();

}  // namespace kortab::test_support
