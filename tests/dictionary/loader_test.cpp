#include "dictionary/loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dictionary/file_source.h"
#include "dictionary/reading.h"
#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/fault_sweep.h"
#include "support/fixtures.h"
#include "support/library_state.h"
#include "support/seal.h"

namespace kortab {
namespace {

using test_support::BuiltInText;
using test_support::kBuiltInAreas;
using test_support::kBuiltInTables;
using test_support::Seal;
using test_support::TableNames;

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::StartFresh(); }
  void TearDown() override { test_support::StartFresh(); }
};

TEST_F(LoaderTest, WithoutAFileTheBuiltInTablesLoadInTheirOrder) {
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  EXPECT_EQ(SourceStatus(), TAB_ERR_FILE_OPEN);
  EXPECT_EQ(TableNames(), kBuiltInTables);
  EXPECT_EQ(g_store.block_count, 1);
  const TableEntry& g999 = g_store.directory[28];
  EXPECT_EQ(g999.row_count, 2);
  EXPECT_EQ(g999.max_row_size, 65);
  EXPECT_EQ(g_store.directory[0].row_count, 29);
  EXPECT_EQ(g_store.directory[0].max_row_size, 48);
  int rows = 0;
  for (uint16_t t = 0; t < g_store.table_count; ++t) rows += g_store.directory[t].row_count;
  EXPECT_EQ(rows, 734);
  // One block and one node per row.
  EXPECT_EQ(fake::OutstandingAllocations(), kBuiltInAreas);
}

TEST_F(LoaderTest, LaterCallsOnlyRead) {
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  int allocations = fake::AllocationCount();
  int opens = fake::OpenCount();
  fake::InstallDictionaryFile(Seal(""));
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  EXPECT_EQ(fake::AllocationCount(), allocations);
  EXPECT_EQ(fake::OpenCount(), opens);
  EXPECT_EQ(SourceStatus(), TAB_ERR_FILE_OPEN);
}

TEST_F(LoaderTest, EveryFailingAllocationOfABuiltInLoadFailsCleanlyAndIsRetried) {
  test_support::SweepFailingAllocations({
      .clean_run = [] { ASSERT_EQ(EnsureLoaded(), TAB_OK); },
      .failed =
          [](int) {
            ASSERT_EQ(EnsureLoaded(), TAB_ERR_MEMORY);
            EXPECT_EQ(g_load_state.load(), kNotLoaded);
            EXPECT_EQ(g_store.table_count, 0);
          },
      .retried =
          [](int) {
            ASSERT_EQ(EnsureLoaded(), TAB_OK);
            EXPECT_EQ(TableNames(), kBuiltInTables);
          },
  });
}

TEST_F(LoaderTest, AVerifiedFileLoadsWithStatusZeroAndIsClosed) {
  fake::InstallDictionaryFile(Seal("NOM_TABLE\tNOM_TABLE\t\t\t6\tTables\r\nT1\tA\t\t\t1\tx\r\n"));
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  EXPECT_EQ(SourceStatus(), TAB_OK);
  EXPECT_EQ(TableNames(), (std::vector<std::string>{"NOM_TABLE", "T1", "G999"}));
  EXPECT_EQ(fake::OpenStreamCount(), 0);
  EXPECT_EQ(fake::OpenCount(), 2) << "read once by the loader and once by the verification";
}

