// The check's warnings on small texts: which rows the queries can never
// return, and what the meta tables leave out. Each text lists its tables in
// NOM_TABLE and NOM_CHAMP and has a Version row, so that only the rows under
// test raise anything.
#include "maintenance/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kortab {
namespace {

std::string Row(const std::string& table, const std::string& code, const std::string& key2,
                const std::string& label = "x", const std::string& key3 = "") {
  return table + "\t" + code + "\t" + key2 + "\t" + key3 + "\t" + std::to_string(label.size()) +
         "\t" + label + "\n";
}

// The meta rows for NOM_TABLE, NOM_CHAMP, T and G999, then `rows` of table T.
std::string WithMeta(const std::string& rows) {
  std::string text;
  for (const char* table : {"NOM_TABLE", "NOM_CHAMP"}) {
    for (const char* name : {"NOM_TABLE", "NOM_CHAMP", "T", "G999"}) text += Row(table, name, "");
  }
  return text + rows + Row("G999", "Version", "", "v1");
}

std::vector<std::string> Rules(const std::string& text) {
  std::vector<std::string> rules;
  for (const RuleFinding& finding :
       FindWarnings(reinterpret_cast<const unsigned char*>(text.data()), text.size())) {
    rules.push_back(finding.rule);
  }
  return rules;
}

using Names = std::vector<std::string>;

TEST(DictionaryRules, ARowIsOutOfReachOnlyWhenAnEarlierRowMatchesEveryQueryItWould) {
  struct Case {
    const char* name;
    std::string rows;
    Names rules;
  } cases[] = {
      {"fixed keys that differ", Row("T", "A", "1") + Row("T", "A", "3"), {}},
      {"a wildcard after fixed keys still answers the others", Row("T", "A", "1") + Row("T", "A", "*"), {}},
      {"a wildcard before a fixed key", Row("T", "A", "*") + Row("T", "A", "1"), {"unreachable-row"}},
      {"whatever follows the star", Row("T", "A", "*x") + Row("T", "A", "*"), {"unreachable-row"}},
      {"the same wildcard twice", Row("T", "A", "*") + Row("T", "A", "*"), {"duplicate-row"}},
      {"a wildcard on key3 only", Row("T", "A", "1", "x", "*") + Row("T", "A", "2", "x", "1"), {}},
      {"codes differ in case", Row("T", "Da", "") + Row("T", "DA", ""), {}},
      {"the same code and keys", Row("T", "Da", "") + Row("T", "Da", ""), {"duplicate-row"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Rules(WithMeta(c.rows)), c.rules) << c.name;
}

TEST(DictionaryRules, MetaTablesAsTheQueriesReadThem) {
  const std::string complete = WithMeta(Row("T", "A", ""));
  EXPECT_EQ(Rules(complete), Names{});

  std::string unlisted = complete + Row("U", "A", "");
  EXPECT_EQ(Rules(unlisted), Names{"unlisted-table"});

  std::string no_field = complete;
  no_field.erase(no_field.find("NOM_CHAMP\tT\t"), Row("NOM_CHAMP", "T", "").size());
  EXPECT_EQ(Rules(no_field), Names{"no-field-name"});

  // The description row needs empty (or wildcard) keys; the listing needs only the code.
  std::string keyed = complete;
  keyed.replace(keyed.find("NOM_TABLE\tT\t\t"), 13, "NOM_TABLE\tT\tk\t");
  EXPECT_EQ(Rules(keyed), Names{"no-description"});

  std::string no_version = complete;
  no_version.erase(no_version.find("G999\tVersion"));
  EXPECT_EQ(Rules(no_version), (Names{"listed-missing", "no-version"}));
}

TEST(DictionaryRules, WildcardKeysMayEndWithASpaceAndFixedOnesMayNot) {
  EXPECT_EQ(Rules(WithMeta(Row("T", "A", "* "))), Names{});
  EXPECT_EQ(Rules(WithMeta(Row("T", "A", "1 "))), Names{"untrimmable"});
  EXPECT_EQ(Rules(WithMeta(Row("T", "A ", ""))), Names{"untrimmable"});
  // A code of spaces alone is no empty code, but no query can match it either.
  EXPECT_EQ(Rules(WithMeta(Row("T", "", ""))), Names{"empty-code"});
  EXPECT_EQ(Rules(WithMeta(Row("T", " ", ""))), Names{"untrimmable"});
  // A label keeps its spaces, and its declared length counts them.
  EXPECT_EQ(Rules(WithMeta(Row("T", "A", "", "Assistant "))), Names{});
}

TEST(DictionaryRules, ATextTheReaderStopsInRaisesNoTableFindings) {
  const std::string text = Row("NOM_TABLE", "T", "") + "T\tA\t\t\t1\t" + std::string(600, 'x') + "\n";
  EXPECT_EQ(Rules(text), Names{});
}

}  // namespace
}  // namespace kortab
