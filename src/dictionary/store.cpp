#include "dictionary/store.h"

#include <cassert>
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

// Where the k-th NUL of a record ends field k (1 table, 2 code, 3 key2, 4 key3,
// 5 label): the offsets of the five fields' starts. False when the record has
// fewer than five fields, so that no row is left with a field nobody wrote.
bool FindFields(const char* record, uint16_t length, uint16_t starts[kRecordFields]) {
  std::size_t start = 0;
  for (int field = 0; field < kRecordFields; ++field) {
    if (start >= length) return false;
    const void* end = std::memchr(record + start, '\0', length - start);
    if (end == nullptr) return false;
    starts[field] = static_cast<uint16_t>(start);
    start = static_cast<std::size_t>(static_cast<const char*>(end) - record) + 1;
  }
  return true;
}

// Whether a table field of `length` bytes names the table `current`, whose
// name has `current_length`.
inline bool SameName(const char* current, uint16_t current_length, const char* name, uint16_t length) {
  if (length != current_length) return false;
  // Inline: names are a few bytes long, shorter than a call to memcmp costs.
  for (uint16_t i = 0; i < length; ++i) {
    if (current[i] != name[i]) return false;
  }
  return true;
}

// Where the record's five fields begin: as the line reader noted them, or
// found again when a NUL byte of the line kept it from knowing. Null when the
// record has fewer than five.
inline const uint16_t* RecordFields(const char* record, uint16_t length, const FieldStarts* fields,
                                    uint16_t found[kRecordFields]) {
  if (fields != nullptr && fields->known) return fields->count < kRecordFields ? nullptr : fields->start;
  return FindFields(record, length, found) ? found : nullptr;
}

// Whether the block table has no room for one more block.
inline bool BlockTableFull(uint16_t block_count) { return block_count == kMaxPoolBlocks; }

// What a record is judged against: the counts of a store, or those that a
// reading past the point where nothing more is stored keeps on (StoreCounts).
struct LimitCounts {
  uint16_t table_count;
  uint16_t row_count;         // of the last table
  const char* name;           // the last table's name, `name_length` bytes; any when no table
  uint16_t name_length;
  uint16_t block_count;
  std::size_t fill_position;
};

// What a record that the limits take does to the store.
struct RecordPlace {
  const uint16_t* starts;     // where its five fields begin
  uint16_t name_length;       // of its table field
  bool joins_last;            // it hangs on the last table rather than opening one
  bool new_block;             // it goes to the start of a new pool block; a record never spans two
};

// The one judgement of a record against the store's limits, for the rows
// stored and for the rows only counted alike: kNone with `place` filled, or
// the first limit it passes, in the order fields, directory or table, pool.
// `found` holds the field starts when they must be looked for again.
inline RecordFault JudgeRecord(const LimitCounts& counts, const char* record, uint16_t length,
                               const FieldStarts* fields, uint16_t found[kRecordFields], RecordPlace* place) {
  place->starts = RecordFields(record, length, fields, found);
  if (place->starts == nullptr) return RecordFault::kTooFewFields;
  place->name_length = static_cast<uint16_t>(place->starts[1] - 1);
  place->joins_last =
      counts.table_count != 0 && SameName(counts.name, counts.name_length, record, place->name_length);
  if (place->joins_last && counts.row_count == kMaxRowCount) return RecordFault::kTooManyRows;
  if (!place->joins_last && counts.table_count == kMaxTables) return RecordFault::kTooManyTables;
  place->new_block = counts.block_count == 0 || kPoolBlockSize - counts.fill_position < length;
  if (place->new_block && BlockTableFull(counts.block_count)) return RecordFault::kPoolFull;
  return RecordFault::kNone;
}

LimitCounts CountsOf(const DictionaryStore* store) {
  if (store->table_count == 0) return LimitCounts{0, 0, nullptr, 0, store->block_count, store->fill_position};
  const TableEntry& last = store->directory[store->table_count - 1];
  return LimitCounts{store->table_count, last.row_count,        last.name,
                     store->current_name_length, store->block_count, store->fill_position};
}

