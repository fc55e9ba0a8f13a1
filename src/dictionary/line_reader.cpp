#include "dictionary/line_reader.h"

#include <cstring>

#include "dictionary/file_source.h"
#include "kortab.h"

namespace kortab {

namespace {

// What the line reader does with a character, looked up once per character.
enum CharClass : unsigned char { kOrdinary, kTab, kLineFeed, kCarriageReturn };

constexpr struct CharClasses {
  CharClass of[256];
  constexpr CharClasses() : of() {
    for (int c = 0; c < 256; ++c) of[c] = kOrdinary;
    of[9] = kTab;
    of[10] = kLineFeed;
    of[13] = kCarriageReturn;
  }
} kCharClasses;

// The tab that ends the declared label length is the fifth; inside that field
// nothing is stored.
constexpr uint16_t kDeclaredLengthField = 4;

// One line from the characters that `next` delivers, as ReadSourceChar
// would. A template so that each side's request is inlined into the loop.
template <typename Next>
inline uint16_t ReadLine(Next& next, char* record, uint16_t* length, uint32_t* digest_byte_count) {
  uint16_t characters_read = 0;
  uint16_t written = 0;
  uint16_t tabs = 0;
  uint16_t code_start = 0;
  bool has_code = false;

  for (;;) {
    unsigned char character = 0;
    uint16_t result = next(&character);
    if (result != TAB_OK) return result;

    // Counted before the character is looked at, so the line feed counts too.
    if (++characters_read > kMaxLineLength) return TAB_ERR_LINE_TOO_LONG;

    switch (kCharClasses.of[character]) {
      case kOrdinary:
        if (tabs != kDeclaredLengthField) record[written++] = static_cast<char>(character);
        break;
      case kTab:
        if (tabs != kDeclaredLengthField) {
          record[written++] = '\0';
          if (tabs == 0) {
            code_start = written;
            has_code = true;
          }
        }
        ++tabs;
        break;
      case kLineFeed:
        record[written++] = '\0';
        // A line without a tab has no code, so it is counted like any other row.
        if (!has_code || std::strcmp(record + code_start, kChecksumCode) != 0) {
          *digest_byte_count += characters_read;
        }
        *length = written;
        return TAB_OK;
      case kCarriageReturn:
        break;
    }
  }
}

// The built-in side, as ReadBuiltInChar: the text and the position are held
// here while a line is read, where the record's writes cannot touch them.
struct TextChars {
  const unsigned char* text;
  std::size_t length;
  std::size_t position;
  uint16_t operator()(unsigned char* character) {
    if (position >= length) return TAB_END_OF_DATA;
    *character = text[position++];
    return TAB_OK;
  }
};

struct FileChars {
  platform::Stream* stream;
  uint16_t operator()(unsigned char* character) { return ReadFileChar(stream, character); }
};

}  // namespace

uint16_t ReadDictionaryLine(CharSource* source, char* record, uint16_t* length,
                            uint32_t* digest_byte_count) {
  if (source->selection == SourceSelection::kFileSource) {
    FileChars chars{source->stream};
    return ReadLine(chars, record, length, digest_byte_count);
  }
  TextChars chars{source->text, source->text_length, source->position};
  uint16_t result = ReadLine(chars, record, length, digest_byte_count);
  source->position = chars.position;
  return result;
}

}  // namespace kortab
