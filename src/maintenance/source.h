// The dictionary's editable source: UTF-8 text, one row a line, five
// tab-separated fields (table, code, key2, key3, label), under a first line
// that names the format. It has no declared lengths and no Checksum row:
// building the dictionary file computes both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kortab {

// The source's first line.
inline constexpr char kSourceHeader[] = "table\tcode\tkey2\tkey3\tlabel";

// One row of a dictionary, its texts in Windows-1252.
struct DictionaryRow {
  std::string table;
  std::string code;
  std::string key2;
  std::string key3;
  std::string label;
  uint32_t line;  // where it stands in the text it was read from, from 1
};

// Whether `text` is a source: it begins with the first line above, after an
// optional UTF-8 byte-order mark.
bool IsSourceText(std::string_view text);

enum class SourceFault : uint16_t {
  kNone,
  kNoHeader,          // the first line is not kSourceHeader
  kInvalidUtf8,       // `byte` starts no UTF-8 character
  kNotInCodePage,     // `character` has no Windows-1252 byte
  kDroppedCharacter,  // `character` is a NUL or a carriage return, which the library's reader drops or splits at
  kTooFewFields,      // the line ends before its fifth field
  kTabInLabel,        // a fifth tab: the library would end the label there
  kChecksumRow,       // a row whose code is "Checksum": building writes that row itself
};

struct SourceError {
  SourceFault fault;
  uint32_t line;        // from 1
  uint32_t column;      // in characters, from 1
  char32_t character;   // kNotInCodePage, kDroppedCharacter, kTabInLabel
  unsigned char byte;   // kInvalidUtf8
};

// Reads a source into rows, converted to Windows-1252. Blank lines are
// skipped, lines may end in LF or CR LF, and the last one needs no line end.
// False at the first fault, which `error` describes.
bool ParseSource(std::string_view text, std::vector<DictionaryRow>* rows, SourceError* error);

// The fault in words, without its place: "U+0141 'Ł' has no Windows-1252 byte".
std::string DescribeSourceError(const SourceError& error);

// The source of `rows`: the first line, then one line a row, in UTF-8 with LF
// line ends. Rows whose code is "Checksum" are the caller's to leave out.
std::string ComposeSource(const std::vector<DictionaryRow>& rows);

// "U+00E9".
std::string CodePointText(char32_t character);

}  // namespace kortab
