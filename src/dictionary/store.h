// The in-memory dictionary: a directory of tables in first-seen order, each a
// singly linked list of rows, all text in pool blocks of 30,720 bytes. Row
// nodes come from row blocks of a few dozen, and an index of table names,
// kept as the rows are added, finds a table without walking the directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dictionary/text_format.h"

namespace kortab {

constexpr std::size_t kPoolBlockSize = 30720;
constexpr std::size_t kMaxTables = 999;
// Room for far more than any file that can pass its verification needs
// (65,535 verified bytes take three blocks); a source that needs more is refused.
constexpr std::size_t kMaxPoolBlocks = 64;
constexpr uint16_t kMaxRowCount = 65535;
// Row nodes taken by one allocation. The built-in dictionary's 734 rows take
// twelve such blocks, which keeps its load well under 64 KiB of heap.
constexpr std::size_t kRowBlockRows = 64;
static_assert(kPoolBlockSize >= kLineRecordSize, "a record never spans two blocks, so a block holds any record");
static_assert(kMaxTables <= UINT16_MAX, "the directory is counted in 16 bits");

// The table that lists the tables (FindListedTable).
inline constexpr char kTableOfTables[] = "NOM_TABLE";

struct RowNode {
  const char* code;
  const char* key2;
  const char* key3;
  const char* label;
  RowNode* next;
};

struct TableEntry {
  const char* name;
  RowNode* first_row;
  RowNode* last_row;        // where the next row of the run is hung
  uint16_t max_row_size;    // largest record, its five NULs included
  uint16_t row_count;
};

struct RowBlock {
  RowBlock* previous;       // the block filled before this one, null for the first
  RowNode rows[kRowBlockRows];
};

// One name in the index: a table name, a code of the first NOM_TABLE run, or both.
struct TableIndexSlot {
  const char* name;         // in the pool; null for a free slot
  uint32_t hash;
  uint16_t first_entry;     // directory index + 1 of the first run of that name, 0 for none
  bool listed;              // the first NOM_TABLE run has a row with this code
};

struct DictionaryStore {
  char* pool_blocks[kMaxPoolBlocks];
  uint16_t block_count;     // blocks taken since the store was last emptied
  std::size_t fill_position;
  uint16_t table_count;
  TableEntry directory[kMaxTables];
  RowBlock* row_block;      // the row block being filled, null before the first row
  std::size_t rows_taken;   // nodes in use in it
  TableIndexSlot* index;    // open addressing, a power of two slots, at most half used
  std::size_t index_slots;
  std::size_t index_used;
  uint16_t listing_entry;   // directory index + 1 of the first NOM_TABLE run, 0 for none
  uint16_t current_name_length;  // of the last entry's name, which the next record is compared with
  uint64_t current_name_head;    // its first eight bytes as NameHead gives them
  const RowNode* checksum_row;   // the first row, in file order, whose code is "Checksum"; null for none
};

// Every allocation of the loader and the verification goes through these two.
// AllocateArea returns TAB_OK or TAB_ERR_MEMORY (the slot is then null);
// ReleaseArea frees the slot's area and nulls it, and does nothing on null.
uint16_t AllocateArea(void** slot, std::size_t size);
void ReleaseArea(void** slot);

// Typed forms of the two.
template <typename T>
uint16_t AllocateArea(T** slot, std::size_t size) {
  void* area = nullptr;
  uint16_t result = AllocateArea(&area, size);
  *slot = static_cast<T*>(area);
  return result;
}
template <typename T>
void ReleaseArea(T** slot) {
  void* area = *slot;
  ReleaseArea(&area);
  *slot = nullptr;
}

// Takes a fresh pool block, the next records' place: a build starts on an
// empty store by taking block 0. TAB_OK, TAB_ERR_MEMORY, or TAB_ERR_READ when
// the block table is full.
uint16_t TakePoolBlock(DictionaryStore* store);

// Why a record was refused with TAB_ERR_READ.
enum class RecordFault : uint16_t {
  kNone,
  kTooFewFields,   // fewer than five fields: the line does not give table, code, key2, key3 and label
  kTooManyTables,  // it would open a table past the directory's last entry
  kTooManyRows,    // it would be row 65,536 of its table
  kPoolFull,       // it needs a pool block past the block table's last
};

// What the store's limits are judged on, for the rows of a source read past
// the point where nothing more is stored: the store's counts as they stood
// there, then counted on as if each row had been added. It takes no memory
// but its own, whatever the number of rows.
struct StoreCounts {
  uint16_t table_count;
  uint16_t row_count;           // of the last table
  uint16_t block_count;
  std::size_t fill_position;
  uint16_t name_length;         // of the last table's name, which the next record is compared with
  char name[kLineRecordSize];
};

// The counts of `store` as it stands.
void TakeStoreCounts(const DictionaryStore* store, StoreCounts* counts);

// Judges a record against `counts` with AddRecord's own judgement of the
// limits, and counts it in: TAB_OK, or TAB_ERR_READ with `fault`. Nothing is
// stored.
uint16_t CountRecord(StoreCounts* counts, const char* record, uint16_t length, RecordFault* fault,
                     const FieldStarts* fields = nullptr);

// Adds one line record of `length` bytes to the store: copies it into the pool
// and hangs a row on the current table, or opens a table when its name differs
// from the row before. Returns TAB_OK, TAB_ERR_MEMORY, or TAB_ERR_READ when
// the record lacks fields or a limit of the store would be passed; `fault`,
// when given, then says which. A refused record leaves the store as it was.
// `fields`, when given, are where the line reader put the record's fields,
// which spares looking for them again.
uint16_t AddRecord(DictionaryStore* store, const char* record, uint16_t length,
                   RecordFault* fault = nullptr, const FieldStarts* fields = nullptr);

// Notes that the first run of NOM_TABLE has a row whose code is `code`; the
// index has room for the name.
void IndexListedCode(DictionaryStore* store, const char* code);

// The first bytes of a table name of `length` bytes, eight at most, as one
// word whose other bytes are zero: what a table name is compared by first.
inline uint64_t NameHead(const char* name, uint16_t length) {
  unsigned char bytes[sizeof(uint64_t)] = {};
  std::memcpy(bytes, name, length < sizeof bytes ? length : sizeof bytes);
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The same word from a name with eight bytes readable, in one load.
inline uint64_t NameHeadOfRecord(const char* record, uint16_t length) {
  uint64_t word;
  std::memcpy(&word, record, sizeof word);
  if (length >= sizeof word) return word;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return word & ~(~uint64_t{0} >> (8 * length));
#else
  return word & ((uint64_t{1} << (8 * length)) - 1);
#endif
}

// Notes `row`, whose code is `code` in the record it is copied from, as the
// store's Checksum row when it is the first whose code is "Checksum", so that
// the verification never walks the rows for it. The code is read from the
// record, before the copy: read from the copy, it would wait for the copy's
// stores.
inline void NoteChecksumRow(DictionaryStore* store, const RowNode* row, const char* code) {
  if (store->checksum_row == nullptr && IsChecksumCode(code)) store->checksum_row = row;
}

// Whether the table field of `record`, a line record, `length` bytes, names
// the current table: by the heads of the two names, and the bytes past them
// one by one.
inline bool NamesCurrentTable(const DictionaryStore* store, const char* current, const char* record,
                              uint16_t length) {
  if (length != store->current_name_length || NameHeadOfRecord(record, length) != store->current_name_head) {
    return false;
  }
  for (uint16_t i = 8; i < length; ++i) {
    if (current[i] != record[i]) return false;
  }
  return true;
}

// Most records are shorter than this: they go into the pool as this many
// bytes of the line record, which always has them.
constexpr uint16_t kShortRecordCopy = 64;
static_assert(kLineRecordSize >= kShortRecordCopy, "a line record has the bytes of a short record's copy");

// The usual record: one more row of the table before it, which the limits
// take, with room for it in the pool block, in the row block and in the
// index as they stand. It is added as AddRecord would add it, with none of
// the judgement of the other cases; false, with nothing done, for any other
// record, which AddRecord then takes. Inline, so that the reading's loop
// adds most rows without a call (always: the compiler would otherwise make
// it a function of its own in the shared library). `record` is a line record of
// kLineRecordSize bytes, all of which may be read whatever `length`.
__attribute__((always_inline)) inline bool AddUsualRecord(DictionaryStore* store, const char* record,
                                                          uint16_t length, const FieldStarts& fields) {
  if (!fields.known || fields.count < kRecordFields || store->table_count == 0 || store->block_count == 0 ||
      store->row_block == nullptr) {
    return false;
  }
  TableEntry* const table = &store->directory[store->table_count - 1];
  const uint16_t name_length = static_cast<uint16_t>(fields.start[1] - 1);
  if (table->row_count == kMaxRowCount || kPoolBlockSize - store->fill_position < length ||
      store->rows_taken == kRowBlockRows || 2 * (store->index_used + 2) > store->index_slots ||
      !NamesCurrentTable(store, table->name, record, name_length)) {
    return false;
  }
  char* const copy = store->pool_blocks[store->block_count - 1] + store->fill_position;
  RowNode* const row = &store->row_block->rows[store->rows_taken++];
  NoteChecksumRow(store, row, record + fields.start[1]);
  if (length <= kShortRecordCopy && kPoolBlockSize - store->fill_position >= kShortRecordCopy) {
    // A copy of constant size, made of a few moves in place of a call; the
    // bytes past the record are where the next record goes.
    std::memcpy(copy, record, kShortRecordCopy);
  } else {
    std::memcpy(copy, record, length);
  }
  store->fill_position += length;
  row->code = copy + fields.start[1];
  row->key2 = copy + fields.start[2];
  row->key3 = copy + fields.start[3];
  row->label = copy + fields.start[4];
  row->next = nullptr;
  table->last_row->next = row;
  table->last_row = row;
  if (length > table->max_row_size) table->max_row_size = length;
  ++table->row_count;
  if (store->listing_entry == store->table_count) IndexListedCode(store, row->code);
  return true;
}

// Releases every block, row and the index, and empties the directory.
void ResetStore(DictionaryStore* store);

// How the queries find a table: a table exists for them only when the first
// run of NOM_TABLE has a row whose code is the table's name. The first entry
// named `name` then; null otherwise. The same answer as walking NOM_TABLE's
// rows and then the directory, from the index that AddRecord keeps.
const TableEntry* FindListedTable(const DictionaryStore* store, const char* name);

// The label of the first row, in file order, whose code is "Checksum"; null when none.
const char* FindChecksumLabel(const DictionaryStore* store);

}  // namespace kortab
