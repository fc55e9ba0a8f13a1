// Two dictionaries compared as client programs get them through the exports:
// each case edits the built-in text and says what the comparison must find.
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
  // Only the first occurrence is replaced, so `from` must be long enough to pick out the intended
  // row. When it is missing, the expectation fails and the text comes back unedited, since replace
  // at npos would throw.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}
// Nesting the three-argument form around this one applies several edits to one text, the innermost
// first.
std::string Edited(const std::string& from, const std::string& to) { return Edited(BuiltInText(), from, to); }

// The failures are EXPECTs because an ASSERT returns without a value, which a function with a
// result does not allow. Both stores must live until CompareDictionaries is done. Lines reads the
// result after they are released, so a difference must not point into either store.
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

// Empty keys keep their bars, so a row with the code DA and no keys shows as "DA|| Assistant ",
// with the label's own trailing space kept.
std::string Shown(const NumberedRow& row) { return row.code + "|" + row.key2 + "|" + row.key3 + " " + row.label; }

// One line per difference, to compare with a case's expectation.
std::vector<std::string> Lines(const DictionaryDifference& difference) {
  // The enum's number is the index, so the signs must stand in the order added, removed, changed,
  // moved. An enumerator put in between would print the wrong sign or read past the end.
  static const char* kChanges[] = {"+", "-", "~", ">"};
  std::vector<std::string> lines;
  // A missing version differs from a present one and prints as "(none)"; two missing ones are
  // equal and give no line.
  if (difference.old_version != difference.new_version) {
    lines.push_back("version " + difference.old_version.value_or("(none)") + " > " +
                    difference.new_version.value_or("(none)"));
  }
  if (difference.old_checksum != difference.new_checksum) {
    lines.push_back("checksum " + difference.old_checksum.value_or("(none)") + " > " +
                    difference.new_checksum.value_or("(none)"));
  }
  // The count can change with no table line after it: a second run of G05 takes it from 29 to 30
  // while no table differs.
  if (difference.old_table_count != difference.new_table_count) {
    lines.push_back("tables " + std::to_string(difference.old_table_count) + " > " +
                    std::to_string(difference.new_table_count));
  }
  // The order of the output is part of the expectation, as the vectors are compared element by
  // element. For each table it is the table line, the "@" row numbers, the "#" rows by number,
  // then the rows by label query.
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
    // One line carries both the row count and the largest row, so one of them may show the same
    // number twice. Two more characters in the Checksum label give "rows 2 > 2 largest 65 > 67".
    if (SizeChanged(table)) {
      line += " rows " + std::to_string(table.old_row_count) + " > " + std::to_string(table.new_row_count) +
              " largest " + std::to_string(table.old_largest_row) + " > " + std::to_string(table.new_largest_row);
    }
    lines.push_back(line);
    if (!table.differing_row_numbers.empty()) {
      std::string numbers = "@";
      // The string starts as "@", so a size above 1 means a number is already there and a comma is
      // due.
      for (uint32_t number : table.differing_row_numbers) numbers += (numbers.size() > 1 ? "," : "") + std::to_string(number);
      lines.push_back(numbers);
    }
    // These entries pair old rows with new ones, so an inserted row is one entry however many
    // numbers it shifts. A row put in as third of the 20 in G102 gives "@3" to "@21" above, but
    // only "#+0>3" here.
    for (const NumberedRowDifference& row : table.numbered) {
      // The number 0 marks the side where the row does not exist, as in "+0>29" or "-15>0". An
      // added row has only its new form to show, a changed one shows both, and a removed or moved
      // one shows the old.
      lines.push_back(std::string("#") + kChanges[static_cast<int>(row.change)] + std::to_string(row.old_number) +
                      ">" + std::to_string(row.new_number) + " " +
                      (row.change == DiffChange::kAdded ? Shown(row.new_row) : Shown(row.old_row)) +
                      (row.change == DiffChange::kChanged ? " > " + Shown(row.new_row) : ""));
    }
    // A side without an answer leaves its label empty, hence the expected "-B|| Fabricant,
    // importateur ou exploitant > " with nothing after the arrow and "+Z||  > New" with two spaces
    // before it.
    for (const RowDifference& row : table.rows) {
      lines.push_back(std::string(kChanges[static_cast<int>(row.change)]) + row.code + "|" + row.key2 + "|" +
                      row.key3 + " " + row.old_label + " > " + row.new_label);
    }
  }
  return lines;
}

