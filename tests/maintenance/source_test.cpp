// The editable source: composed from rows and read back, and its refusals.
#include "maintenance/source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kortab.h"
#include "support/library_state.h"

namespace kortab {
namespace {

using test_support::BuiltInText;

std::string Source(const std::string& rows) { return std::string(kSourceHeader) + "\n" + rows; }

TEST(Source, ComposedAndReadBackGivesTheSameRows) {
  // The last member is the line each row will have in the source. The round trip compares it too,
  // so the numbers must run on from 2, behind the header, in the order of the list.
  const std::vector<DictionaryRow> rows = {
      {"G05", "Da", "", "", "Assistant ", 2},
      {"G12", "18", "", "", "Sp\xE9" "cialit\xE9 \x80 l\x92" "essai", 3},
      {"G102", "99", "*", "", "Non d\xE9" "finie", 4},
      {"G01", " x ", "a b", "*z", "  ", 5},
      {"G02", "\x81", "\x01", "\x9D", "\xFF\xA0", 6},  // undefined and control bytes pass unchanged
      {"G03", "", "", "", "", 7},
  };
  const std::string source = ComposeSource(rows);
  EXPECT_TRUE(IsSourceText(source));
  std::vector<DictionaryRow> back;
  SourceError error;
  // Fatal, since the loop below indexes `back` by the positions of `rows`. The description is
  // printed so that a refusal names its line and reason.
  ASSERT_TRUE(ParseSource(source, &back, &error)) << DescribeSourceError(error);
  ASSERT_EQ(back.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(back[i].table, rows[i].table);
    EXPECT_EQ(back[i].code, rows[i].code);
    EXPECT_EQ(back[i].key2, rows[i].key2);
    EXPECT_EQ(back[i].key3, rows[i].key3);
    EXPECT_EQ(back[i].label, rows[i].label);
    EXPECT_EQ(back[i].line, rows[i].line);
  }
  // A source line has no declared length: the label follows the fourth tab directly, keeps its
  // trailing space and ends in LF.
  EXPECT_NE(source.find("G05\tDa\t\t\tAssistant \n"), std::string::npos);
  // The bytes become UTF-8 by character, not by value: 0x80 is the euro sign, E2 82 AC, and 0x92
  // the right quotation mark, E2 80 99.
  EXPECT_NE(source.find("Sp\xC3\xA9" "cialit\xC3\xA9 \xE2\x82\xAC l\xE2\x80\x99" "essai"), std::string::npos);
}

TEST(Source, ReadsLineEndsBlankLinesAndAByteOrderMark) {
  std::vector<DictionaryRow> rows;
  SourceError error;
  ASSERT_TRUE(ParseSource("\xEF\xBB\xBF" + std::string(kSourceHeader) +
                              "\r\nG05\tA\t\t\tx \r\n\nG05\tB\t\t\t\xC3\xA9",
                          &rows, &error));
  ASSERT_EQ(rows.size(), 2u);
  // Only the CR goes with the line end. The space before it belongs to the label.
  EXPECT_EQ(rows[0].label, "x ");
  EXPECT_EQ(rows[1].label, "\xE9");
  // The blank line gives no row but still counts: header 1, row A 2, blank 3, row B 4.
  EXPECT_EQ(rows[1].line, 4u);
  // `rows` still holds two rows here, so the parser has to replace what it is given, not append to
  // it. A header without rows is a valid source.
  EXPECT_TRUE(ParseSource(Source(""), &rows, &error));
  EXPECT_TRUE(rows.empty());
}

TEST(Source, RefusesWithLineColumnAndCharacter) {
  struct Case {
    const char* name;
    std::string text;
    SourceFault fault;
    uint32_t line;
    // Counted from 1. In "G05, tab, B, three tabs, caf" the label starts at column 9, so the stray
    // byte behind "caf" is at 12. The line with four fields is reported at 9, one past its last
    // character, where the missing tab would stand.
    uint32_t column;
    // Set to 0 where no character is to blame. A NUL gives 0 as well, so for it the fault and the
    // words "U+0000" tell the difference.
    char32_t character;
    const char* words;  // in the description
  };
  const std::vector<Case> cases = {
      {"a dictionary file", BuiltInText(), SourceFault::kNoHeader, 1, 1, 0, "not a dictionary source"},
      {"a header with a space", "table\tcode\tkey2\tkey3\tlabel \nG\tA\t\t\tx\n", SourceFault::kNoHeader, 1, 1, 0,
       "first line"},
      {"Latin-1 bytes", Source("G05\tA\t\t\tfin\n" "G05\tB\t\t\tcaf\xE9\n"), SourceFault::kInvalidUtf8, 3, 12, 0,
       "byte 0xE9"},
      {"a character Windows-1252 lacks", Source("G05\tA\t\t\t\xC5\x81" "\xC3\xB3" "d\xC5\xBA\n"),
       SourceFault::kNotInCodePage, 2, 9, U'\u0141', "U+0141 '\xC5\x81' has no Windows-1252 byte"},
      {"an emoji, counted as one column", Source("G05\t\xF0\x9F\x98\x80\t\t\tx\n"), SourceFault::kNotInCodePage, 2,
       5, U'\U0001F600', "U+1F600"},
      {"a C1 control that is not an undefined byte", Source("G05\tA\t\t\t\xC2\x80\n"), SourceFault::kNotInCodePage,
       2, 9, U'\u0080', "U+0080 has no"},
      {"a NUL", Source("G05\tA\t\t\tx" + std::string(1, '\0') + "y\n"), SourceFault::kDroppedCharacter, 2, 10, 0,
       "U+0000"},
      {"a carriage return inside", Source("G05\tA\rB\t\t\tx\n"), SourceFault::kDroppedCharacter, 2, 6, U'\r',
       "U+000D"},
      {"four fields", Source("G05\tA\t\tx\n"), SourceFault::kTooFewFields, 2, 9, 0, "fifth field"},
      {"a fifth tab", Source("G05\tA\t\t\tx\ty\n"), SourceFault::kTabInLabel, 2, 10, U'\t', "U+0009"},
      {"a Checksum row", Source("G999\tChecksum\t\t\tSHA-1 : 00\n"), SourceFault::kChecksumRow, 2, 6, 0,
       "writes the Checksum row itself"},
  };
  for (const Case& c : cases) {
    std::vector<DictionaryRow> rows;
    SourceError error;
    EXPECT_FALSE(ParseSource(c.text, &rows, &error)) << c.name;
    EXPECT_EQ(error.fault, c.fault) << c.name;
    EXPECT_EQ(error.line, c.line) << c.name;
    EXPECT_EQ(error.column, c.column) << c.name;
    EXPECT_EQ(error.character, c.character) << c.name;
    // Looks for a part of the description only, so the rest of the sentence can be reworded
    // without changing these cases.
    EXPECT_NE(DescribeSourceError(error).find(c.words), std::string::npos)
        << c.name << ": " << DescribeSourceError(error);
  }
}

}  // namespace
}  // namespace kortab