// The two searches of a load, its first reading's and its verification's,
// share one load of the folder service's library, and the load frees it
// whatever it found: a file that verifies, none, one refused, or no memory.
TEST_F(LoaderTest, ALoadTakesTheFolderLibraryOnceAndFreesItWhateverItFinds) {
  const std::string verifies = Seal("NOM_TABLE\tNOM_TABLE\t\t\t6\tTables\r\n");
  const struct {
    const char* name;
    std::function<void()> arrange;
    uint16_t result;
    uint16_t status;
  } cases[] = {
      {"a file that verifies", [&] { fake::InstallDictionaryFile(verifies); }, TAB_OK, TAB_OK},
      {"no file", [] {}, TAB_OK, TAB_ERR_FILE_OPEN},
      {"a file refused", [] { fake::InstallDictionaryFile("T\tA\t\t\t1\tx\r\n"); }, TAB_OK, TAB_ERR_CHECKSUM},
      {"no memory", [&] { fake::InstallDictionaryFile(verifies); fake::FailAllocation(1); }, TAB_ERR_MEMORY, TAB_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::StartFresh();
    c.arrange();
    ASSERT_EQ(EnsureLoaded(), c.result);
    EXPECT_EQ(g_source_status.load(), c.status);
    EXPECT_EQ(fake::FolderLibraryLoads(), 1);
    EXPECT_EQ(fake::FolderLibraryFrees(), 1);
    EXPECT_EQ(fake::OpenFolderServiceHolds(), 0);
  }
}

struct FileFault {
  const char* name;
  std::string bytes;
  uint16_t status;
};

class FileFaults : public LoaderTest, public ::testing::WithParamInterface<FileFault> {};

TEST_P(FileFaults, FallBackToTheBuiltInTablesWithTheFault) {
  fake::InstallDictionaryFile(GetParam().bytes);
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  EXPECT_EQ(SourceStatus(), GetParam().status);
  EXPECT_EQ(TableNames(), kBuiltInTables);
  EXPECT_EQ(fake::OpenStreamCount(), 0);
  EXPECT_EQ(fake::OutstandingAllocations(), kBuiltInAreas) << "the file's rows were released";
}

INSTANTIATE_TEST_SUITE_P(
    Loader, FileFaults,
    ::testing::Values(
        FileFault{"LineTooLong", "T\tA\t\t\t1\tx\r\n" + std::string(520, 'y') + "\r\n", TAB_ERR_LINE_TOO_LONG},
        FileFault{"LineWithTooFewTabs", Seal("T\tA\t\t\t1\tx\r\n\r\nT\tB\t\t\t1\tx\r\n"), TAB_ERR_READ},
        FileFault{"NoChecksumRow", "T\tA\t\t\t1\tx\r\n", TAB_ERR_CHECKSUM},
        FileFault{"EmptyFile", "", TAB_ERR_CHECKSUM}),
    [](const ::testing::TestParamInfo<FileFault>& case_info) { return std::string(case_info.param.name); });

TEST_F(LoaderTest, AReadErrorFallsBackWithStatusSix) {
  fake::InstallDictionaryFile(Seal(BuiltInText()));
  fake::FailByteReadAt(100);
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  EXPECT_EQ(SourceStatus(), TAB_ERR_READ);
  EXPECT_EQ(TableNames(), kBuiltInTables);
  EXPECT_EQ(fake::OpenStreamCount(), 0);
}

TEST_F(LoaderTest, AMemoryFailureDuringAFileLoadIsRetriedFromTheFile) {
  const std::string file = Seal("NOM_TABLE\tNOM_TABLE\t\t\t6\tTables\r\n");
  test_support::SweepFailingAllocations({
      .arrange = [&file] { fake::InstallDictionaryFile(file); },
      .clean_run = [] { ASSERT_EQ(EnsureLoaded(), TAB_OK); },
      .failed = [](int) { ASSERT_EQ(EnsureLoaded(), TAB_ERR_MEMORY); },
      .retried =
          [](int) {
            int opens = fake::OpenCount();
            ASSERT_EQ(EnsureLoaded(), TAB_OK);
            EXPECT_GT(fake::OpenCount(), opens);
            EXPECT_EQ(SourceStatus(), TAB_OK);
          },
  });
}

TEST_F(LoaderTest, AMemoryFailureAfterAFallbackKeepsTheFaultAndRetriesTheFileFirst) {
  fake::InstallDictionaryFile("bad\r\n");
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  const int allocations = fake::AllocationCount();
  test_support::StartFresh();
  fake::InstallDictionaryFile("bad\r\n");
  fake::FailAllocation(allocations);  // the last node of the built-in text
  ASSERT_EQ(EnsureLoaded(), TAB_ERR_MEMORY);
  EXPECT_EQ(g_source_status.load(), TAB_ERR_READ);
  EXPECT_EQ(fake::OutstandingAllocations(), 0);
  int opens = fake::OpenCount();
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  EXPECT_EQ(fake::OpenCount(), opens + 1);
  EXPECT_EQ(SourceStatus(), TAB_ERR_READ);
}

// Past 65,535 bytes in front of its Checksum row a file cannot verify, but it
// is read to its end first: a fault further on gives its own code, and only a
// file that reads cleanly to its end is refused for its size.
struct PastTheLimit {
  const char* name;
  std::string tail;           // what follows 70,000 bytes of good rows
  std::function<void()> script;
  uint16_t status;
};

TEST_F(LoaderTest, AFileOverTheCountLimitIsReadToItsEndBeforeItIsJudged) {
  const std::string row = "T\tA\t\t\t1\t" + std::string(100, 'x') + "\r\n";
  std::string body;
  while (body.size() <= 70000) body += row;
  std::string filler;  // 1 MiB of well-formed rows
  while (filler.size() < (1u << 20)) filler += row;
  const std::size_t past_the_limit = body.size() + 10 * row.size();
  const std::vector<PastTheLimit> cases = {
      {"read cleanly to its end", Seal(filler), [] {}, TAB_ERR_CHECKSUM},
      {"a line of 600 characters", filler + "T\tA\t\t\t3\t" + std::string(600, 'y') + "\r\n", [] {},
       TAB_ERR_LINE_TOO_LONG},
      {"a line with too few tabs", filler + "T\tA\t\t\r\n" + row, [] {}, TAB_ERR_READ},
      {"a blank line", filler + "\r\n" + row, [] {}, TAB_ERR_READ},
      {"a read error", Seal(filler), [past_the_limit] { fake::FailByteReadAt(past_the_limit); }, TAB_ERR_READ},
      {"the second open fails", Seal(filler), [] { fake::FailOpen(2); }, TAB_ERR_FILE_OPEN},
      {"the second reading fails", Seal(filler), [] { fake::FailBlockRead(1); }, TAB_ERR_READ},
  };
  for (const PastTheLimit& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::StartFresh();
    fake::InstallDictionaryFile(body + c.tail);
    c.script();
    ASSERT_EQ(EnsureLoaded(), TAB_OK);
    EXPECT_EQ(SourceStatus(), c.status);
    EXPECT_EQ(TableNames(), kBuiltInTables);
    EXPECT_EQ(fake::OpenStreamCount(), 0);
  }

  // What is read past the limit is judged but not stored: 1 MiB more of rows
  // takes not one allocation more.
  test_support::StartFresh();
  fake::InstallDictionaryFile(Seal(body));
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  ASSERT_EQ(SourceStatus(), TAB_ERR_CHECKSUM);
  const int allocations = fake::AllocationCount();
  test_support::StartFresh();
  fake::InstallDictionaryFile(body + Seal(filler));
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  ASSERT_EQ(SourceStatus(), TAB_ERR_CHECKSUM);
  EXPECT_EQ(fake::AllocationCount(), allocations);
  EXPECT_EQ(fake::OpenCount(), 2) << "the file is read to its end and opened again, as any other";
}

// Past 65,535 bytes nothing more is stored, but a line that would pass one of
// the store's limits is the fault of the file that it is in front of that
// point: the counts the limits need are kept without the rows.
TEST_F(LoaderTest, AStoreLimitPassedAfterTheCountLimitIsAReadFault) {
  using test_support::BulkRows;
  using test_support::kBulkRows;
  using test_support::ManyTables;
  // Rows of BULK, the table that the bulk rows open, 7 bytes each.
  auto more_bulk_rows = [](int count) {
    std::string rows;
    for (int r = 0; r < count; ++r) rows += "BULK\tB\t\t\t\n";
    return rows;
  };
  std::string blocks;  // more than the 64 text blocks' 1,966,080 bytes of records
  while (blocks.size() < 2200000) blocks += "BULK\tC\t\t\t3\t" + std::string(480, 'z') + "\n";
  struct Case {
    const char* name;
    std::string file;
    uint16_t status;
  };
  const Case cases[] = {
      {"1,000 tables, the last opened in front of byte 65,536", Seal(ManyTables(1000) + BulkRows()), TAB_ERR_READ},
      {"the same lines, the last table opened past byte 65,536", Seal(BulkRows() + ManyTables(1000)), TAB_ERR_READ},
      {"999 tables with G999", Seal(BulkRows() + ManyTables(997)), TAB_ERR_CHECKSUM},
      {"row 65,536 of a table", Seal(BulkRows() + more_bulk_rows(65536 - kBulkRows)), TAB_ERR_READ},
      {"65,535 rows in a table", Seal(BulkRows() + more_bulk_rows(65535 - kBulkRows)), TAB_ERR_CHECKSUM},
      {"a text block past the last", Seal(BulkRows() + blocks), TAB_ERR_READ},
  };
  // What a file whose rows stop being stored at the limit takes.
  fake::InstallDictionaryFile(Seal(BulkRows()));
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  ASSERT_EQ(SourceStatus(), TAB_ERR_CHECKSUM);
  const std::size_t bytes = fake::AllocatedBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::StartFresh();
    fake::InstallDictionaryFile(c.file);
    ASSERT_EQ(EnsureLoaded(), TAB_OK);
    EXPECT_EQ(SourceStatus(), c.status);
    EXPECT_EQ(TableNames(), kBuiltInTables);
    // A file that starts with the bulk rows has nothing more stored.
    if (c.file.rfind("BULK", 0) == 0) {
      EXPECT_LE(fake::AllocatedBytes(), bytes);
    }
  }
}