// `text` with the lines of tables `first` and `second` (in that order, each
// one run) swapped.
std::string SwappedTables(const std::string& text, const std::string& first, const std::string& second) {
  // Searching from the newline before the name keeps a match inside a label or a longer name out.
  // If nothing is found, npos + 1 wraps to 0 and the position checks below catch it.
  auto run = [&](const std::string& name, std::size_t* begin) {
    *begin = text.find("\n" + name + "\t") + 1;
    // The end moves on by whole lines while they begin with the name and a tab. This relies on a
    // newline after each line of the run.
    std::size_t end = *begin;
    while (text.compare(end, name.size() + 1, name + "\t") == 0) end = text.find('\n', end) + 1;
    return end;
  };
  std::size_t first_begin = 0, second_begin = 0;
  const std::size_t first_end = run(first, &first_begin);
  const std::size_t second_end = run(second, &second_begin);
  // The two runs must come in the order of the arguments with at least one line between them. Runs
  // that touch have equal positions and fail here.
  EXPECT_LT(first_end, second_begin);
  EXPECT_GT(first_end, first_begin);
  // The pieces are the text before, the second run, what lies between, the first run and the rest,
  // so no byte is lost and the length stays the same.
  return text.substr(0, first_begin) + text.substr(second_begin, second_end - second_begin) +
         text.substr(first_end, second_begin - first_end) + text.substr(first_begin, first_end - first_begin) +
         text.substr(second_end);
}

// The line of row numbers "@first,...,last" that answer differently.
std::string At(int first, int last) {
  // At(1, 3) gives "@1,2,3", the same form that Lines builds from the differing row numbers.
  std::string numbers = "@";
  for (int number = first; number <= last; ++number) numbers += (number > first ? "," : "") + std::to_string(number);
  return numbers;
}

