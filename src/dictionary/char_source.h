// Where the loader reads the dictionary text: the dictionary file or the
// built-in text, one byte a request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace kortab {

enum class SourceSelection : uint16_t { kFileSource, kBuiltInSource };

// The file side takes its stream a block at a time, into a block that its
// caller provides; the line reader looks at each byte once, in the block, on
// its way into the record.
constexpr uint16_t kFileBlockSize = 4096;
// Room after a block's last byte for the line reader's 16-byte loads.
constexpr uint16_t kFileBlockSlack = 32;

// The bytes read and not yet looked at are bytes[position] to bytes[filled - 1];
// result is what the stream said after the last of them (TAB_OK while it may
// have more).
struct FileBlock {
  uint16_t filled;
  uint16_t position;
  uint16_t result;
  unsigned char bytes[kFileBlockSize + kFileBlockSlack];
};

struct CharSource {
  SourceSelection selection;
  platform::Stream* stream;       // the open dictionary file, while it is the source
  const unsigned char* text;      // the built-in text
  std::size_t text_length;
  std::size_t position;           // index of the next built-in character
  FileBlock* block = nullptr;     // the file side's
};

// A source on the built-in dictionary, at its first character.
CharSource BuiltInCharSource();

// A source on an open stream, read through `block`, which must outlive it.
CharSource FileCharSource(platform::Stream* stream, FileBlock* block);

// The next character of the selected side: TAB_OK, TAB_END_OF_DATA or TAB_ERR_READ.
uint16_t ReadSourceChar(CharSource* source, unsigned char* character);

// The built-in side: TAB_OK with the character at the read position, or
// TAB_END_OF_DATA once the text is exhausted.
uint16_t ReadBuiltInChar(CharSource* source, unsigned char* character);

}  // namespace kortab
