// The in-memory dictionary: a directory of tables in first-seen order, each a
// singly linked list of rows, all text in pool blocks of 30,720 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kortab {

constexpr std::size_t kPoolBlockSize = 30720;
constexpr std::size_t kMaxTables = 999;
// Room for far more than any file that can pass its verification needs
// (65,535 verified bytes take three blocks); a source that needs more is refused.
constexpr std::size_t kMaxPoolBlocks = 64;
constexpr uint16_t kMaxRowCount = 65535;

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

struct DictionaryStore {
  char* pool_blocks[kMaxPoolBlocks];
  uint16_t block_count;     // blocks taken since the store was last emptied
  std::size_t fill_position;
  uint16_t table_count;
  TableEntry directory[kMaxTables];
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

// Starts a build on an empty store by taking pool block 0.
uint16_t StartStore(DictionaryStore* store);

// Why a record was refused with TAB_ERR_READ.
enum class RecordFault : uint16_t {
  kNone,
  kTooFewFields,   // fewer than five fields: the line has fewer than four tabs
  kTooManyTables,  // it would open a table past the directory's last entry
  kTooManyRows,    // it would be row 65,536 of its table
  kPoolFull,       // it needs a pool block past the block table's last
};

// Whether a line record of `length` bytes holds its five fields: TAB_OK, or
// TAB_ERR_READ with `fault`, when given, kTooFewFields. AddRecord judges every
// record so before it takes anything.
uint16_t JudgeRecord(const char* record, uint16_t length, RecordFault* fault = nullptr);

// Adds one line record of `length` bytes to the store: copies it into the pool
// and hangs a row on the current table, or opens a table when its name differs
// from the row before. Returns TAB_OK, TAB_ERR_MEMORY, or TAB_ERR_READ when
// the record lacks fields or a limit of the store would be passed; `fault`,
// when given, then says which. A refused record leaves the store as it was.
uint16_t AddRecord(DictionaryStore* store, const char* record, uint16_t length,
                   RecordFault* fault = nullptr);

// Releases every block and row and empties the directory.
void ResetStore(DictionaryStore* store);

// The first row of any table whose code is `code`, in file order, or null.
const RowNode* FindRowByCode(const DictionaryStore* store, const char* code);

// The label of the first row, in file order, whose code is "Checksum"; null when none.
const char* FindChecksumLabel(const DictionaryStore* store);

}  // namespace kortab
