#include "dictionary/text_source.h"

#include "dictionary/builtin_dictionary.h"

namespace kortab {

CharSource FileCharSource(platform::Stream* stream) {
  return CharSource{SourceSelection::kFileSource, stream, nullptr, 0, 0};
}

CharSource TextCharSource(const void* text, std::size_t length) {
  return CharSource{SourceSelection::kTextInMemory, nullptr, static_cast<const unsigned char*>(text), length, 0};
}

CharSource BuiltInCharSource() { return TextCharSource(kBuiltInDictionary, kBuiltInDictionaryLength); }

}  // namespace kortab
