// Where the line reader takes the dictionary text from: an open stream on a
// dictionary file, or bytes in memory (the built-in text, or any other text a
// caller holds). Either side gives a line at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictionary/builtin_dictionary.h"
#include "integrity/content_hash.h"
#include "kortab.h"
#include "platform/platform.h"

namespace kortab {

enum class SourceSelection : uint16_t { kFileSource, kTextInMemory };

// The file side takes its stream a block at a time, into a block that its
// caller provides; the line reader looks at each byte once, in the block, on
// its way into the record. A block at least as large as the stream's buffer
// (8 KiB at most, platform/c_runtime.cpp) is read by the C runtime straight
// from the file into the block, with no copy through the buffer.
constexpr uint16_t kFileBlockSize = 16384;
// Room after a block's last byte for the line reader's 16-byte loads.
constexpr uint16_t kFileBlockSlack = 32;

// The bytes read and not yet looked at are bytes[position] to bytes[filled - 1];
// result is what the stream said after the last of them (TAB_OK while it may
// have more).
struct FileBlock {
  uint16_t filled;
  uint16_t position;
  uint16_t result;
  ContentHash taken;  // every byte taken from the stream, for the load to compare with its second reading
  unsigned char bytes[kFileBlockSize + kFileBlockSlack];
};

struct CharSource {
  SourceSelection selection;
  platform::Stream* stream;       // the open file, on the file side
  const unsigned char* text;      // the text, in memory
  std::size_t text_length;
  std::size_t position;           // index of the text's next byte
  FileBlock* block = nullptr;     // the file side's
};

// A source on an open stream, read through `block`, which must outlive it.
inline CharSource FileCharSource(platform::Stream* stream, FileBlock* block) {
  block->filled = 0;
  block->position = 0;
  block->result = TAB_OK;
  StartContentHash(&block->taken);
  return CharSource{SourceSelection::kFileSource, stream, nullptr, 0, 0, block};
}

// A source on `length` bytes in memory, at the first. A text in memory is
// never verified, whatever it holds.
inline CharSource TextCharSource(const void* text, std::size_t length) {
  return CharSource{SourceSelection::kTextInMemory, nullptr, static_cast<const unsigned char*>(text), length, 0};
}

// A source on the built-in dictionary, at its first byte.
inline CharSource BuiltInCharSource() { return TextCharSource(kBuiltInDictionary, kBuiltInDictionaryLength); }

}  // namespace kortab
