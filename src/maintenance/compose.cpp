#include "maintenance/compose.h"

#include "dictionary/text_format.h"
#include "integrity/checksum.h"
#include "kortab.h"
#include "maintenance/rows.h"

namespace kortab {

namespace {

constexpr char kCrLf[] = "\r\n";

// The fields in front of the declared length, each with the tab that ends it.
std::size_t KeysLength(const DictionaryRow& row) {
  return row.table.size() + row.code.size() + row.key2.size() + row.key3.size() + 4;
}

}  // namespace

std::string HexDigest(const unsigned char* digest) {
  char text[2 * kDigestSize + 1];
  WriteHexText(digest, kDigestSize, text);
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
  std::vector<TextLine> lines;
  std::size_t rest = 0;
  if (!CutLines(text, &lines, &rest)) {
    // The library stops at that line whatever follows; the row goes last,
    // for a seal that is forced all the same.
    const std::size_t first_end = text.find('\n');
    seal->line_end = first_end != std::string_view::npos && first_end > 0 && text[first_end - 1] == '\r' ? kCrLf : "\n";
    seal->body = text;
    if (!text.empty() && text.back() != '\n') seal->body += seal->line_end;
    seal->change = SealChange::kAppended;
    seal->body_lines = static_cast<uint32_t>(lines.size());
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
    std::vector<TextLine> last;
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
