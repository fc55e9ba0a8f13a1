/*
 * Sets up the two kinds of character source and serves single bytes from either.
 */
#include "dictionary/char_source.h"

#include "dictionary/builtin_dictionary.h"
#include "dictionary/file_source.h"
#include "kortab.h"

namespace kortab {

CharSource BuiltInCharSource() {
  return CharSource{SourceSelection::kBuiltInSource, nullptr, kBuiltInDictionary,
                    kBuiltInDictionaryLength, 0};
}

CharSource FileCharSource(platform::Stream* stream, FileBlock* block) {
  // An empty block with TAB_OK makes the line reader's first request fill it from the stream.
  block->filled = 0;
  block->position = 0;
  block->result = TAB_OK;
  return CharSource{SourceSelection::kFileSource, stream, nullptr, 0, 0, block};
}

uint16_t ReadSourceChar(CharSource* source, unsigned char* character) {
  if (source->selection == SourceSelection::kFileSource) {
    // Goes straight to the stream, so bytes already taken into the block are not returned here.
    return ReadFileChar(source->stream, character);
  }
  return ReadBuiltInChar(source, character);
}

uint16_t ReadBuiltInChar(CharSource* source, unsigned char* character) {
  // The position stays put at the end, so further calls give TAB_END_OF_DATA again.
  if (source->position >= source->text_length) return TAB_END_OF_DATA;
  *character = source->text[source->position++];
  return TAB_OK;
}

}  // namespace kortab