// Each case runs through Compare and Lines, and its expected lines are the whole difference: an
// extra line fails as much as a missing one.
TEST(Diff, FindsWhatALabelQueryWouldAnswerDifferently) {
  const std::string text = BuiltInText();
  const std::string checksum = text.substr(text.size() - 69);
  struct Case {
    const char* name;
    std::string old_text;
    std::string new_text;
    std::vector<std::string> lines;
  };
  // Edits of equal length keep a case to one effect: the new Version label is as long as the old,
  // so G999 reports no change of size. The wildcard case shows the first match winning: 30|*
  // stands before 30|1 and 30|3, so both now answer "W", although neither row was touched.
  const std::vector<Case> cases = {
      {"the same text", text, text, {}},
      {"declared lengths, which no export returns", text, Edited("\t10\tAssistant ", "\t99\tAssistant "), {}},
      {"another Checksum label, and with it G999's largest row", text, Edited("SHA-1 : ", "SHA-1 : 00"),
       {"checksum SHA-1 : 9AB67377D8E8447D8CB07025CBDE68F581E8FEC8 > SHA-1 : 009AB67377D8E8447D8CB07025CBDE68F581E8FEC8",
        "~table G999 rows 2 > 2 largest 65 > 67"}},
      {"a label", text, Edited("DA\t\t\t10\tAssistant ", "DA\t\t\t10\tAssistante"),
       {"~table G05", "@5", "#~5>5 DA|| Assistant  > DA|| Assistante", "~DA|| Assistant  > Assistante"}},
      {"a row added and one removed", text,
       Edited(Edited("G05\tB\t\t\t36\tFabricant, importateur ou exploitant\r\n", ""), "G05\tC\t",
              "G05\tZ\t\t\t3\tNew\r\nG05\tC\t"),
       {"~table G05", "@2", "#~2>2 B|| Fabricant, importateur ou exploitant > Z|| New",
        "-B|| Fabricant, importateur ou exploitant > ", "+Z||  > New"}},
      {"key2 tells rows apart", text, Edited("G102\t30\t3\t\t6\tZone B", "G102\t30\t3\t\t6\tZone D"),
       {"~table G102", "@4", "#~4>4 30|3| Zone B > 30|3| Zone D", "~30|3| Zone B > Zone D"}},
      {"a description, a field name and the version", text,
       Edited(Edited(Edited("\tTableaux des Pharmaciens", "\tTableaux"), "\tTableau Pharmacien", "\tTableau"),
              "Version : 01.07 - 06/11/2001", "Version : 01.08 - 24/12/2026"),
       {"version Version : 01.07 - 06/11/2001 > Version : 01.08 - 24/12/2026",
        "~table G05 description Tableaux des Pharmaciens > Tableaux field Tableau Pharmacien > Tableau"}},
      {"a table added, rows and all; its meta rows are rows by number, not labels of their own", text,
       Edited(Edited(Edited(text, "NOM_TABLE\tG999", "NOM_TABLE\tG105\t\t\t3\tNew\r\nNOM_TABLE\tG999"),
                     "NOM_CHAMP\tG999", "NOM_CHAMP\tG105\t\t\t5\tField\r\nNOM_CHAMP\tG999"),
              "G999\tVersion", "G105\tA\t\t\t1\ta\r\nG105\tB\t\t\t1\tb\r\nG999\tVersion"),
       {"tables 29 > 30", "~table NOM_TABLE rows 29 > 30 largest 48 > 48", "@29,30", "#+0>29 G105|| New",
        "~table NOM_CHAMP rows 29 > 30 largest 49 > 49", "@29,30", "#+0>29 G105|| Field", "+table G105 New", "@1,2",
        "+A||  > a", "+B||  > b"}},
      {"a table no longer listed is removed", text, Edited("NOM_TABLE\tG13\t\t\t26\tOrientations particuli\xE8res\r\n", ""),
       {"~table NOM_TABLE rows 29 > 28 largest 48 > 48", At(15, 29), "#-15>0 G13|| Orientations particuli\xE8res",
        "-table G13", "@1,2", "-01|| Hom\xE9opathie > ", "-02|| Acupuncture > "}},
      {"a listed table's description row for a table without rows is a row", text,
       Edited("NOM_TABLE\tG999", "NOM_TABLE\tG77\t\t\t1\tx\r\nNOM_TABLE\tG999"),
       {"~table NOM_TABLE rows 29 > 30 largest 48 > 48", "@29,30", "#+0>29 G77|| x", "+G77||  > x"}},
      {"a later duplicate is never answered, but it is a row by number", text,
       Edited("G05\tB\t", "G05\tA\t\t\t5\tOther\r\nG05\tB\t"),
       {"~table G05 rows 13 > 14 largest 56 > 56", At(2, 14), "#+0>2 A|| Other"}},
      {"a row moved: the same labels, other row numbers", text,
       Edited(Edited("G05\tA\t\t\t22\tTitulaire de pharmacie\r\n", ""), "G05\tC\t",
              "G05\tA\t\t\t22\tTitulaire de pharmacie\r\nG05\tC\t"),
       {"~table G05", "@1,2", "#>1>2 A|| Titulaire de pharmacie"}},
      {"a wildcard row in front answers for the rows behind it", text,
       Edited("G102\t30\t1\t", "G102\t30\t*\t\t1\tW\r\nG102\t30\t1\t"),
       {"~table G102 rows 20 > 21 largest 23 > 23", At(3, 21), "#+0>3 30|*| W", "~30|1| Zone C > W",
        "~30|3| Zone B > W", "+30|*|  > W"}},
      {"rows of a second run are out of reach, but count as a table", text,
       Edited("G999\tVersion", "G05\tQ\t\t\t1\tq\r\nG999\tVersion"), {"tables 29 > 30"}},
      // Every row of a rotated table answers otherwise by number, though one row moved.
      {"a table rotated by one row", text,
       Edited(Edited("G05\tG\t\t\t21\tPharmacien biologiste\r\n", ""), "G05\tA\t",
              "G05\tG\t\t\t21\tPharmacien biologiste\r\nG05\tA\t"),
       {"~table G05", At(1, 13), "#>13>1 G|| Pharmacien biologiste"}},
      {"two adjacent rows swapped", text,
       Edited("G05\tA\t\t\t22\tTitulaire de pharmacie\r\nG05\tB\t\t\t36\tFabricant, importateur ou exploitant\r\n",
              "G05\tB\t\t\t36\tFabricant, importateur ou exploitant\r\nG05\tA\t\t\t22\tTitulaire de pharmacie\r\n"),
       {"~table G05", "@1,2", "#>1>2 A|| Titulaire de pharmacie"}},
      {"two tables swapped, which no query tells", text, SwappedTables(text, "G04", "G13"), {}},
  };
  for (const Case& c : cases) {
    const DictionaryDifference difference = Compare(c.old_text, c.new_text);
    EXPECT_EQ(Lines(difference), c.lines) << c.name;
    // SameContent has to agree with the printed lines, so an empty expectation also proves that it
    // ignores declared lengths and the order of the tables.
    EXPECT_EQ(SameContent(difference), c.lines.empty()) << c.name;
  }
}

