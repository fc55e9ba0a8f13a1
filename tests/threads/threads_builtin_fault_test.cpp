// A built-in text that fails to build with a fault of its own, which the
// shipped text never does: the load that meets it publishes an empty store as
// loaded, and from then on queries read that store without the lock. Nothing
// may write to it after that; under ThreadSanitizer, queries that arrive once
// the load is published and take no lock would show such a write.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/builtin_dictionary.h"
#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/fixtures.h"
#include "support/library_state.h"

namespace kortab {

// This program's built-in text, in place of the library's: its second line has
// no tabs, so the build ends with TAB_ERR_READ.
extern const unsigned char kBuiltInDictionary[] = "NOM_TABLE\tNOM_TABLE\t\t\t6\tTables\r\nbroken\r\n";
extern const std::size_t kBuiltInDictionaryLength = sizeof kBuiltInDictionary - 1;

namespace {

test_support::LabelAnswer AskForTheMetaTable() { return test_support::AskLabel("NOM_TABLE", "NOM_TABLE"); }

class FaultyBuiltInText : public ::testing::Test {
 protected:
  void SetUp() override { test_support::StartFresh(); }
  void TearDown() override { test_support::StartFresh(); }
};

TEST_F(FaultyBuiltInText, LeavesAnEmptyStoreLoadedThatNothingWritesAfterwards) {
  ASSERT_EQ(test_support::BuiltInText().substr(0, 9), "NOM_TABLE");
  constexpr int kRacing = 8;  // first queries at once: one loads, the others wait on the lock
  constexpr int kLate = 8;    // queries that come once the load is published, without the lock
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<test_support::LabelAnswer> answers(kRacing + kLate);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRacing + kLate; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (!go.load()) std::this_thread::yield();
      if (i >= kRacing) {
        while (!test_support::IsLoaded()) std::this_thread::yield();
      }
      answers[i] = AskForTheMetaTable();
    });
  }
  while (ready.load() < kRacing + kLate) std::this_thread::yield();
  go = true;
  for (std::thread& thread : threads) thread.join();

  // The query that loaded returns the build's code; every other one finds no
  // table, with the status of the missing file.
  int loaded = 0;
  for (int i = 0; i < kRacing + kLate; ++i) {
    SCOPED_TRACE("thread " + std::to_string(i));
    if (answers[i].result == TAB_ERR_READ) {
      ++loaded;
      EXPECT_LT(i, kRacing);
    } else {
      EXPECT_EQ(answers[i].result, TAB_ERR_NO_TABLE);
      EXPECT_EQ(answers[i].status, TAB_ERR_FILE_OPEN);
    }
  }
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(test_support::IsLoaded());
  EXPECT_EQ(fake::OutstandingAllocations(), 0) << "the store was emptied";
  EXPECT_EQ(fake::OpenCount(), 0);
  EXPECT_EQ(AskForTheMetaTable().result, TAB_ERR_NO_TABLE) << "loaded for good, empty";
}

}  // namespace
}  // namespace kortab
