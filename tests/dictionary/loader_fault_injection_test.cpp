// Every I/O operation and every allocation of a load made to fail in turn,
// as a client sees it through the exports: the result, the status output and
// whose tables answer, with no area leaked and no stream left open.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dictionary/loader.h"
#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/fault_sweep.h"
#include "support/fixtures.h"
#include "support/library_state.h"
#include "support/seal.h"

namespace kortab {
namespace {

using test_support::AskLabel;
using test_support::BuiltInBody;
using test_support::IoFault;
using test_support::kBuiltInAreas;
using test_support::Seal;

constexpr char kBuiltInLabel[] = "Assistant ";      // G05 "Da" in the built-in tables
constexpr char kFileLabel[] = "Assistant du fichier";

// The built-in text with G05 "Da" relabelled and sealed again: a 24 KB file
// that verifies in three block reads and answers unlike the built-in tables.
std::string RelabelledFile() {
  std::string body = BuiltInBody();
  const std::string row = "G05\tDa\t\t\t10\tAssistant \r\n";
  std::size_t at = body.find(row);
  EXPECT_NE(at, std::string::npos);
  body.replace(at, row.size(), "G05\tDa\t\t\t20\t" + std::string(kFileLabel) + "\r\n");
  return Seal(body);
}

// A file of a few tables, with the same relabelled row.
std::string SmallFile() {
  return Seal("NOM_TABLE\tNOM_TABLE\t\t\t6\tTables\r\nNOM_TABLE\tG05\t\t\t3\tG05\r\n"
              "NOM_CHAMP\tG05\t\t\t4\tCode\r\nG05\tDa\t\t\t20\t" + std::string(kFileLabel) + "\r\n");
}

// What a client finds after asking for G05 "Da".
test_support::LabelAnswer AskDa() { return AskLabel("G05", "Da"); }

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override { test_support::StartFresh(); }
  void TearDown() override { test_support::StartFresh(); }
};

TEST_F(FaultInjection, EachIoOperationOfAVerifiedLoadFailingInTurn) {
  const std::string file = RelabelledFile();
  fake::InstallDictionaryFile(file);
  ASSERT_EQ(AskDa().label, kFileLabel);
  const int file_areas = fake::OutstandingAllocations();
  // The table of faults is built from these counts; they are what a load of this file does.
  ASSERT_EQ(fake::OpenCount(), 2);
  ASSERT_EQ(fake::BlockReadCount(), 3);
  ASSERT_EQ(fake::CloseCount(), 2);

  // The loader's byte reads: EveryByteReadOfAFileFailingInTurn below.
  for (const IoFault& fault : test_support::VerifiedLoadIoFaults()) {
    SCOPED_TRACE(fault.name);
    test_support::StartFresh();
    fake::InstallDictionaryFile(file);
    fault.script();
    test_support::LabelAnswer answer = AskDa();
    EXPECT_EQ(answer.result, TAB_OK);
    EXPECT_EQ(answer.status, fault.status);
    EXPECT_EQ(answer.label, fault.status == TAB_OK ? kFileLabel : kBuiltInLabel);
    EXPECT_EQ(fake::OpenStreamCount(), 0);
    EXPECT_EQ(fake::OutstandingAllocations(), fault.status == TAB_OK ? file_areas : kBuiltInAreas)
        << "the file's rows are released with a fallback";

    // A fault of the file is final for the process: no second load, the same status.
    const int opens = fake::OpenCount();
    answer = AskDa();
    EXPECT_EQ(answer.status, fault.status);
    EXPECT_EQ(fake::OpenCount(), opens);
  }
}

// A small file failing at each of its bytes in turn, the Checksum row's and
// the read that would find the end included.
TEST_F(FaultInjection, EveryByteReadOfAFileFailingInTurn) {
  const std::string file = SmallFile();
  fake::InstallDictionaryFile(file);
  ASSERT_EQ(AskDa().label, kFileLabel);

  for (std::size_t offset = 0; offset <= file.size(); ++offset) {
    SCOPED_TRACE("byte " + std::to_string(offset));
    test_support::StartFresh();
    fake::InstallDictionaryFile(file);
    fake::FailByteReadAt(offset);
    test_support::LabelAnswer answer = AskDa();
    EXPECT_EQ(answer.result, TAB_OK);
    EXPECT_EQ(answer.status, TAB_ERR_READ);
    EXPECT_EQ(answer.label, kBuiltInLabel);
    EXPECT_EQ(fake::OpenCount(), 1) << "no verification of a file that could not be read";
    EXPECT_EQ(fake::OpenStreamCount(), 0);
    EXPECT_EQ(fake::OutstandingAllocations(), kBuiltInAreas);
  }
}

// A file that reaches its verification and fails it, so the load takes the
// file's rows, the verification's areas and then the built-in rows; each of
// those allocations fails in turn.
TEST_F(FaultInjection, EveryAllocationOfALoadThatFallsBackFailingInTurn) {
  std::string file = SmallFile();
  file[file.size() - 3] = file[file.size() - 3] == '0' ? '1' : '0';  // a digit of the digest
  test_support::SweepFailingAllocations({
      .arrange = [&file] { fake::InstallDictionaryFile(file); },
      .clean_run =
          [] {
            test_support::LabelAnswer clean = AskDa();
            ASSERT_EQ(clean.status, TAB_ERR_CHECKSUM);
            ASSERT_EQ(clean.label, kBuiltInLabel);
            ASSERT_GT(fake::AllocationCount(), kBuiltInAreas + 6)
                << "file rows, verification areas and built-in rows";
          },
      .failed =
          [](int) {
            test_support::LabelAnswer failed = AskDa();
            ASSERT_EQ(failed.result, TAB_ERR_MEMORY);
            EXPECT_EQ(failed.status, 0xFFFF) << "a failed load writes no output";
            EXPECT_EQ(failed.label, "untouched");
          },
      // The next query starts again from the file, and falls back as before.
      .retried =
          [](int) {
            const int opens = fake::OpenCount();
            test_support::LabelAnswer retried = AskDa();
            EXPECT_EQ(retried.result, TAB_OK);
            EXPECT_EQ(retried.status, TAB_ERR_CHECKSUM);
            EXPECT_EQ(retried.label, kBuiltInLabel);
            EXPECT_EQ(fake::OpenCount(), opens + 2);
            EXPECT_EQ(fake::OutstandingAllocations(), kBuiltInAreas);
          },
  });
}

}  // namespace
}  // namespace kortab
