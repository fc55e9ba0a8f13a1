#include "dictionary/line_reader.h"

#include <cstring>

#include "dictionary/file_source.h"
#include "kortab.h"

namespace kortab {

namespace {

// What the line reader does with a character, looked up once per character.
enum CharClass : unsigned char { kOrdinaryByte, kTabByte, kLineFeedByte, kCarriageReturnByte, kNulByte };

constexpr struct CharClasses {
  CharClass of[256];
  constexpr CharClasses() : of() {
    for (int c = 0; c < 256; ++c) of[c] = kOrdinaryByte;
    of[0] = kNulByte;
    of[kTab] = kTabByte;
    of[kLineFeed] = kLineFeedByte;
    of[kCarriageReturn] = kCarriageReturnByte;
  }
} kCharClasses;

// The tab that ends the declared label length is the fifth; inside that field
// nothing is stored.
constexpr uint16_t kDeclaredLengthField = 4;

// Where a line is while it is read: the record written so far and the tabs seen.
struct LineState {
  char* record;
  FieldStarts* fields;
  uint16_t written = 0;
  uint16_t tabs = 0;
  uint16_t field_start[kRecordFields] = {};  // field 0, the table, starts at 0
  bool nul_kept = false;                    // a NUL byte of the line is in the record
};

inline void TakeTab(LineState* line) {
  if (line->tabs != kDeclaredLengthField) {
    line->record[line->written++] = '\0';
    if (line->tabs < kDeclaredLengthField) line->field_start[line->tabs + 1] = line->written;
  }
  ++line->tabs;
}

// The line feed of a line of `characters_read` characters.
inline uint16_t EndLine(LineState* line, uint16_t characters_read, uint16_t* length,
                        uint32_t* digest_byte_count) {
  line->record[line->written++] = '\0';
  // A line without a tab has no code, so it is counted like any other row.
  const char* code = line->record + line->field_start[1];
  if (line->tabs == 0 || code[0] != kChecksumCode[0] || std::strcmp(code, kChecksumCode) != 0) {
    *digest_byte_count += characters_read;
  }
  *length = line->written;
  if (line->fields != nullptr) {
    for (int k = 0; k < kRecordFields; ++k) line->fields->start[k] = line->field_start[k];
    line->fields->count = static_cast<uint16_t>(line->tabs < kDeclaredLengthField ? line->tabs + 1 : kRecordFields);
    line->fields->known = !line->nul_kept;
  }
  return TAB_OK;
}

// One line from the file, each character requested as ReadSourceChar would.
uint16_t ReadFileLine(platform::Stream* stream, char* record, uint16_t* length,
                      uint32_t* digest_byte_count, FieldStarts* fields) {
  LineState line{record, fields};
  uint16_t characters_read = 0;
  for (;;) {
    unsigned char character = 0;
    uint16_t result = ReadFileChar(stream, &character);
    if (result != TAB_OK) return result;

    // Counted before the character is looked at, so the line feed counts too.
    if (++characters_read > kMaxLineLength) return TAB_ERR_LINE_TOO_LONG;

    switch (kCharClasses.of[character]) {
      case kNulByte:
      case kOrdinaryByte:
        if (line.tabs != kDeclaredLengthField) {
          record[line.written++] = static_cast<char>(character);
          line.nul_kept = line.nul_kept || character == 0;
        }
        break;
      case kTabByte:
        TakeTab(&line);
        break;
      case kLineFeedByte:
        return EndLine(&line, characters_read, length, digest_byte_count);
      case kCarriageReturnByte:
        break;
    }
  }
}

// One line from a text in memory, with the same outcome as requesting its
// characters one by one: at most 521 are looked at, and then the next one,
// if there is any, makes the line too long. Inside the declared label length
// a character is written and not kept, which spares a test per character.
uint16_t ReadTextLine(CharSource* source, char* record, uint16_t* length,
                      uint32_t* digest_byte_count, FieldStarts* fields) {
  const unsigned char* const start = source->text + source->position;
  const unsigned char* const end = source->text + source->text_length;
  const unsigned char* const stop = end - start > kMaxLineLength ? start + kMaxLineLength : end;
  LineState line{record, fields};
  uint16_t kept = 1;
  for (const unsigned char* at = start; at < stop;) {
    const unsigned char character = *at++;
    switch (kCharClasses.of[character]) {
      case kOrdinaryByte:
        record[line.written] = static_cast<char>(character);
        line.written = static_cast<uint16_t>(line.written + kept);
        break;
      case kNulByte:
        record[line.written] = '\0';
        line.written = static_cast<uint16_t>(line.written + kept);
        line.nul_kept = line.nul_kept || kept != 0;
        break;
      case kTabByte:
        TakeTab(&line);
        kept = line.tabs != kDeclaredLengthField;
        break;
      case kLineFeedByte:
        source->position = static_cast<std::size_t>(at - source->text);
        return EndLine(&line, static_cast<uint16_t>(at - start), length, digest_byte_count);
      case kCarriageReturnByte:
        break;
    }
  }
  if (stop == end) {
    source->position = source->text_length;  // an unfinished last line is dropped
    return TAB_END_OF_DATA;
  }
  source->position = static_cast<std::size_t>(stop - source->text) + 1;
  return TAB_ERR_LINE_TOO_LONG;
}

}  // namespace

uint16_t ReadDictionaryLine(CharSource* source, char* record, uint16_t* length,
                            uint32_t* digest_byte_count, FieldStarts* fields) {
  if (source->selection == SourceSelection::kFileSource) {
    return ReadFileLine(source->stream, record, length, digest_byte_count, fields);
  }
  return ReadTextLine(source, record, length, digest_byte_count, fields);
}

}  // namespace kortab
