// A dictionary text read into a store of its own, and its rows.
#include "maintenance/rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/line_reader.h"
#include "kortab.h"
#include "support/fixtures.h"

namespace kortab {
namespace {

using test_support::RowsOfText;

TEST(Rows, AreTheLibrarysRowsInLineOrderWithTheirFaults) {
  // A table in two runs comes back in the order of the lines; a NUL ends its
  // field as the loader takes it.
  const std::vector<DictionaryRow> rows =
      RowsOfText("A\t1\t\t\t1\tx\nB\t2\t\t\t1\ty\nA\t3\t\t\t1\tz\nA\t4" + std::string(1, '\0') + "k\t\t\t1\tw\n");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].table, "B");
  EXPECT_EQ(rows[2].code, "3");
  EXPECT_EQ(rows[2].line, 3u);
  EXPECT_EQ(rows[3].code, "4");
  EXPECT_EQ(rows[3].key2, "k");
  EXPECT_EQ(rows[3].label, "");

  DictionaryText text;
  EXPECT_EQ(ReadDictionaryText("A\t1\t\t\t1\tx\nA\t2\t\t1\n", &text), TAB_ERR_READ);
  EXPECT_EQ(text.refusal, CheckFault::kTooFewTabs);
  EXPECT_EQ(text.line, 2u);
  ReleaseDictionaryText(&text);
  EXPECT_EQ(ReadDictionaryText("A\t1\t\t\t1\t" + std::string(520, 'x') + "\n", &text), TAB_ERR_LINE_TOO_LONG);
  EXPECT_EQ(text.line, 1u);
  ReleaseDictionaryText(&text);
}

}  // namespace
}  // namespace kortab
