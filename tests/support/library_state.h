// Test hooks on the process-wide dictionary, compiled only into the tests.
#pragma once

#include <string>

namespace kortab::test_support {

// Frees the loaded dictionary, so that the next query is a first query again,
// and puts the fake platform back to its defaults.
void StartFresh();

// The built-in dictionary's exact bytes.
std::string BuiltInText();

// Whether the dictionary is loaded, without loading it.
bool IsLoaded();

}  // namespace kortab::test_support
