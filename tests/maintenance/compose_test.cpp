// The texts composed from the source: the dictionary lines that build
// writes, the Checksum row, and what seal keeps of a file.
#include "maintenance/compose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kortab.h"
#include "maintenance/source.h"
#include "support/fixtures.h"
#include "support/library_state.h"
#include "support/reference_sha1.h"
#include "support/seal.h"

namespace kortab {
namespace {

using test_support::BuiltInText;
using test_support::RowsOfText;

// Bytes in the last row with its CRLF: "G999", a tab, "Checksum" and three tabs make 16, the
// length "48" and its tab bring that to 19, "SHA-1 : " and 40 hex digits to 67, and the line end
// to 69.
constexpr std::size_t kChecksumLineLength = 69;

// Cuts by length, not by search, so it holds only while the built-in text ends in a Checksum row
// closed by CRLF. With an LF alone the cut would take one byte of the row before.
std::string BuiltInBody() { return BuiltInText().substr(0, BuiltInText().size() - kChecksumLineLength); }

TEST(Compose, DictionaryLinesDeclareTheLabelsByteCount) {
  // The length counts label bytes, trailing space included: "Assistant " gives 10. The split
  // literals are needed because a hex escape takes every hex digit after it, so \xE9 would swallow
  // the f of "finie".
  const std::vector<std::pair<DictionaryRow, std::string>> cases = {
      {{"G05", "Da", "", "", "Assistant ", 0}, "G05\tDa\t\t\t10\tAssistant \r\n"},
      {{"G102", "99", "*", "", "Non d\xE9" "finie", 0}, "G102\t99\t*\t\t11\tNon d\xE9" "finie\r\n"},
      {{"G03", "", "", "", "", 0}, "G03\t\t\t\t0\t\r\n"},
  };
  for (const auto& [row, line] : cases) EXPECT_EQ(ComposeDictionaryLine(row), line);
  // The body is the lines end to end, with nothing between them and no Checksum row added.
  EXPECT_EQ(ComposeDictionaryBody({cases[0].first, cases[2].first}), cases[0].second + cases[2].second);
}

TEST(Compose, SourceColumnOfADictionaryLineByte) {
  // "G05\tA\t\t\t" then "10\t" then the label "0123456789".
  const DictionaryRow row{"G05", "A", "", "", "0123456789", 0};
  // Offsets count from 0 and columns from 1. Up to the fourth tab both lines are alike, so offset
  // 0 is column 1.
  EXPECT_EQ(SourceColumnOfLineByte(row, 0), 1u);
  // The declared length stands where the label begins in the source.
  EXPECT_EQ(SourceColumnOfLineByte(row, 8), 9u);
  // Offset 10 is the tab behind "10". The source has neither the length nor this tab, so offsets 8
  // to 10 all fall on column 9.
  EXPECT_EQ(SourceColumnOfLineByte(row, 10), 9u);
  EXPECT_EQ(SourceColumnOfLineByte(row, 11), 9u);   // the label's first byte
  // Past the length, three bytes are missing from the source and columns start at 1, so offset 20
  // becomes 20 - 3 + 1 = 18.
  EXPECT_EQ(SourceColumnOfLineByte(row, 20), 18u);  // the label's last byte
  EXPECT_EQ(SourceColumnOfLineByte(row, 21), 19u);  // the line end: past the source line
  EXPECT_EQ(SourceColumnOfLineByte(row, 22), 19u);
}

TEST(Compose, TheChecksumRowIsTheOneThatSealsTheBody) {
  const std::string body = BuiltInBody();
  // The digest comes from the test support's own SHA-1 and covers the body alone. The row's line
  // end is outside it, which is why one digest serves both the CRLF and the LF row below.
  unsigned char digest[20];
  test_support::ReferenceSha1(body.data(), body.size(), digest);
  EXPECT_EQ(body + ComposeChecksumRow(digest, "\r\n"), BuiltInText());
  EXPECT_EQ(ComposeChecksumRow(digest, "\n"),
            test_support::ChecksumLine(test_support::ChecksumLabel(body), "\n"));
}

TEST(Compose, SealKeepsEveryLineButALastChecksumRow) {
  const std::string text = BuiltInText();
  const std::string body = BuiltInBody();
  const std::string lf_body = "G05\tA\t\t\t1\tx\nG05\tB\t\t\t1\ty\n";
  struct Case {
    const char* name;
    std::string text;
    std::string body;
    std::string line_end;
    SealChange change;
    uint32_t body_lines;
  };
  // The built-in text has 734 rows, so 733 remain without the Checksum row. Cutting one byte from
  // it leaves that row ending in a bare CR. In the LF text a last line that ends in CR keeps it
  // and gains the LF, so it ends in CRLF although line_end is "\n".
  const std::vector<Case> cases = {
      {"a sealed file", text, body, "\r\n", SealChange::kReplaced, 733},
      {"no Checksum row", body, body, "\r\n", SealChange::kAppended, 733},
      {"a Checksum row without its line end", text.substr(0, text.size() - 1), body, "\r\n",
       SealChange::kReplacedUnterminated, 733},
      {"LF line ends, a last line without one", lf_body + "G05\tC\t\t\t1\tz", lf_body + "G05\tC\t\t\t1\tz\n", "\n",
       SealChange::kTerminated, 3},
      {"a last line ending in CR alone", lf_body + "G05\tC\t\t\t1\tz\r", lf_body + "G05\tC\t\t\t1\tz\r\n", "\n",
       SealChange::kTerminated, 3},
      {"nothing at all", "", "", "\n", SealChange::kAppended, 0},
      // Carriage returns alone after the last line feed are no line: ended,
      // they would be a line without fields.
      {"a CR alone after the last line", lf_body + "\r", lf_body, "\n", SealChange::kAppended, 2},
      {"a sealed file and CR CR", text + "\r\r", body, "\r\n", SealChange::kReplaced, 733},
  };
  for (const Case& c : cases) {
    SealBody seal;
    ASSERT_TRUE(ComposeSealBody(c.text, &seal)) << c.name;
    EXPECT_EQ(seal.fault, SealFault::kNone) << c.name;
    EXPECT_EQ(seal.body, c.body) << c.name;
    EXPECT_EQ(seal.line_end, c.line_end) << c.name;
    EXPECT_EQ(seal.change, c.change) << c.name;
    EXPECT_EQ(seal.body_lines, c.body_lines) << c.name;
  }

  SealBody seal;
  // The same SealBody is passed again and again, so each call must set the fields anew: the count
  // of 3 has to fall back to 0 when the CR belongs to a row and is kept.
  ASSERT_TRUE(ComposeSealBody(body + "\r\r\r", &seal));
  EXPECT_EQ(seal.dropped_returns, 3u);
  ASSERT_TRUE(ComposeSealBody(body + "G05\tC\t\t\t1\tz\r", &seal));
  EXPECT_EQ(seal.dropped_returns, 0u);
  const std::string checksum_line = text.substr(text.size() - kChecksumLineLength);
  const std::size_t second_line = text.find('\n') + 1;
  EXPECT_FALSE(ComposeSealBody(text.substr(0, second_line) + checksum_line + text.substr(second_line), &seal));
  EXPECT_EQ(seal.fault, SealFault::kEarlyChecksum);
  EXPECT_EQ(seal.line, 2u);
  const std::string long_line = "G05\tA\t\t\t1\t" + std::string(520, 'x') + "\r\n";
  EXPECT_FALSE(ComposeSealBody(long_line, &seal));
  EXPECT_EQ(seal.fault, SealFault::kLineTooLong);
  // What a forced seal writes in front of its row: the whole text, its last line ended.
  EXPECT_EQ(seal.body, long_line);
  EXPECT_EQ(seal.line_end, "\r\n");
  // The body is filled in although the call fails, and the text behind the faulty line is still
  // there, its open last line ended with the CRLF of the lines before.
  EXPECT_FALSE(ComposeSealBody(body + long_line + "G05\tZ", &seal));
  EXPECT_EQ(seal.body, body + long_line + "G05\tZ\r\n");
}

TEST(Compose, TheBuiltInDictionaryComesBackFromItsSource) {
  std::vector<DictionaryRow> rows = RowsOfText(BuiltInText());
  ASSERT_EQ(rows.size(), 734u);
  EXPECT_EQ(rows.back().code, kChecksumCode);
  // The Checksum row has to go before the source is composed, since ParseSource refuses one.
  rows.pop_back();
  EXPECT_EQ(rows[0].line, 1u);
  EXPECT_EQ(rows.back().line, 733u);

  std::vector<DictionaryRow> from_source;
  SourceError error;
  ASSERT_TRUE(ParseSource(ComposeSource(rows), &from_source, &error)) << DescribeSourceError(error);
  EXPECT_EQ(ComposeDictionaryBody(from_source), BuiltInBody());
}

}  // namespace
}  // namespace kortab
