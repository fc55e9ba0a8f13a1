// A character source over a test's own text.
#pragma once

#include <string>

#include "dictionary/char_source.h"

namespace kortab::test_support {

inline CharSource TextSource(const std::string& text) {
  return CharSource{SourceSelection::kBuiltInSource, nullptr,
                    reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0};
}

}  // namespace kortab::test_support
