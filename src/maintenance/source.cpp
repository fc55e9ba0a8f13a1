/*
 * Turns UTF-8 source text into Windows-1252 rows and back, and puts the faults met on the way into
 * words. Reading checks the first line, then cuts the rest line by line and converts each line one
 * character at a time, so that a fault can be given by line and column. The first fault stops the
 * reading and passes back through the boolean results. No state is kept between calls; writing is
 * the reverse conversion and makes no checks.
 */
#include "maintenance/source.h"

#include <cstdio>

#include "dictionary/text_format.h"
#include "maintenance/code_page.h"

namespace kortab {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kSourceFields = 5;

std::string_view WithoutByteOrderMark(std::string_view text) {
  // A text shorter than the mark gives a shorter piece here, which compares unequal, so even an
  // empty text needs no check of its own.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// The line that starts at `start`, without its LF or CR LF; `next` becomes
// the start of the following line.
std::string_view LineAt(std::string_view text, std::size_t start, std::size_t* next) {
  std::size_t end = text.find('\n', start);
  // A last line without LF runs to the end of the text, and `next` is then one past the size,
  // which ends ParseSource's loop.
  if (end == std::string_view::npos) end = text.size();
  *next = end + 1;
  std::string_view line = text.substr(start, end - start);
  // Only one CR goes; a second one before it stays in the line and ParseRow refuses it.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool Fail(SourceError* error, SourceFault fault, uint32_t line, uint32_t column,
          char32_t character = 0, unsigned char byte = 0) {
  *error = SourceError{fault, line, column, character, byte};
  return false;
}

// One row line into `row`; false with `error` at its first fault.
bool ParseRow(std::string_view line, uint32_t number, DictionaryRow* row, SourceError* error) {
  // The order is that of the columns in kSourceHeader, and `field` indexes it.
  std::string* fields[kSourceFields] = {&row->table, &row->code, &row->key2, &row->key3, &row->label};
  int field = 0;
  uint32_t column = 0;
  uint32_t code_column = 0;
  std::size_t position = 0;
  while (position < line.size()) {
    ++column;
    char32_t character = 0;
    if (!DecodeUtf8(line, &position, &character)) {
      // This relies on DecodeUtf8 leaving `position` at the byte it could not decode.
      return Fail(error, SourceFault::kInvalidUtf8, number, column, 0,
                  static_cast<unsigned char>(line[position]));
    }
    if (character == '\t') {
      // Checked before `field` grows, so the index never passes the label's 4.
      if (field == kSourceFields - 1) return Fail(error, SourceFault::kTabInLabel, number, column, character);
      // In "ab\tChecksum" the tab is column 3, so the code starts at column 4, where a
      // kChecksumRow fault points.
      if (++field == 1) code_column = column + 1;
      continue;
    }
    if (character == 0 || character == '\r') {
      return Fail(error, SourceFault::kDroppedCharacter, number, column, character);
    }
    const int byte = UnicodeToWindows1252(character);
    if (byte < 0) return Fail(error, SourceFault::kNotInCodePage, number, column, character);
    fields[field]->push_back(static_cast<char>(byte));
  }
  // Points just past the last character: "a\tb" has three, so its fault is at column 4.
  if (field < kSourceFields - 1) return Fail(error, SourceFault::kTooFewFields, number, column + 1);
  if (row->code == kChecksumCode) return Fail(error, SourceFault::kChecksumRow, number, code_column);
  row->line = number;
  return true;
}

}  // namespace

bool IsSourceText(std::string_view text) {
  std::size_t next = 0;
  return LineAt(WithoutByteOrderMark(text), 0, &next) == kSourceHeader;
}

bool ParseSource(std::string_view text, std::vector<DictionaryRow>* rows, SourceError* error) {
  *error = SourceError{};
  rows->clear();
  if (!IsSourceText(text)) return Fail(error, SourceFault::kNoHeader, 1, 1);
  text = WithoutByteOrderMark(text);

  std::size_t start = 0;
  LineAt(text, 0, &start);
  for (uint32_t number = 2; start < text.size(); ++number) {
    std::string_view line = LineAt(text, start, &start);
    if (line.empty()) continue;
    DictionaryRow row{};
    // The rows before the fault stay in `rows`, so a caller must go by the result.
    if (!ParseRow(line, number, &row, error)) return false;
    rows->push_back(std::move(row));
  }
  return true;
}

std::string CodePointText(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04lX", static_cast<unsigned long>(character));
  return text;
}

std::string DescribeSourceError(const SourceError& error) {
  std::string shown;
  // Control characters, 0x7F to 0x9F included, are named by code point alone; faults that carry no
  // character have 0 here and show nothing either.
  if (error.character >= 0x20 && error.character != 0x7F && (error.character < 0x80 || error.character >= 0xA0)) {
    shown = " '";
    AppendUtf8(&shown, error.character);
    shown += "'";
  }
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(error.byte));
  switch (error.fault) {
    case SourceFault::kNone:
      return "no fault";
    case SourceFault::kNoHeader:
      return std::string("not a dictionary source: its first line must be \"") +
             "table\\tcode\\tkey2\\tkey3\\tlabel\" (five words separated by tabs)";
    case SourceFault::kInvalidUtf8:
      return std::string("invalid UTF-8: byte ") + byte + " starts no character; save the source as UTF-8";
    case SourceFault::kNotInCodePage:
      return CodePointText(error.character) + shown + " has no Windows-1252 byte, so the dictionary cannot hold it";
    case SourceFault::kDroppedCharacter:
      return CodePointText(error.character) +
             (error.character == 0 ? " (NUL) would end the field there in the library"
                                   : " (carriage return) inside a line; the library drops it");
    case SourceFault::kTooFewFields:
      return "the line ends before its fifth field; a row is table, code, key2, key3 and label, separated by "
             "four tabs";
    case SourceFault::kTabInLabel:
      return "U+0009 (a fifth tab) in the label; the library would end the label there";
    case SourceFault::kChecksumRow:
      return "a row whose code is \"Checksum\"; kortab build writes the Checksum row itself";
  }
  return "unknown fault";
}

std::string ComposeSource(const std::vector<DictionaryRow>& rows) {
  std::string text = kSourceHeader;
  text += '\n';
  for (const DictionaryRow& row : rows) {
    // Fields are written without escaping, so a tab or LF inside one would read back as a
    // different row.
    text += Windows1252ToUtf8(row.table) + '\t' + Windows1252ToUtf8(row.code) + '\t' +
            Windows1252ToUtf8(row.key2) + '\t' + Windows1252ToUtf8(row.key3) + '\t' +
            Windows1252ToUtf8(row.label) + '\n';
  }
  return text;
}

}  // namespace kortab
