#include "api/table_search.h"

#include <cassert>
#include <cstring>

#include "kortab.h"

namespace kortab {

namespace {

// Byte for byte, with case. Inline: the names and codes compared are a few
// bytes long, and most differ within their first three.
inline bool SameText(const char* a, const char* b) {
  while (*a == *b) {
    if (*a == '\0') return true;
    ++a;
    ++b;
  }
  return false;
}

// A stored key beginning with "*" matches every key asked for.
bool KeyMatches(const char* stored, const char* asked) {
  return stored[0] == '*' || SameText(stored, asked);
}

}  // namespace

uint16_t FindLabel(const TableEntry* table, const char* code, const char* key2,
                   const char* key3, char* label, uint16_t* label_length) {
  assert(table != nullptr);
  const RowNode* row = table->first_row;
  for (uint16_t r = 0; r < table->row_count; ++r, row = row->next) {
    if (SameText(row->code, code) && KeyMatches(row->key2, key2) &&
        KeyMatches(row->key3, key3)) {
      std::size_t length = std::strlen(row->label);
      std::memcpy(label, row->label, length + 1);
      *label_length = static_cast<uint16_t>(length);
      return TAB_OK;
    }
  }
  label[0] = '\0';
  *label_length = 0;
  return TAB_NOT_FOUND;
}

}  // namespace kortab