// The next free row node, from a new row block when the current one is full.
uint16_t TakeRowNode(DictionaryStore* store, RowNode** row) {
  if (store->row_block == nullptr || store->rows_taken == kRowBlockRows) {
    RowBlock* block = nullptr;
    uint16_t result = AllocateArea(&block, sizeof(RowBlock));
    if (result != TAB_OK) return result;
    block->previous = store->row_block;
    store->row_block = block;
    store->rows_taken = 0;
  }
  *row = &store->row_block->rows[store->rows_taken++];
  return TAB_OK;
}

// --- The index of table names ---

constexpr std::size_t kFirstIndexSlots = 64;

uint32_t HashName(const char* name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const auto* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) {
    hash = (hash ^ *c) * 16777619u;
  }
  return hash;
}

// The slot of `name`: the one that holds it, or the free one where it goes.
TableIndexSlot* IndexSlot(TableIndexSlot* slots, std::size_t count, const char* name, uint32_t hash) {
  assert(count != 0 && (count & (count - 1)) == 0);
  for (std::size_t i = hash & (count - 1);; i = (i + 1) & (count - 1)) {
    TableIndexSlot* slot = &slots[i];
    if (slot->name == nullptr || (slot->hash == hash && std::strcmp(slot->name, name) == 0)) return slot;
  }
}

// Room for `more` names, at most half the slots used: the index doubles when
// it must, so that a record refused later finds the index's content unchanged.
uint16_t ReserveIndex(DictionaryStore* store, std::size_t more) {
  if (store->index != nullptr && 2 * (store->index_used + more) <= store->index_slots) return TAB_OK;
  std::size_t slots = store->index_slots == 0 ? kFirstIndexSlots : 2 * store->index_slots;
  while (2 * (store->index_used + more) > slots) slots *= 2;
  TableIndexSlot* grown = nullptr;
  uint16_t result = AllocateArea(&grown, slots * sizeof(TableIndexSlot));
  if (result != TAB_OK) return result;
  for (std::size_t i = 0; i < slots; ++i) grown[i] = TableIndexSlot{};
  for (std::size_t i = 0; i < store->index_slots; ++i) {
    const TableIndexSlot& old = store->index[i];
    if (old.name != nullptr) *IndexSlot(grown, slots, old.name, old.hash) = old;
  }
  ReleaseArea(&store->index);
  store->index = grown;
  store->index_slots = slots;
  return TAB_OK;
}

// The slot of `name`, taken for it when the index does not hold it yet; room
// was reserved beforehand.
TableIndexSlot* IndexName(DictionaryStore* store, const char* name) {
  uint32_t hash = HashName(name);
  TableIndexSlot* slot = IndexSlot(store->index, store->index_slots, name, hash);
  if (slot->name == nullptr) {
    assert(2 * (store->index_used + 1) <= store->index_slots);
    slot->name = name;
    slot->hash = hash;
    ++store->index_used;
  }
  return slot;
}

// A table exists for the queries only when the first run of NOM_TABLE lists
// it: the index notes, as the rows come, the first run of each name and
// whether a row of that first NOM_TABLE run has the name as its code, and a
// table is found by both. Room for the two names was reserved beforehand.
void IndexRow(DictionaryStore* store, bool joins_current, const RowNode* row) {
  if (!joins_current) {
    const char* name = store->directory[store->table_count - 1].name;
    TableIndexSlot* slot = IndexName(store, name);
    if (slot->first_entry == 0) {
      slot->first_entry = store->table_count;
      if (store->listing_entry == 0 && std::strcmp(name, kTableOfTables) == 0) {
        store->listing_entry = store->table_count;
      }
    }
  }
  if (store->listing_entry == store->table_count) IndexListedCode(store, row->code);
}

}  // namespace

void IndexListedCode(DictionaryStore* store, const char* code) { IndexName(store, code)->listed = true; }

const TableEntry* FindListedTable(const DictionaryStore* store, const char* name) {
  if (store->index == nullptr) return nullptr;
  const TableIndexSlot* slot = IndexSlot(store->index, store->index_slots, name, HashName(name));
  if (slot->name == nullptr || !slot->listed || slot->first_entry == 0) return nullptr;
  return &store->directory[slot->first_entry - 1];
}

uint16_t TakePoolBlock(DictionaryStore* store) {
  if (BlockTableFull(store->block_count)) return TAB_ERR_READ;
  uint16_t result = AllocateArea(&store->pool_blocks[store->block_count], kPoolBlockSize);
  if (result != TAB_OK) return result;
  ++store->block_count;
  store->fill_position = 0;
  return TAB_OK;
}