// The line reader says where it put the fields, but a NUL byte inside a line
// ends a field where it stands: both sides of the source give the rows that
// the record's NULs say, the file's and a text's.
TEST_F(LoaderTest, ANulByteInsideALineEndsAFieldOnBothSides) {
  const std::string text = std::string("T\tC\0D\tk2\tk3\t1\tL\r\n", 17) + "T\tE\t\t\t1\tM\r\n";
  fake::InstallDictionaryFile(text);
  platform::Stream* stream = OpenDictionaryFile(SearchedFile());
  ASSERT_NE(stream, nullptr);
  FileBlock block;
  CharSource sources[] = {FileCharSource(stream, &block), TextCharSource(text.data(), text.size())};
  for (CharSource& source : sources) {
    DictionaryStore store{};
    ASSERT_EQ(TakePoolBlock(&store), TAB_OK);
    SourceReading reading{};
    ASSERT_EQ(ReadSourceIntoStore(&store, &source, &reading), TAB_END_OF_DATA);
    ASSERT_EQ(store.table_count, 1);
    ASSERT_EQ(store.directory[0].row_count, 2);
    const RowNode* row = store.directory[0].first_row;
    EXPECT_STREQ(row->code, "C");
    EXPECT_STREQ(row->key2, "D");
    EXPECT_STREQ(row->key3, "k2");
    EXPECT_STREQ(row->label, "k3");
    EXPECT_STREQ(row->next->code, "E");
    EXPECT_STREQ(row->next->label, "M");
    ResetStore(&store);
  }
  CloseDictionaryFile(stream);
}

}  // namespace
}  // namespace kortab
