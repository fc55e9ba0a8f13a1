#include "maintenance/compose.h"

#include "dictionary/char_source.h"
#include "dictionary/line_reader.h"
#include "dictionary/text_format.h"
#include "kortab.h"

namespace kortab {

namespace {

constexpr char kCrLf[] = "\r\n";

// The fields in front of the declared length, each with the tab that ends it.
std::size_t KeysLength(const DictionaryRow& row) {
  return row.table.size() + row.code.size() + row.key2.size() + row.key3.size() + 4;
}

struct LineSpan {
  std::size_t start;
  std::size_t end;    // just past its line feed
  bool checksum_row;  // its code field is "Checksum"
};

// A text in memory, read like the built-in one.
CharSource TextCharSource(std::string_view text) {
  return CharSource{SourceSelection::kBuiltInSource, nullptr,
                    reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0};
}

// The text's lines as the library's line reader cuts them; false at a line
// too long for it. `rest` becomes where the unfinished last line starts.
bool CutLines(std::string_view text, std::vector<LineSpan>* lines, std::size_t* rest) {
  CharSource source = TextCharSource(text);
  char record[kLineRecordSize];
  uint16_t length = 0;
  uint32_t counted = 0;
  *rest = 0;
  for (;;) {
    const uint32_t counted_before = counted;
    const std::size_t start = source.position;
    uint16_t result = ReadDictionaryLine(&source, record, &length, &counted);
    if (result != TAB_OK) return result == TAB_END_OF_DATA;
    lines->push_back(LineSpan{start, source.position, counted == counted_before});
    *rest = source.position;
  }
}

}  // namespace

std::string HexDigest(const unsigned char* digest) {
  std::string text;
  for (uint16_t k = 0; k < kDigestSize; ++k) {
    text.push_back(kHexDigits[digest[k] >> 4]);
    text.push_back(kHexDigits[digest[k] & 0x0F]);
  }
  return text;
}

std::string ComposeDictionaryLine(const DictionaryRow& row) {
  return row.table + '\t' + row.code + '\t' + row.key2 + '\t' + row.key3 + '\t' +
         std::to_string(row.label.size()) + '\t' + row.label + kCrLf;
}

std::string ComposeDictionaryBody(const std::vector<DictionaryRow>& rows) {
  std::string body;
  for (const DictionaryRow& row : rows) body += ComposeDictionaryLine(row);
  return body;
}

uint32_t SourceColumnOfLineByte(const DictionaryRow& row, std::size_t offset) {
  const std::size_t keys = KeysLength(row);
  const std::size_t declared = std::to_string(row.label.size()).size() + 1;
  if (offset < keys) return static_cast<uint32_t>(offset + 1);
  if (offset < keys + declared) return static_cast<uint32_t>(keys + 1);
  const std::size_t column = offset - declared + 1;
  const std::size_t end = keys + row.label.size() + 1;
  return static_cast<uint32_t>(column < end ? column : end);
}

std::string ComposeChecksumRow(const unsigned char* digest, std::string_view line_end) {
  const std::string label = kChecksumLabelPrefix + HexDigest(digest);
  return std::string("G999\t") + kChecksumCode + "\t\t\t" + std::to_string(label.size()) + '\t' + label +
         std::string(line_end);
}

bool ComposeSealBody(std::string_view text, SealBody* seal) {
  *seal = SealBody{};
  std::vector<LineSpan> lines;
  std::size_t rest = 0;
  if (!CutLines(text, &lines, &rest)) {
    seal->fault = SealFault::kLineTooLong;
    return false;
  }
  const bool crlf = !lines.empty() && lines[0].end - lines[0].start >= 2 && text[lines[0].end - 2] == '\r';
  seal->line_end = crlf ? kCrLf : "\n";
  seal->body_lines = static_cast<uint32_t>(lines.size());

  // Carriage returns alone after the last line feed carry nothing the library
  // reads; ended, they would make a line without fields, so they are dropped.
  if (rest < text.size() && text.find_first_not_of('\r', rest) == std::string_view::npos) {
    seal->dropped_returns = static_cast<uint32_t>(text.size() - rest);
    text = text.substr(0, rest);
  }

  if (rest < text.size()) {
    std::vector<LineSpan> last;
    std::size_t last_rest = 0;
    const std::string unfinished = std::string(text.substr(rest)) + "\n";
    if (CutLines(unfinished, &last, &last_rest) && last.size() == 1 && last[0].checksum_row) {
      seal->body = text.substr(0, rest);
      seal->change = SealChange::kReplacedUnterminated;
    } else {
      // The library drops an unfinished last line; sealing makes it a row.
      seal->body = std::string(text) + (text.back() == '\r' ? "\n" : seal->line_end);
      seal->change = SealChange::kTerminated;
      ++seal->body_lines;
    }
  } else if (!lines.empty() && lines.back().checksum_row) {
    seal->body = text.substr(0, lines.back().start);
    seal->change = SealChange::kReplaced;
    --seal->body_lines;
  } else {
    seal->body = text;
    seal->change = SealChange::kAppended;
  }

  // Another Checksum row in front would be the one the library compares.
  for (std::size_t i = 0; i < lines.size() && lines[i].end <= seal->body.size(); ++i) {
    if (lines[i].checksum_row) {
      seal->fault = SealFault::kEarlyChecksum;
      seal->line = static_cast<uint32_t>(i + 1);
      return false;
    }
  }
  return true;
}

}  // namespace kortab