void TakeStoreCounts(const DictionaryStore* store, StoreCounts* counts) {
  counts->table_count = store->table_count;
  counts->block_count = store->block_count;
  counts->fill_position = store->fill_position;
  counts->row_count = 0;
  counts->name_length = 0;
  if (store->table_count == 0) return;
  const TableEntry& last = store->directory[store->table_count - 1];
  counts->row_count = last.row_count;
  counts->name_length = store->current_name_length;
  assert(counts->name_length <= sizeof counts->name);
  std::memcpy(counts->name, last.name, counts->name_length);
}

uint16_t CountRecord(StoreCounts* counts, const char* record, uint16_t length, RecordFault* fault,
                     const FieldStarts* fields) {
  uint16_t found[kRecordFields];
  RecordPlace place;
  *fault = JudgeRecord(LimitCounts{counts->table_count, counts->row_count, counts->name, counts->name_length,
                                   counts->block_count, counts->fill_position},
                       record, length, fields, found, &place);
  if (*fault != RecordFault::kNone) return TAB_ERR_READ;
  if (place.new_block) {
    ++counts->block_count;
    counts->fill_position = 0;
  }
  counts->fill_position += length;
  if (place.joins_last) {
    ++counts->row_count;
  } else {
    ++counts->table_count;
    counts->row_count = 1;
    counts->name_length = place.name_length;
    assert(place.name_length <= sizeof counts->name);
    std::memcpy(counts->name, record, place.name_length);
  }
  return TAB_OK;
}

uint16_t AddRecord(DictionaryStore* store, const char* record, uint16_t length,
                   RecordFault* fault, const FieldStarts* fields) {
  assert(length <= kPoolBlockSize);
  RecordFault unused;
  if (fault == nullptr) fault = &unused;
  // The store's limits are judged before anything is taken, so a refused
  // record leaves the store as it was.
  uint16_t found[kRecordFields];
  RecordPlace place;
  *fault = JudgeRecord(CountsOf(store), record, length, fields, found, &place);
  if (*fault != RecordFault::kNone && *fault != RecordFault::kPoolFull) return TAB_ERR_READ;

  // A record names at most two things for the index: its table, when it
  // opens one, and its code, when it is a row of the first NOM_TABLE run.
  // A want of memory for them is told before a full pool.
  uint16_t result = ReserveIndex(store, 2);
  if (result != TAB_OK) return result;
  if (*fault == RecordFault::kPoolFull) return TAB_ERR_READ;

  if (place.new_block) {
    result = TakePoolBlock(store);
    if (result != TAB_OK) return result;
  }
  char* copy = store->pool_blocks[store->block_count - 1] + store->fill_position;
  const uint16_t* starts = place.starts;
  const uint16_t name_length = place.name_length;
  const bool joins_current = place.joins_last;

  RowNode* row = nullptr;
  result = TakeRowNode(store, &row);
  if (result != TAB_OK) return result;

  NoteChecksumRow(store, row, record + starts[1]);
  std::memcpy(copy, record, length);
  store->fill_position += length;
  row->code = copy + starts[1];
  row->key2 = copy + starts[2];
  row->key3 = copy + starts[3];
  row->label = copy + starts[4];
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
    store->current_name_length = name_length;
    store->current_name_head = NameHead(record, name_length);
  }
  IndexRow(store, joins_current, row);
  return TAB_OK;
}

void ResetStore(DictionaryStore* store) {
  for (uint16_t i = 0; i < store->block_count; ++i) ReleaseArea(&store->pool_blocks[i]);
  while (store->row_block != nullptr) {
    RowBlock* previous = store->row_block->previous;
    ReleaseArea(&store->row_block);
    store->row_block = previous;
  }
  for (uint16_t t = 0; t < store->table_count; ++t) store->directory[t] = TableEntry{};
  ReleaseArea(&store->index);
  store->block_count = 0;
  store->fill_position = 0;
  store->table_count = 0;
  store->rows_taken = 0;
  store->index_slots = 0;
  store->index_used = 0;
  store->listing_entry = 0;
  store->current_name_length = 0;
  store->current_name_head = 0;
  store->checksum_row = nullptr;
}

const char* FindChecksumLabel(const DictionaryStore* store) {
  return store->checksum_row != nullptr ? store->checksum_row->label : nullptr;
}

}  // namespace kortab
