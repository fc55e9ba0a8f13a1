/*
 * Feeds a dictionary store raw records of five NUL-ended fields (table, code, two keys, label) and
 * reads back its directory, row chains and pool positions. The fixture starts a store before each
 * test and afterwards resets it and checks that no allocation is left. The tests cover how tables
 * open, how records fill the pool to the byte, and the limits at which AddRecord must refuse.
 */
#include "dictionary/store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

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
    ASSERT_EQ(StartStore(store_.get()), TAB_OK);
  }
  void TearDown() override {
    ResetStore(store_.get());
    EXPECT_EQ(fake::OutstandingAllocations(), 0);
  }
  // The length goes beside the bytes because records hold NULs inside; the cast keeps 16 bits, so
  // a record must not exceed 65,535 bytes.
  uint16_t Add(const std::string& record) {
    return AddRecord(store_.get(), record.data(), static_cast<uint16_t>(record.size()));
  }
  // A record of exactly `size` bytes in table T.
  static std::string RecordOfSize(std::size_t size) {
    // `size` must be at least 7: six bytes hold table T, code C and two empty keys, and the last
    // byte ends the label. At 500 the label has 493 characters.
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
  // The first four fields with their NULs take 4 + 3 + 3 + 3 = 13 bytes, where the label starts;
  // its own 11 bring the row to 24.
  EXPECT_EQ(table.max_row_size, 24);
  EXPECT_EQ(table.first_row->label, store_->pool_blocks[0] + 13);
}

TEST_F(StoreTest, TablesOpenWhenTheNameChangesSoASecondRunIsASecondEntry) {
  for (const char* record : {"A\0" "1\0\0\0x\0", "A\0" "2\0\0\0xy\0", "B\0" "1\0\0\0x\0", "A\0" "3\0\0\0x\0"}) {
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

TEST_F(StoreTest, FirstRecordWithEmptyTableNameOpensATable) {
  // No table is open yet, so the empty name must not pass for a continuation of a current table.
  ASSERT_EQ(Add("\0C\0\0\0L\0"s), TAB_OK);
  ASSERT_EQ(Add("\0D\0\0\0M\0"s), TAB_OK);
  ASSERT_EQ(store_->table_count, 1);
  EXPECT_STREQ(store_->directory[0].name, "");
  EXPECT_EQ(store_->directory[0].row_count, 2);
}

TEST_F(StoreTest, RecordThatFitsExactlyFillsTheBlockAndOneByteMoreTakesTheNext) {
  const std::size_t size = 500;
  // The filler is 29,720 bytes: after a record of 500 it leaves exactly 500 of 30,720 free, and
  // after one of 501 only 499.
  std::string filler = RecordOfSize(kPoolBlockSize - size - 500);
  ASSERT_EQ(Add(RecordOfSize(500)), TAB_OK);
  ASSERT_EQ(Add(filler), TAB_OK);
  ASSERT_EQ(store_->fill_position, kPoolBlockSize - size);
  ASSERT_EQ(Add(RecordOfSize(size)), TAB_OK);
  EXPECT_EQ(store_->block_count, 1);
  EXPECT_EQ(store_->fill_position, kPoolBlockSize);

  ResetStore(store_.get());
  ASSERT_EQ(StartStore(store_.get()), TAB_OK);
  ASSERT_EQ(Add(RecordOfSize(501)), TAB_OK);
  ASSERT_EQ(Add(filler), TAB_OK);
  ASSERT_EQ(Add(RecordOfSize(size)), TAB_OK);  // arrives at 30,720 - size + 1
  EXPECT_EQ(store_->block_count, 2);
  EXPECT_EQ(store_->fill_position, size);
  EXPECT_EQ(store_->directory[0].last_row->code, store_->pool_blocks[1] + 2);
}

TEST_F(StoreTest, RecordsWithFewerThanFiveFieldsAreRefused) {
  // The second record stops after key3, one field short.
  for (const std::string& record : {"\0"s, "T\0C\0\0\0"s, "blank\0"s}) {
    EXPECT_EQ(Add(record), TAB_ERR_READ) << record.size();
  }
  EXPECT_EQ(store_->table_count, 0);
}

TEST_F(StoreTest, LimitsOfTheStoreAreFaultsNeverOverruns) {
  for (int t = 0; t < 999; ++t) {
    std::string record(1, 'T');
    record += std::to_string(t);
    // The count of 7 is needed: the text begins with a NUL, so without it nothing would be
    // appended.
    record.append("\0C\0\0\0L\0", 7);
    ASSERT_EQ(Add(record), TAB_OK);
  }
  EXPECT_EQ(Add("T999\0C\0\0\0L\0"s), TAB_ERR_READ);
  EXPECT_EQ(Add("T998\0C\0\0\0L\0"s), TAB_OK) << "rows still join the last table";
  EXPECT_EQ(store_->table_count, 999);
}

TEST_F(StoreTest, PoolBlocksRunOutAsAFault) {
  // Records are not split between blocks: 58 of them take 30,218 of 30,720 bytes, and the 502 left
  // are too few for another.
  std::string big = RecordOfSize(521);
  uint16_t result = TAB_OK;
  int added = 0;
  while ((result = Add(big)) == TAB_OK) ++added;
  EXPECT_EQ(result, TAB_ERR_READ);
  EXPECT_EQ(store_->block_count, kMaxPoolBlocks);
  EXPECT_EQ(added, static_cast<int>(kMaxPoolBlocks * (kPoolBlockSize / 521)));
}

TEST_F(StoreTest, RowCountNeverWraps) {
  // At 7 bytes a record, 4,388 fit a block and 15 blocks hold all 65,535 rows with room for one
  // more, so the refusal comes from the row count and not from a full block.
  std::string record = "T\0C\0\0\0\0"s;
  for (int r = 0; r < 65535; ++r) ASSERT_EQ(Add(record), TAB_OK);
  EXPECT_EQ(Add(record), TAB_ERR_READ);
  EXPECT_EQ(store_->directory[0].row_count, 65535);
}

TEST_F(StoreTest, FailedAllocationLeavesNothingHalfAdded) {
  ASSERT_EQ(Add("T\0C\0\0\0L\0"s), TAB_OK);
  fake::FailAllocation(1);
  EXPECT_EQ(Add("T\0D\0\0\0L\0"s), TAB_ERR_MEMORY);
  EXPECT_EQ(store_->directory[0].row_count, 1);
  EXPECT_EQ(store_->directory[0].first_row->next, nullptr);
}

}  // namespace
}  // namespace kortab
