/*
 * Makes the line reader's sources, each with only its own side's fields set; nothing is read or
 * copied here.
 */
#include "dictionary/text_source.h"

#include "dictionary/builtin_dictionary.h"
#include "kortab.h"

namespace kortab {

// Position equal to filled marks the block as empty, so bytes from an earlier use do not count.
CharSource FileCharSource(platform::Stream* stream, FileBlock* block) {
  block->filled = 0;
  block->position = 0;
  block->result = TAB_OK;
  return CharSource{SourceSelection::kFileSource, stream, nullptr, 0, 0, block};
}

// The source keeps the caller's pointer, so the text must outlive it; block stays null by default.
CharSource TextCharSource(const void* text, std::size_t length) {
  return CharSource{SourceSelection::kTextInMemory, nullptr, static_cast<const unsigned char*>(text), length, 0};
}

CharSource BuiltInCharSource() { return TextCharSource(kBuiltInDictionary, kBuiltInDictionaryLength); }

}  // namespace kortab
