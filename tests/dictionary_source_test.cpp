// The editable source and the texts composed from it: the code page both
// ways, the source's reading and its refusals, the dictionary lines that
// build writes, and what seal keeps of a file.
#include "check/dictionary_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/dictionary_compose.h"
#include "check/dictionary_rows.h"
#include "check/windows_1252.h"
#include "dictionary/line_reader.h"
#include "kortab.h"
#include "support/library_state.h"
#include "support/reference_sha1.h"
#include "support/seal.h"

namespace kortab {
namespace {

using test_support::BuiltInText;

// Length of the last line of the built-in text: "G999", "Checksum", two empty keys, the count 48
// and their tabs make 19 bytes, the label 48 and CR LF 2, so 19 + 48 + 2 = 69. A change to that
// row's format has to change this number too.
constexpr std::size_t kChecksumLineLength = 69;

std::string BuiltInBody() { return BuiltInText().substr(0, BuiltInText().size() - kChecksumLineLength); }

std::string Source(const std::string& rows) { return std::string(kSourceHeader) + "\n" + rows; }

// EXPECT rather than ASSERT, because an ASSERT macro cannot return from a function with a result.
// The rows are taken before the text is released and used after it, so they must not point into
// its store.
std::vector<DictionaryRow> RowsOfText(const std::string& bytes) {
  DictionaryText text;
  EXPECT_EQ(ReadDictionaryText(bytes, &text), TAB_OK);
  std::vector<DictionaryRow> rows = StoredRows(text.store);
  ReleaseDictionaryText(&text);
  return rows;
}

TEST(Windows1252, EveryByteHasOneCharacterThatComesBackAsIt) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t character = Windows1252ToUnicode(static_cast<unsigned char>(byte));
    EXPECT_EQ(UnicodeToWindows1252(character), byte) << byte;
    std::string utf8;
    AppendUtf8(&utf8, character);
    std::size_t position = 0;
    char32_t decoded = 0;
    ASSERT_TRUE(DecodeUtf8(utf8, &position, &decoded));
    EXPECT_EQ(decoded, character);
    // The decoder has to stop right behind the sequence. Byte 0x80, for example, becomes U+20AC,
    // three bytes in UTF-8, and the position must then be 3.
    EXPECT_EQ(position, utf8.size());
  }
  EXPECT_EQ(Windows1252ToUnicode(0x80), U'\u20AC');
  EXPECT_EQ(Windows1252ToUnicode(0x92), U'\u2019');
  EXPECT_EQ(Windows1252ToUnicode(0xE9), U'\u00E9');
  // The undefined bytes stand for the C1 control of their own value.
  EXPECT_EQ(Windows1252ToUnicode(0x81), U'\u0081');
  EXPECT_TRUE(IsUndefinedWindows1252(0x9D));
  EXPECT_FALSE(IsUndefinedWindows1252(0x9C));
  // Characters the code page lacks, and C1 controls other than those five.
  EXPECT_EQ(UnicodeToWindows1252(U'\u0141'), -1);
  // Byte 0x80 is the euro sign, so U+0080 has no byte of its own. Giving it 0x80 would bring it
  // back as a different character.
  EXPECT_EQ(UnicodeToWindows1252(U'\u0080'), -1);
  EXPECT_EQ(UnicodeToWindows1252(U'\U0001F600'), -1);
}

TEST(Windows1252, Utf8DecoderRefusesWhatIsNotUtf8) {
  // In order: a lone continuation byte, a lead byte without its follower, two overlong slashes, a
  // surrogate, U+110000 just past the Unicode range, a lead byte that UTF-8 does not use, Latin-1
  // text, and a three-byte sequence cut short.
  for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF5\x80\x80\x80", "\xE9t\xE9", "\xE2\x82"}) {
    std::size_t position = 0;
    char32_t character = 0;
    EXPECT_FALSE(DecodeUtf8(bad, &position, &character)) << bad;
    // A refusal leaves the position on the offending sequence, so a caller can still report where
    // it begins.
    EXPECT_EQ(position, 0u);
  }
}

