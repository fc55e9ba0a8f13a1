// A dictionary text in memory read as the loader reads one, into a store of
// its own: the rows that the maintainer's commands export and compare.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dictionary/store.h"
#include "maintenance/source.h"

namespace kortab {

struct DictionaryText {
  DictionaryStore* store;    // the rows read; null once released
  uint16_t result;           // TAB_OK, TAB_ERR_MEMORY, TAB_ERR_READ or TAB_ERR_LINE_TOO_LONG
  RecordFault record_fault;  // TAB_ERR_READ: why `line` was refused
  uint32_t line;             // the line at fault, from 1
  uint32_t rows;             // lines stored as rows
};

// Reads `bytes` line by line through the loader's reading, with no limit on
// the bytes in front of a Checksum row (nothing is verified here). Returns
// text->result. The store is the caller's to release, whatever the result.
uint16_t ReadDictionaryText(std::string_view bytes, DictionaryText* text);
void ReleaseDictionaryText(DictionaryText* text);

// Every stored row in the order of its lines, each with its line number.
std::vector<DictionaryRow> StoredRows(const DictionaryStore* store);

}  // namespace kortab
