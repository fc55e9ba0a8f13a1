// Many first queries at once: one thread loads, the others wait, and all of
// them answer from the same store.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/library_state.h"
#include "support/seal.h"

namespace {

constexpr int kThreads = 16;

enum class Query { kLabel, kRow, kInfo, kVersion };

// Runs one query; gives the status it reported, or 0xFFFF for a wrong answer.
uint16_t Ask(Query query) {
  // The starting values count as failures: a call that reports success without setting `status`
  // still returns 0xFFFF, and untouched `rows` fails both checks below.
  uint16_t status = 0xFFFF, length = 0, rows = 0, size = 0;
  char table[8] = "G999", code[16] = "Version", key2[2] = "", key3[2] = "";
  char a[KORTAB_TEXT_SIZE], b[KORTAB_TEXT_SIZE], c[KORTAB_TEXT_SIZE], d[KORTAB_TEXT_SIZE];
  uint16_t result = TAB_OK;
  switch (query) {
    case Query::kLabel:
      result = KORTAB_LectureLibelle(&status, table, code, key2, key3, &length, a);
      // Seven characters are compared because the test file's label goes on after the word, as
      // "Version : test" (14 characters, the length its row declares).
      if (std::strncmp(a, "Version", 7) != 0) return 0xFFFF;
      break;
    case Query::kRow:
      // Row numbers start at 1: the test file's G999 holds the Version row, then the Checksum row
      // that Seal appends, so row 2 is the seal and kInfo expects 2 rows.
      result = KORTAB_LectureEnregistrement(&status, table, 2, a, b, c, &length, d);
      if (std::strcmp(a, "Checksum") != 0) return 0xFFFF;
      break;
    case Query::kInfo:
      result = KORTAB_InfosSurTable(&status, table, a, b, &rows, &size);
      if (rows != 2) return 0xFFFF;
      break;
    case Query::kVersion:
      result = KORTAB_VersionTables(&status, a, b, &rows);
      if (rows == 0) return 0xFFFF;
      break;
  }
  // A refused file must still give TAB_OK and the right answer; the refusal shows only in
  // `status`, which is why the two are kept apart.
  return result == TAB_OK ? status : 0xFFFF;
}

struct Race {
  // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
  // underscores, without duplicates.
  const char* name;
  Query query;
  bool file_verifies;
};

class FirstQueriesRace : public ::testing::TestWithParam<Race> {
 protected:
  void TearDown() override { kortab::test_support::StartFresh(); }
};

TEST_P(FirstQueriesRace, OneLoadsAndAllAnswerAlike) {
  kortab::test_support::StartFresh();
  // The built-in meta tables, a version row and a seal.
  std::string head = kortab::test_support::BuiltInText();
  // Cuts from the first G00 row on; the + 2 keeps the CR LF that ends the row before it, so the
  // version row starts on a line of its own.
  head.erase(head.find("\r\nG00\t") + 2);
  std::string file = kortab::test_support::Seal(head + "G999\tVersion\t\t\t14\tVersion : test\r\n");
  // Flipped after sealing, so the digest in the Checksum row no longer matches the body; flipped
  // before, the file would verify.
  if (!GetParam().file_verifies) file[10] ^= 1;
  kortab::fake::InstallDictionaryFile(file);

  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<uint16_t> statuses(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Counting in and then spinning on `go` makes the queries start nearly together; without it,
      // the first thread could finish loading before the last one exists.
      ++ready;
      while (!go.load()) std::this_thread::yield();
      // Each thread writes only its own element of a vector already at full size, and the joins
      // come before the reads, so no lock is needed.
      statuses[i] = Ask(GetParam().query);
    });
  }
  while (ready.load() < kThreads) std::this_thread::yield();
  go = true;
  for (std::thread& thread : threads) thread.join();

  const uint16_t expected = GetParam().file_verifies ? TAB_OK : TAB_ERR_CHECKSUM;
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(statuses[i], expected) << "thread " << i;
  // A second load would open the file again and raise the count above 2.
  EXPECT_EQ(kortab::fake::OpenCount(), 2) << "one load: the loader's open and the verification's";
}

INSTANTIATE_TEST_SUITE_P(
    Threads, FirstQueriesRace,
    ::testing::Values(Race{"LabelVerified", Query::kLabel, true},
                      Race{"LabelRefused", Query::kLabel, false},
                      Race{"RowVerified", Query::kRow, true},
                      Race{"RowRefused", Query::kRow, false},
                      Race{"InfoVerified", Query::kInfo, true},
                      Race{"InfoRefused", Query::kInfo, false},
                      Race{"VersionVerified", Query::kVersion, true},
                      Race{"VersionRefused", Query::kVersion, false}),
    [](const ::testing::TestParamInfo<Race>& case_info) { return std::string(case_info.param.name); });

}  // namespace
