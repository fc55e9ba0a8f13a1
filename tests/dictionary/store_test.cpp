#include "dictionary/store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/reading.h"
#include "dictionary/text_source.h"
#include "fakes/fake_platform.h"
#include "kortab.h"

namespace kortab {
namespace {

using namespace std::string_literals;

// A store of its own for each test, emptied at the end.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::ResetPlatform();
    store_ = std::make_unique<DictionaryStore>();
    ASSERT_EQ(TakePoolBlock(store_.get()), TAB_OK);
  }
  void TearDown() override {
    ResetStore(store_.get());
    EXPECT_EQ(fake::OutstandingAllocations(), 0);
  }
  uint16_t Add(const std::string& record) {
    return AddRecord(store_.get(), record.data(), static_cast<uint16_t>(record.size()));
  }
  // A record of exactly `size` bytes in table T.
  static std::string RecordOfSize(std::size_t size) {
    std::string record(size, 'x');
    record.replace(0, 6, "T\0C\0\0\0", 6);
    record.back() = '\0';
    return record;
  }
  std::unique_ptr<DictionaryStore> store_;
};

TEST_F(StoreTest, RowsPointIntoTheirOwnPoolCopy) {
  ASSERT_EQ(Add("G05\0Da\0k2\0k3\0Assistant \0"s), TAB_OK);
  const TableEntry& table = store_->directory[0];
  EXPECT_STREQ(table.name, "G05");
  EXPECT_STREQ(table.first_row->code, "Da");
  EXPECT_STREQ(table.first_row->key2, "k2");
  EXPECT_STREQ(table.first_row->key3, "k3");
  EXPECT_STREQ(table.first_row->label, "Assistant ");
  EXPECT_EQ(table.max_row_size, 24);
  // Compares addresses, not text: the label starts after 4 + 3 + 3 + 3 = 13 bytes of earlier
  // fields, counting their NULs.
  EXPECT_EQ(table.first_row->label, store_->pool_blocks[0] + 13);
}

TEST_F(StoreTest, TablesOpenWhenTheNameChangesSoASecondRunIsASecondEntry) {
  // The literals are split after "A\0" because "\01" would be read as a single octal escape.
  for (const char* record : {"A\0" "1\0\0\0x\0", "A\0" "2\0\0\0xy\0", "B\0" "1\0\0\0x\0", "A\0" "3\0\0\0x\0"}) {
    // The records hold NULs, so the length is passed by hand: 8 bytes, or 9 for the one with code
    // 2, whose label is "xy".
    ASSERT_EQ(AddRecord(store_.get(), record, 8 + (std::strcmp(record + 2, "2") == 0)), TAB_OK);
  }
  ASSERT_EQ(store_->table_count, 3);
  EXPECT_STREQ(store_->directory[0].name, "A");
  EXPECT_EQ(store_->directory[0].row_count, 2);
  EXPECT_EQ(store_->directory[0].max_row_size, 9);
  EXPECT_STREQ(store_->directory[0].first_row->next->code, "2");
  EXPECT_EQ(store_->directory[0].first_row->next->next, nullptr);
  EXPECT_STREQ(store_->directory[1].name, "B");
  EXPECT_STREQ(store_->directory[2].name, "A");
  EXPECT_EQ(store_->directory[2].row_count, 1);
}

