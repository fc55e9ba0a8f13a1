// The dictionary compiled into the library, used when the file cannot be.
#pragma once

#include <cstddef>

namespace kortab {

extern const unsigned char kBuiltInDictionary[];
extern const std::size_t kBuiltInDictionaryLength;

}  // namespace kortab
