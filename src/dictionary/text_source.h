// Where the line reader takes the dictionary text from: an open stream on a
// dictionary file, or bytes in memory (the built-in text, or any other text a
// caller holds). Either side gives a line at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace kortab {

enum class SourceSelection : uint16_t { kFileSource, kTextInMemory };

struct CharSource {
  SourceSelection selection;
  platform::Stream* stream;       // the open file, on the file side
  const unsigned char* text;      // the text, in memory
  std::size_t text_length;
  std::size_t position;           // index of the text's next byte
};

// A source on an open stream.
CharSource FileCharSource(platform::Stream* stream);

// A source on `length` bytes in memory, at the first. A text in memory is
// never verified, whatever it holds.
CharSource TextCharSource(const void* text, std::size_t length);

// A source on the built-in dictionary, at its first byte.
CharSource BuiltInCharSource();

}  // namespace kortab