TEST(Source, ComposedAndReadBackGivesTheSameRows) {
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
  // The blank at the end of the label belongs to the data and must still stand before the line
  // feed; trimming it would change the label and its byte count.
  EXPECT_NE(source.find("G05\tDa\t\t\tAssistant \n"), std::string::npos);
  EXPECT_NE(source.find("Sp\xC3\xA9" "cialit\xC3\xA9 \xE2\x82\xAC l\xE2\x80\x99" "essai"), std::string::npos);
}

TEST(Source, ReadsLineEndsBlankLinesAndAByteOrderMark) {
  std::vector<DictionaryRow> rows;
  SourceError error;
  ASSERT_TRUE(ParseSource("\xEF\xBB\xBF" + std::string(kSourceHeader) +
                              "\r\nG05\tA\t\t\tx \r\n\nG05\tB\t\t\t\xC3\xA9",
                          &rows, &error));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "x ");
  EXPECT_EQ(rows[1].label, "\xE9");
  EXPECT_EQ(rows[1].line, 4u);
  // The vector still holds the two rows of the parse before. A source with a header alone must
  // succeed and leave none of them behind.
  EXPECT_TRUE(ParseSource(Source(""), &rows, &error));
  EXPECT_TRUE(rows.empty());
}

TEST(Source, RefusesWithLineColumnAndCharacter) {
  struct Case {
    const char* name;
    std::string text;
    SourceFault fault;
    uint32_t line;
    // Counted from 1 in characters, not bytes. In the emoji case "G05" and its tab fill columns 1
    // to 4 and the emoji is column 5. A missing field is reported one past the last character:
    // "G05\tA\t\tx" has 8, so column 9.
    uint32_t column;
    // Zero where the fault names no character. In the NUL case zero is the character itself, so
    // the value has meaning only together with the fault.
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
    EXPECT_NE(DescribeSourceError(error).find(c.words), std::string::npos)
        << c.name << ": " << DescribeSourceError(error);
  }
}

TEST(Compose, DictionaryLinesDeclareTheLabelsByteCount) {
  // The count is in Windows-1252 bytes and leaves out the line end. "Non définie" counts 11
  // because the accented letter is one byte; counted in UTF-8 it would be 12.
  const std::vector<std::pair<DictionaryRow, std::string>> cases = {
      {{"G05", "Da", "", "", "Assistant ", 0}, "G05\tDa\t\t\t10\tAssistant \r\n"},
      {{"G102", "99", "*", "", "Non d\xE9" "finie", 0}, "G102\t99\t*\t\t11\tNon d\xE9" "finie\r\n"},
      {{"G03", "", "", "", "", 0}, "G03\t\t\t\t0\t\r\n"},
  };
  for (const auto& [row, line] : cases) EXPECT_EQ(ComposeDictionaryLine(row), line);
  EXPECT_EQ(ComposeDictionaryBody({cases[0].first, cases[2].first}), cases[0].second + cases[2].second);
}

TEST(Compose, SourceColumnOfADictionaryLineByte) {
  // "G05\tA\t\t\t" then "10\t" then the label "0123456789".
  const DictionaryRow row{"G05", "A", "", "", "0123456789", 0};
  EXPECT_EQ(SourceColumnOfLineByte(row, 0), 1u);
  // The declared length stands where the label begins in the source.
  EXPECT_EQ(SourceColumnOfLineByte(row, 8), 9u);
  // The dictionary line has three bytes, "10" and a tab, that the source line lacks. Bytes 8 to 10
  // therefore all map to column 9, and from the label on the column is the offset less 3 plus 1:
  // byte 20 gives 18.
  EXPECT_EQ(SourceColumnOfLineByte(row, 10), 9u);
  EXPECT_EQ(SourceColumnOfLineByte(row, 11), 9u);   // the label's first byte
  EXPECT_EQ(SourceColumnOfLineByte(row, 20), 18u);  // the label's last byte
  EXPECT_EQ(SourceColumnOfLineByte(row, 21), 19u);  // the line end: past the source line
  EXPECT_EQ(SourceColumnOfLineByte(row, 22), 19u);
}

