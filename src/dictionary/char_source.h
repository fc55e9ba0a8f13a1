// Where the loader reads the dictionary text: the dictionary file or the
// built-in text, one byte a request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace kortab {

enum class SourceSelection : uint16_t { kFileSource, kBuiltInSource };

struct CharSource {
  SourceSelection selection;
  platform::Stream* stream;       // the open dictionary file, while it is the source
  const unsigned char* text;      // the built-in text
  std::size_t text_length;
  std::size_t position;           // index of the next built-in character
};

// A source on the built-in dictionary, at its first character.
CharSource BuiltInCharSource();

// A source on an open stream.
CharSource FileCharSource(platform::Stream* stream);

// The next character of the selected side: TAB_OK, TAB_END_OF_DATA or TAB_ERR_READ.
uint16_t ReadSourceChar(CharSource* source, unsigned char* character);

// The built-in side: TAB_OK with the character at the read position, or
// TAB_END_OF_DATA once the text is exhausted.
uint16_t ReadBuiltInChar(CharSource* source, unsigned char* character);

}  // namespace kortab
