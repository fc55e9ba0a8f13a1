// A dictionary text in memory read as the loader reads one, into a store of
// its own: the rows that the maintainer's commands export and compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/candidate.h"
#include "maintenance/check.h"
#include "maintenance/source.h"

namespace kortab {

struct DictionaryText {
  CandidateDictionary* store;  // the rows read; null once released
  uint16_t result;           // TAB_OK, TAB_ERR_MEMORY, TAB_ERR_READ or TAB_ERR_LINE_TOO_LONG
  CheckFault refusal;        // TAB_ERR_READ: why `line` was refused; kNone when the reading failed
  uint32_t line;             // the line at fault, from 1
  uint32_t rows;             // lines stored as rows
};

// Reads `bytes` line by line through the loader's reading, with no limit on
// the bytes in front of a Checksum row (nothing is verified here). Returns
// text->result. The store is the caller's to release, whatever the result.
uint16_t ReadDictionaryText(std::string_view bytes, DictionaryText* text);
void ReleaseDictionaryText(DictionaryText* text);

// Why the library cannot read the rows of a text whose reading failed, in a
// sentence about its line.
std::string DescribeReadFault(const DictionaryText& text);

// The built-in dictionary, read the same way: what clients get when the
// library refuses its file.
uint16_t ReadBuiltInDictionary(DictionaryText* text);

// One line of a text as the library's line reader cuts it, with the fields
// the store would keep.
struct TextLine {
  uint32_t number;    // from 1
  std::size_t start;  // its first byte
  std::size_t end;    // just past its line feed
  bool checksum_row;  // its code field is "Checksum": it counts towards no digest
  int fields;         // the fields its record holds, at most five
  std::string table, code, key2, key3, label;
};

// The lines of `text` as the library's line reader cuts them. `rest` becomes
// where the text that is no line begins: after the last line, which is where
// an unfinished last line or a line too long starts. False at a line too long
// for the reader, with the lines in front of it.
bool CutLines(std::string_view text, std::vector<TextLine>* lines, std::size_t* rest);

// Every stored row in the order of its lines, each with its line number.
std::vector<DictionaryRow> StoredRows(const CandidateDictionary* store);

}  // namespace kortab