TEST(Compose, TheChecksumRowIsTheOneThatSealsTheBody) {
  const std::string body = BuiltInBody();
  unsigned char digest[20];
  // The digest covers the body alone, up to and including the last line end before the Checksum
  // row. Hashing the row as well would make it depend on itself.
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
  // The unterminated case cuts off the line feed alone and leaves the CR. When a last line ends in
  // CR alone, the added line feed completes it to CR LF, while the line end reported for the file
  // stays LF.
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
  // The three returns after the last line feed hold no content and are dropped and counted. The CR
  // in the next call ends a line with fields, so it is kept and the count goes back to 0 in the
  // reused result.
  ASSERT_TRUE(ComposeSealBody(body + "\r\r\r", &seal));
  EXPECT_EQ(seal.dropped_returns, 3u);
  ASSERT_TRUE(ComposeSealBody(body + "G05\tC\t\t\t1\tz\r", &seal));
  EXPECT_EQ(seal.dropped_returns, 0u);
  const std::string checksum_line = text.substr(text.size() - kChecksumLineLength);
  const std::size_t second_line = text.find('\n') + 1;
  EXPECT_FALSE(ComposeSealBody(text.substr(0, second_line) + checksum_line + text.substr(second_line), &seal));
  EXPECT_EQ(seal.fault, SealFault::kEarlyChecksum);
  EXPECT_EQ(seal.line, 2u);
  // The label also disagrees with its declared length of 1, yet the fault reported is the length
  // of the line.
  EXPECT_FALSE(ComposeSealBody("G05\tA\t\t\t1\t" + std::string(520, 'x') + "\r\n", &seal));
  EXPECT_EQ(seal.fault, SealFault::kLineTooLong);
}

TEST(Compose, TheBuiltInDictionaryComesBackFromItsSource) {
  std::vector<DictionaryRow> rows = RowsOfText(BuiltInText());
  ASSERT_EQ(rows.size(), 734u);
  EXPECT_EQ(rows.back().code, kChecksumCode);
  // ParseSource refuses a Checksum row, so it has to go before the rows are composed as a source.
  // That leaves 733 of the 734.
  rows.pop_back();
  EXPECT_EQ(rows[0].line, 1u);
  EXPECT_EQ(rows.back().line, 733u);

  std::vector<DictionaryRow> from_source;
  SourceError error;
  ASSERT_TRUE(ParseSource(ComposeSource(rows), &from_source, &error)) << DescribeSourceError(error);
  // Compares the composed bytes, not the rows: in the source the rows stand one line lower because
  // of the header, so their line numbers differ.
  EXPECT_EQ(ComposeDictionaryBody(from_source), BuiltInBody());
}

TEST(Rows, AreTheLibrarysRowsInLineOrderWithTheirFaults) {
  // A table in two runs comes back in the order of the lines; a NUL ends its
  // field as the loader takes it.
  const std::vector<DictionaryRow> rows =
      RowsOfText("A\t1\t\t\t1\tx\nB\t2\t\t\t1\ty\nA\t3\t\t\t1\tz\nA\t4" + std::string(1, '\0') + "k\t\t\t1\tw\n");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].table, "B");
  EXPECT_EQ(rows[2].code, "3");
  EXPECT_EQ(rows[2].line, 3u);
  // The NUL splits "4" from "k", so the later fields move by one: "k" becomes key2, and the place
  // of the declared length holds an empty field, which goes with the empty label.
  EXPECT_EQ(rows[3].code, "4");
  EXPECT_EQ(rows[3].key2, "k");
  EXPECT_EQ(rows[3].label, "");

  DictionaryText text;
  // The second line has four fields where a dictionary line has six: table, code, two keys, length
  // and label. The text is released after a failed read as well, before it is used again.
  EXPECT_EQ(ReadDictionaryText("A\t1\t\t\t1\tx\nA\t2\t\t1\n", &text), TAB_ERR_READ);
  EXPECT_EQ(text.record_fault, RecordFault::kTooFewFields);
  EXPECT_EQ(text.line, 2u);
  ReleaseDictionaryText(&text);
  EXPECT_EQ(ReadDictionaryText("A\t1\t\t\t1\t" + std::string(520, 'x') + "\n", &text), TAB_ERR_LINE_TOO_LONG);
  EXPECT_EQ(text.line, 1u);
  ReleaseDictionaryText(&text);
}

}  // namespace
}  // namespace kortab
