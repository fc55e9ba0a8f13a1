#include "maintenance/rows.h"

#include "dictionary/char_source.h"
#include "dictionary/loader.h"
#include "kortab.h"
#include "maintenance/heap_store.h"

namespace kortab {

uint16_t ReadDictionaryText(std::string_view bytes, DictionaryText* text) {
  *text = DictionaryText{};
  if (CreateHeapStore(&text->store) != TAB_OK) return text->result = TAB_ERR_MEMORY;
  if (StartStore(text->store) != TAB_OK) return text->result = TAB_ERR_MEMORY;

  // Read like the built-in text, which the loader never holds to the
  // verification's limit.
  CharSource source{SourceSelection::kBuiltInSource, nullptr,
                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  ReadProgress progress{};
  uint16_t result = ReadSourceIntoStore(text->store, &source, &progress);
  text->rows = progress.rows;
  text->record_fault = progress.record_fault;
  if (result == TAB_END_OF_DATA) return text->result = TAB_OK;
  text->line = progress.rows + 1;
  return text->result = result;
}

void ReleaseDictionaryText(DictionaryText* text) { ReleaseHeapStore(&text->store); }

std::vector<DictionaryRow> StoredRows(const DictionaryStore* store) {
  std::vector<DictionaryRow> rows;
  uint32_t line = 0;
  // Runs of a table are entries of their own, in the order of their first
  // line, so the directory walked in order gives the lines in order.
  for (uint16_t t = 0; t < store->table_count; ++t) {
    const TableEntry& table = store->directory[t];
    const RowNode* row = table.first_row;
    for (uint16_t r = 0; r < table.row_count; ++r, row = row->next) {
      rows.push_back(DictionaryRow{table.name, row->code, row->key2, row->key3, row->label, ++line});
    }
  }
  return rows;
}

}  // namespace kortab