// The reading adds a row of the table before it in one quick step, which
// compares the row's table name with the current table's by its first eight
// bytes at once and the rest byte by byte: a name that differs at any byte,
// or in length, opens a table of its own, and the same name joins its table.
TEST_F(StoreTest, TheReadingsQuickRowsJoinOnlyATableOfTheSameName) {
  const std::vector<std::string> names = {"G",         "G0",        "G00",       "G01",
                                          "H00",       "TABLE_01",  "TABLE_01A", "TABLE_01B",
                                          "TABLE_02B", "TABLE_01B", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPR"};
  std::string text;
  for (const std::string& name : names) {
    for (int r = 0; r < 3; ++r) text += name + "\tC" + std::to_string(r) + "\t\t\t1\tL\r\n";
  }
  text += std::string(3, 'z') + "\tC\t\t\t1\tL\r\n";  // the text's last lines are read one byte at a time
  ResetStore(store_.get());
  CharSource source = TextCharSource(text.data(), text.size());
  ASSERT_EQ(BuildStore(store_.get(), &source), TAB_OK);
  ASSERT_EQ(store_->table_count, names.size() + 1);
  for (std::size_t t = 0; t < names.size(); ++t) {
    SCOPED_TRACE(names[t]);
    EXPECT_EQ(store_->directory[t].name, names[t]);
    EXPECT_EQ(store_->directory[t].row_count, 3);
  }
}

// The Checksum label that the verification compares is the first row's, in
// file order, whose code is exactly "Checksum": whether that row opened its
// table or joined one, and whatever rows of that code follow.
TEST_F(StoreTest, TheChecksumLabelIsTheFirstRowOfThatCodeInFileOrder) {
  struct Case {
    const char* name;
    std::string text;
    const char* label;  // null: no Checksum row
  };
  const std::string row = "G00\tfr\t\t\t1\tFrench\r\n";
  const std::vector<Case> cases = {
      {"none", row + "G00\tChecksu\t\t\t1\tshort\r\nG00\tChecksums\t\t\t1\tlong\r\nG00\tchecksum\t\t\t1\tcase\r\n",
       nullptr},
      {"joins its table", row + "G00\tChecksum\t\t\t1\tfirst\r\nG00\tChecksum\t\t\t1\tsecond\r\n", "first"},
      {"opens its table", row + "G999\tChecksum\t\t\t1\tfirst\r\nG00\tChecksum\t\t\t1\tsecond\r\n", "first"},
      {"in a table's first row, later ones in others",
       "G01\tChecksum\t\t\t1\tfirst\r\n" + row + "G999\tChecksum\t\t\t1\tlast\r\n", "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStore(store_.get());
    EXPECT_EQ(FindChecksumLabel(store_.get()), nullptr);
    CharSource source = TextCharSource(c.text.data(), c.text.size());
    ASSERT_EQ(BuildStore(store_.get(), &source), TAB_OK);
    const char* label = FindChecksumLabel(store_.get());
    if (c.label == nullptr) {
      EXPECT_EQ(label, nullptr);
    } else {
      ASSERT_NE(label, nullptr);
      EXPECT_STREQ(label, c.label);
    }
  }
  ResetStore(store_.get());
  EXPECT_EQ(FindChecksumLabel(store_.get()), nullptr);
}

TEST_F(StoreTest, FirstRecordWithEmptyTableNameOpensATable) {
  ASSERT_EQ(Add("\0C\0\0\0L\0"s), TAB_OK);
  ASSERT_EQ(Add("\0D\0\0\0M\0"s), TAB_OK);
  ASSERT_EQ(store_->table_count, 1);
  EXPECT_STREQ(store_->directory[0].name, "");
  EXPECT_EQ(store_->directory[0].row_count, 2);
}

TEST_F(StoreTest, RecordThatFitsExactlyFillsTheBlockAndOneByteMoreTakesTheNext) {
  const std::size_t size = 500;
  std::string filler = RecordOfSize(kPoolBlockSize - size - 500);
  ASSERT_EQ(Add(RecordOfSize(500)), TAB_OK);
  ASSERT_EQ(Add(filler), TAB_OK);
  ASSERT_EQ(store_->fill_position, kPoolBlockSize - size);
  ASSERT_EQ(Add(RecordOfSize(size)), TAB_OK);
  EXPECT_EQ(store_->block_count, 1);
  EXPECT_EQ(store_->fill_position, kPoolBlockSize);

  ResetStore(store_.get());
  ASSERT_EQ(TakePoolBlock(store_.get()), TAB_OK);
  ASSERT_EQ(Add(RecordOfSize(501)), TAB_OK);
  ASSERT_EQ(Add(filler), TAB_OK);
  ASSERT_EQ(Add(RecordOfSize(size)), TAB_OK);  // arrives at 30,720 - size + 1
  EXPECT_EQ(store_->block_count, 2);
  EXPECT_EQ(store_->fill_position, size);
  EXPECT_EQ(store_->directory[0].last_row->code, store_->pool_blocks[1] + 2);
}

TEST_F(StoreTest, RecordsWithFewerThanFiveFieldsAreRefused) {
  // These hold one, four and one fields. The second lacks only its label.
  for (const std::string& record : {"\0"s, "T\0C\0\0\0"s, "blank\0"s}) {
    EXPECT_EQ(Add(record), TAB_ERR_READ) << record.size();
  }
  EXPECT_EQ(store_->table_count, 0);
}

TEST_F(StoreTest, LimitsOfTheStoreAreFaultsNeverOverruns) {
  // T0 to T998 fill the directory with 999 entries. T999 would be one more and is refused, while
  // T998 is still the last table's name and needs no new entry.
  for (int t = 0; t < 999; ++t) {
    std::string record(1, 'T');
    record += std::to_string(t);
    record.append("\0C\0\0\0L\0", 7);
    ASSERT_EQ(Add(record), TAB_OK);
  }
  EXPECT_EQ(Add("T999\0C\0\0\0L\0"s), TAB_ERR_READ);
  EXPECT_EQ(Add("T998\0C\0\0\0L\0"s), TAB_OK) << "rows still join the last table";
  EXPECT_EQ(store_->table_count, 999);
}

TEST_F(StoreTest, PoolBlocksRunOutAsAFault) {
  std::string big = RecordOfSize(521);
  uint16_t result = TAB_OK;
  int added = 0;
  while ((result = Add(big)) == TAB_OK) ++added;
  EXPECT_EQ(result, TAB_ERR_READ);
  EXPECT_EQ(store_->block_count, kMaxPoolBlocks);
  // A record is not split between blocks: 30,720 / 521 gives 58 whole records, and the 502 bytes
  // left over in each block stay unused.
  EXPECT_EQ(added, static_cast<int>(kMaxPoolBlocks * (kPoolBlockSize / 521)));
}

TEST_F(StoreTest, RowCountNeverWraps) {
  // Seven bytes with an empty label, so that 65,535 rows need only 15 pool blocks and the row
  // count is the limit reached first.
  std::string record = "T\0C\0\0\0\0"s;
  for (int r = 0; r < 65535; ++r) ASSERT_EQ(Add(record), TAB_OK);
  EXPECT_EQ(Add(record), TAB_ERR_READ);
  EXPECT_EQ(store_->directory[0].row_count, 65535);
}

// The row that needs a new row block is the one whose allocation fails.
TEST_F(StoreTest, FailedAllocationLeavesNothingHalfAdded) {
  for (std::size_t r = 0; r < kRowBlockRows; ++r) ASSERT_EQ(Add("T\0C\0\0\0L\0"s), TAB_OK);
  // Counted from this call, so the very next allocation fails, and only that one: the same record
  // is accepted below.
  fake::FailAllocation(1);
  EXPECT_EQ(Add("T\0D\0\0\0L\0"s), TAB_ERR_MEMORY);
  // The count, the last row and its next pointer are as they were before the failed call, so the
  // chain never shows a row that was not added.
  EXPECT_EQ(store_->directory[0].row_count, kRowBlockRows);
  EXPECT_STREQ(store_->directory[0].last_row->code, "C");
  EXPECT_EQ(store_->directory[0].last_row->next, nullptr);
  EXPECT_EQ(Add("T\0D\0\0\0L\0"s), TAB_OK) << "the next record takes the block";
  EXPECT_STREQ(store_->directory[0].last_row->code, "D");
}

// The index answers as the walk it replaces: the first NOM_TABLE entry must
// have a row whose code is the name, and then the first entry of that name
// is the table. Each case is a list of (table, code) rows.
const TableEntry* WalkForTable(const DictionaryStore* store, const char* name) {
  auto first_entry = [store](const char* wanted) -> const TableEntry* {
    for (uint16_t t = 0; t < store->table_count; ++t) {
      if (std::strcmp(store->directory[t].name, wanted) == 0) return &store->directory[t];
    }
    return nullptr;
  };
  const TableEntry* tables = first_entry("NOM_TABLE");
  // Without a NOM_TABLE entry nothing is found, even a table that is loaded.
  if (tables == nullptr) return nullptr;
  const RowNode* row = tables->first_row;
  for (uint16_t r = 0; r < tables->row_count; ++r, row = row->next) {
    // The result is still null for a name that is listed but has no entry of its own.
    if (std::strcmp(row->code, name) == 0) return first_entry(name);
  }
  return nullptr;
}

struct IndexCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> rows;
};

TEST_F(StoreTest, IndexFindsTablesAsTheWalkDoes) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  Rows many;  // past the index's first size: it grows while rows are added
  for (int t = 0; t < 300; ++t) many.push_back({"NOM_TABLE", "T" + std::to_string(t)});
  for (int t = 0; t < 300; t += 2) many.push_back({"T" + std::to_string(t), "x"});
  const std::vector<IndexCase> cases = {
      {"listed before the tables", {{"NOM_TABLE", "A"}, {"NOM_TABLE", "NOM_TABLE"}, {"A", "1"}, {"B", "1"}}},
      {"listed after the tables", {{"A", "1"}, {"B", "1"}, {"NOM_TABLE", "B"}, {"NOM_TABLE", "A"}}},
      {"no NOM_TABLE", {{"A", "1"}, {"B", "A"}}},
      {"only the first NOM_TABLE run lists",
       {{"NOM_TABLE", "A"}, {"A", "1"}, {"NOM_TABLE", "B"}, {"B", "1"}, {"C", "1"}}},
      {"a second run of a table is never found", {{"NOM_TABLE", "A"}, {"A", "1"}, {"B", "1"}, {"A", "2"}}},
      {"listed but never loaded", {{"NOM_TABLE", "Z"}, {"A", "1"}}},
      {"names with a trailing space or empty",
       {{"NOM_TABLE", "NOM_TABLE "}, {"NOM_TABLE ", "x"}, {"NOM_TABLE", ""}, {"", "y"}}},
      {"many tables", many},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStore(store_.get());
    ASSERT_EQ(TakePoolBlock(store_.get()), TAB_OK);
    std::vector<std::string> probes = {"NOM_TABLE", "NOM_TABLE ", "", "A", "B", "C", "Z", "Q"};
    for (const auto& [table, code] : c.rows) {
      ASSERT_EQ(Add(table + '\0' + code + "\0\0\0L\0"s), TAB_OK);
      probes.push_back(table);
      probes.push_back(code);
    }
    for (const std::string& probe : probes) {
      EXPECT_EQ(FindListedTable(store_.get(), probe.c_str()), WalkForTable(store_.get(), probe.c_str()))
          << "'" << probe << "'";
    }
  }
  EXPECT_NE(FindListedTable(store_.get(), "T298"), nullptr);
  EXPECT_EQ(FindListedTable(store_.get(), "T299"), nullptr);
}

TEST_F(StoreTest, AnEmptiedStoreFindsNoTable) {
  ASSERT_EQ(Add("NOM_TABLE\0NOM_TABLE\0\0\0L\0"s), TAB_OK);
  ASSERT_NE(FindListedTable(store_.get(), "NOM_TABLE"), nullptr);
  ResetStore(store_.get());
  EXPECT_EQ(FindListedTable(store_.get(), "NOM_TABLE"), nullptr);
  ASSERT_EQ(TakePoolBlock(store_.get()), TAB_OK);
}

}  // namespace
}  // namespace kortab
