// Two dictionaries compared as the label queries see them: each case edits the
// built-in text and says what the comparison must find.
#include "maintenance/diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kortab.h"
#include "maintenance/rows.h"
#include "support/library_state.h"

namespace kortab {
namespace {

using test_support::BuiltInText;

// The built-in text with the first `from` replaced by `to`.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}
std::string Edited(const std::string& from, const std::string& to) { return Edited(BuiltInText(), from, to); }

DictionaryDifference Compare(const std::string& old_text, const std::string& new_text) {
  DictionaryText old_dictionary, new_dictionary;
  EXPECT_EQ(ReadDictionaryText(old_text, &old_dictionary), TAB_OK);
  EXPECT_EQ(ReadDictionaryText(new_text, &new_dictionary), TAB_OK);
  DictionaryDifference difference;
  CompareDictionaries(old_dictionary.store, new_dictionary.store, &difference);
  ReleaseDictionaryText(&old_dictionary);
  ReleaseDictionaryText(&new_dictionary);
  return difference;
}

// One line per difference, to compare with a case's expectation.
std::vector<std::string> Lines(const DictionaryDifference& difference) {
  static const char* kChanges[] = {"+", "-", "~"};
  std::vector<std::string> lines;
  if (difference.old_version != difference.new_version) {
    lines.push_back("version " + difference.old_version.value_or("(none)") + " > " +
                    difference.new_version.value_or("(none)"));
  }
  for (const TableDifference& table : difference.tables) {
    std::string line = std::string(kChanges[static_cast<int>(table.change)]) + "table " + table.name;
    if (table.change == DiffChange::kAdded) line += " " + table.new_description.value_or("(none)");
    if (DescriptionChanged(table)) {
      line += " description " + table.old_description.value_or("(none)") + " > " +
              table.new_description.value_or("(none)");
    }
    if (FieldNameChanged(table)) {
      line += " field " + table.old_field_name.value_or("(none)") + " > " + table.new_field_name.value_or("(none)");
    }
    lines.push_back(line);
    for (const RowDifference& row : table.rows) {
      lines.push_back(std::string(kChanges[static_cast<int>(row.change)]) + row.code + "|" + row.key2 + "|" +
                      row.key3 + " " + row.old_label + " > " + row.new_label);
    }
  }
  return lines;
}

TEST(Diff, FindsWhatALabelQueryWouldAnswerDifferently) {
  const std::string text = BuiltInText();
  const std::string checksum = text.substr(text.size() - 69);
  struct Case {
    const char* name;
    std::string old_text;
    std::string new_text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"the same text", text, text, {}},
      {"another Checksum row and declared lengths", text,
       Edited(Edited("\t10\tAssistant ", "\t99\tAssistant "), "SHA-1 : ", "SHA-1 : 00"), {}},
      {"a label", text, Edited("DA\t\t\t10\tAssistant ", "DA\t\t\t10\tAssistante"),
       {"~table G05", "~DA|| Assistant  > Assistante"}},
      {"a row added and one removed", text,
       Edited(Edited("G05\tB\t\t\t36\tFabricant, importateur ou exploitant\r\n", ""), "G05\tC\t",
              "G05\tZ\t\t\t3\tNew\r\nG05\tC\t"),
       {"~table G05", "-B|| Fabricant, importateur ou exploitant > ", "+Z||  > New"}},
      {"key2 tells rows apart", text, Edited("G102\t30\t3\t\t6\tZone B", "G102\t30\t3\t\t6\tZone D"),
       {"~table G102", "~30|3| Zone B > Zone D"}},
      {"a description, a field name and the version", text,
       Edited(Edited(Edited("\tTableaux des Pharmaciens", "\tTableaux"), "\tTableau Pharmacien", "\tTableau"),
              "Version : 01.07 - 06/11/2001", "Version : 01.08 - 24/12/2026"),
       {"version Version : 01.07 - 06/11/2001 > Version : 01.08 - 24/12/2026",
        "~table G05 description Tableaux des Pharmaciens > Tableaux field Tableau Pharmacien > Tableau"}},
      {"a table added, rows and all; its meta rows are not rows of their own", text,
       Edited(Edited(Edited(text, "NOM_TABLE\tG999", "NOM_TABLE\tG105\t\t\t3\tNew\r\nNOM_TABLE\tG999"),
                     "NOM_CHAMP\tG999", "NOM_CHAMP\tG105\t\t\t5\tField\r\nNOM_CHAMP\tG999"),
              "G999\tVersion", "G105\tA\t\t\t1\ta\r\nG105\tB\t\t\t1\tb\r\nG999\tVersion"),
       {"+table G105 New", "+A||  > a", "+B||  > b"}},
      {"a table no longer listed is removed", text, Edited("NOM_TABLE\tG13\t\t\t26\tOrientations particuli\xE8res\r\n", ""),
       {"-table G13", "-01|| Hom\xE9opathie > ", "-02|| Acupuncture > "}},
      {"a listed table's description row for a table without rows is a row", text,
       Edited("NOM_TABLE\tG999", "NOM_TABLE\tG77\t\t\t1\tx\r\nNOM_TABLE\tG999"), {"~table NOM_TABLE", "+G77||  > x"}},
      {"a later duplicate is never answered", text,
       Edited("G05\tB\t", "G05\tA\t\t\t5\tOther\r\nG05\tB\t"), {}},
      {"rows in another order", text,
       Edited(Edited("G05\tA\t\t\t22\tTitulaire de pharmacie\r\n", ""), "G05\tC\t",
              "G05\tA\t\t\t22\tTitulaire de pharmacie\r\nG05\tC\t"),
       {}},
      {"a wildcard row in front answers for the rows behind it", text,
       Edited("G102\t30\t1\t", "G102\t30\t*\t\t1\tW\r\nG102\t30\t1\t"),
       {"~table G102", "~30|1| Zone C > W", "~30|3| Zone B > W", "+30|*|  > W"}},
      {"rows of a second run are out of reach", text, Edited("G999\tVersion", "G05\tQ\t\t\t1\tq\r\nG999\tVersion"), {}},
  };
  for (const Case& c : cases) {
    const DictionaryDifference difference = Compare(c.old_text, c.new_text);
    EXPECT_EQ(Lines(difference), c.lines) << c.name;
    EXPECT_EQ(SameContent(difference), c.lines.empty()) << c.name;
  }
}

TEST(Diff, ADictionaryWithoutG999HasNoVersion) {
  const DictionaryDifference difference =
      Compare(BuiltInText(), Edited("NOM_TABLE\tG999\t\t\t20\tInformations fichier\r\n", ""));
  EXPECT_EQ(difference.old_version, "Version : 01.07 - 06/11/2001");
  EXPECT_FALSE(difference.new_version.has_value());
  ASSERT_EQ(difference.tables.size(), 1u);
  EXPECT_EQ(difference.tables[0].name, "G999");
  EXPECT_EQ(difference.tables[0].change, DiffChange::kRemoved);
  // Its Version and Checksum rows are the version, not rows of the table.
  EXPECT_TRUE(difference.tables[0].rows.empty());
}

}  // namespace
}  // namespace kortab