// Past the size that the rows are lined up for, the rows that stand between
// the common start and end are still told apart: here every one moved.
TEST(Diff, ATableTooLongToLineUpStillShowsItsMovedRows) {
  // The count must be even. Reversing an odd number of rows leaves the middle one at its own
  // number, and it would not be reported as moved.
  constexpr int kRows = 2100;
  auto table = [](bool reversed) {
    // The NOM_TABLE row lists the table, so that its rows are compared as a table of their own. It
    // is the same in both texts and adds no difference.
    std::string text = "NOM_TABLE\tT\t\t\t1\tt\n";
    for (int i = 0; i < kRows; ++i) {
      const std::string code = std::to_string(reversed ? kRows - 1 - i : i);
      text += "T\t" + code + "\t\t\t1\tx\n";
    }
    return text;
  };
  const DictionaryDifference difference = Compare(table(false), table(true));
  // This stops the test before tables[0] is read from an empty vector.
  ASSERT_EQ(difference.tables.size(), 1u);
  const std::vector<NumberedRowDifference>& rows = difference.tables[0].numbered;
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
  EXPECT_EQ(difference.tables[0].differing_row_numbers.size(), static_cast<std::size_t>(kRows));
  for (const NumberedRowDifference& row : rows) {
    EXPECT_EQ(row.change, DiffChange::kMoved);
    // Code 0 goes from row 1 to row 2100 and code 1 from row 2 to row 2099, so each pair of
    // numbers adds up to 2101. A row matched with the wrong partner breaks the sum.
    EXPECT_EQ(row.old_number + row.new_number, static_cast<uint32_t>(kRows + 1)) << row.old_row.code;
  }
  // The codes are unique and share one label, so a query by code gets the same answer from either
  // order.
  EXPECT_TRUE(difference.tables[0].rows.empty());
}

// Only the listing in NOM_TABLE is taken out; the rows of G999 stay in the text. Without the
// listing the comparison finds neither version nor checksum and counts the table as removed.
TEST(Diff, ADictionaryWithoutG999HasNoVersion) {
  const DictionaryDifference difference =
      Compare(BuiltInText(), Edited("NOM_TABLE\tG999\t\t\t20\tInformations fichier\r\n", ""));
  EXPECT_EQ(difference.old_version, "Version : 01.07 - 06/11/2001");
  EXPECT_FALSE(difference.new_version.has_value());
  EXPECT_FALSE(difference.new_checksum.has_value());
  // NOM_TABLE differs by the row it lost and G999 by its removal. NOM_CHAMP still names G999 in
  // both texts, so it has no entry.
  ASSERT_EQ(difference.tables.size(), 2u);
  EXPECT_EQ(difference.tables[0].name, "NOM_TABLE");
  EXPECT_EQ(difference.tables[1].name, "G999");
  EXPECT_EQ(difference.tables[1].change, DiffChange::kRemoved);
  // Its Version and Checksum rows are the version and checksum, not labels of the table.
  EXPECT_TRUE(difference.tables[1].rows.empty());
}

}  // namespace
}  // namespace kortab
