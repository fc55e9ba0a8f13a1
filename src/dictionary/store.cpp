#include "dictionary/store.h"

#include <cstring>

#include "dictionary/text_format.h"
#include "kortab.h"
#include "platform/platform.h"

namespace kortab {

uint16_t AllocateArea(void** slot, std::size_t size) {
  *slot = platform::AllocateMemory(size);
  return *slot != nullptr ? TAB_OK : TAB_ERR_MEMORY;
}

void ReleaseArea(void** slot) {
  if (*slot == nullptr) return;
  platform::ReleaseMemory(*slot);
  *slot = nullptr;
}

namespace {

// Points a row's four text fields into its record: the k-th NUL ends field k
// (1 table, 2 code, 3 key2, 4 key3, 5 label). False when the record has fewer
// than five fields, so that no row is left with a field nobody wrote.
bool AssignFields(RowNode* row, const char* record, uint16_t length) {
  const char* fields[kRecordFields] = {};
  int field = 0;
  const char* start = record;
  for (uint16_t i = 0; i < length && field < kRecordFields; ++i) {
    if (record[i] == '\0') {
      fields[field++] = start;
      start = record + i + 1;
    }
  }
  if (field < kRecordFields) return false;
  row->code = fields[1];
  row->key2 = fields[2];
  row->key3 = fields[3];
  row->label = fields[4];
  return true;
}

uint16_t TakePoolBlock(DictionaryStore* store) {
  if (store->block_count == kMaxPoolBlocks) return TAB_ERR_READ;
  uint16_t result = AllocateArea(&store->pool_blocks[store->block_count], kPoolBlockSize);
  if (result != TAB_OK) return result;
  ++store->block_count;
  store->fill_position = 0;
  return TAB_OK;
}

// The place in the pool for a record of `length` bytes: the current block when
// it still has room, the start of a new one otherwise. A record never spans
// two blocks; the rest of the old block stays empty.
uint16_t ReservePoolSpace(DictionaryStore* store, uint16_t length, char** place) {
  if (store->block_count == 0 || kPoolBlockSize - store->fill_position < length) {
    uint16_t result = TakePoolBlock(store);
    if (result != TAB_OK) return result;
  }
  *place = store->pool_blocks[store->block_count - 1] + store->fill_position;
  return TAB_OK;
}

bool CountsWithCurrentTable(const DictionaryStore* store, const char* table_name) {
  if (store->table_count == 0) return false;
  return std::strcmp(store->directory[store->table_count - 1].name, table_name) == 0;
}

}  // namespace

uint16_t StartStore(DictionaryStore* store) { return TakePoolBlock(store); }

uint16_t JudgeRecord(const char* record, uint16_t length, RecordFault* fault) {
  RowNode probe{};
  bool complete = AssignFields(&probe, record, length);
  if (fault != nullptr) *fault = complete ? RecordFault::kNone : RecordFault::kTooFewFields;
  return complete ? TAB_OK : TAB_ERR_READ;
}

uint16_t AddRecord(DictionaryStore* store, const char* record, uint16_t length,
                   RecordFault* fault) {
  RecordFault unused;
  if (fault == nullptr) fault = &unused;
  uint16_t result = JudgeRecord(record, length, fault);
  if (result != TAB_OK) return result;

  // Check the store's limits before anything is taken, so a refused record
  // leaves the store as it was.
  bool joins_current = CountsWithCurrentTable(store, record);
  if (joins_current && store->directory[store->table_count - 1].row_count == kMaxRowCount) {
    *fault = RecordFault::kTooManyRows;
    return TAB_ERR_READ;
  }
  if (!joins_current && store->table_count == kMaxTables) {
    *fault = RecordFault::kTooManyTables;
    return TAB_ERR_READ;
  }

  char* copy = nullptr;
  result = ReservePoolSpace(store, length, &copy);
  if (result == TAB_ERR_READ) *fault = RecordFault::kPoolFull;
  if (result != TAB_OK) return result;

  RowNode* row = nullptr;
  result = AllocateArea(&row, sizeof(RowNode));
  if (result != TAB_OK) return result;

  std::memcpy(copy, record, length);
  store->fill_position += length;
  AssignFields(row, copy, length);
  row->next = nullptr;

  if (joins_current) {
    TableEntry* table = &store->directory[store->table_count - 1];
    table->last_row->next = row;
    table->last_row = row;
    if (length > table->max_row_size) table->max_row_size = length;
    ++table->row_count;
  } else {
    TableEntry* table = &store->directory[store->table_count++];
    table->name = copy;
    table->first_row = row;
    table->last_row = row;
    table->max_row_size = length;
    table->row_count = 1;
  }
  return TAB_OK;
}

void ResetStore(DictionaryStore* store) {
  for (uint16_t i = 0; i < store->block_count; ++i) ReleaseArea(&store->pool_blocks[i]);
  for (uint16_t t = 0; t < store->table_count; ++t) {
    TableEntry* table = &store->directory[t];
    RowNode* row = table->first_row;
    while (row != nullptr) {
      RowNode* next = row->next;
      ReleaseArea(&row);
      row = next;
    }
    *table = TableEntry{};
  }
  store->block_count = 0;
  store->fill_position = 0;
  store->table_count = 0;
}

const RowNode* FindRowByCode(const DictionaryStore* store, const char* code) {
  for (uint16_t t = 0; t < store->table_count; ++t) {
    const TableEntry* table = &store->directory[t];
    const RowNode* row = table->first_row;
    for (uint16_t r = 0; r < table->row_count && row != nullptr; ++r, row = row->next) {
      if (std::strcmp(row->code, code) == 0) return row;
    }
  }
  return nullptr;
}

const char* FindChecksumLabel(const DictionaryStore* store) {
  const RowNode* row = FindRowByCode(store, kChecksumCode);
  return row != nullptr ? row->label : nullptr;
}

}  // namespace kortab
