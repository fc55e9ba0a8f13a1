#include "dictionary/line_reader.h"

#include <cstring>

#include "kortab.h"

namespace kortab {

namespace {
// The tab that ends the declared label length is the fifth; inside that field
// nothing is stored.
constexpr uint16_t kDeclaredLengthField = 4;
}  // namespace

uint16_t ReadDictionaryLine(CharSource* source, char* record, uint16_t* length,
                            uint32_t* digest_byte_count) {
  uint16_t characters_read = 0;
  uint16_t written = 0;
  uint16_t tabs = 0;
  uint16_t code_start = 0;
  bool has_code = false;

  for (;;) {
    unsigned char character = 0;
    uint16_t result = ReadSourceChar(source, &character);
    if (result != TAB_OK) return result;

    // Counted before the character is looked at, so the line feed counts too.
    if (++characters_read > kMaxLineLength) return TAB_ERR_LINE_TOO_LONG;

    if (character == kTab) {
      if (tabs != kDeclaredLengthField) {
        record[written++] = '\0';
        if (tabs == 0) {
          code_start = written;
          has_code = true;
        }
      }
      ++tabs;
    } else if (character == kLineFeed) {
      record[written++] = '\0';
      // A line without a tab has no code, so it is counted like any other row.
      if (!has_code || std::strcmp(record + code_start, kChecksumCode) != 0) {
        *digest_byte_count += characters_read;
      }
      *length = written;
      return TAB_OK;
    } else if (tabs != kDeclaredLengthField && character != kCarriageReturn) {
      record[written++] = static_cast<char>(character);
    }
  }
}

}  // namespace kortab
