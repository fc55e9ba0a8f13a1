#include "dictionary/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/file_source.h"
#include "fakes/fake_platform.h"
#include "kortab.h"

namespace kortab {
namespace {


struct LineCase {
  const char* name;
  std::string text;
  std::string record;       // the fields with their NULs
  uint32_t digest_added;
};

class ReadsOneLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadsOneLine, GivesRecordLengthAndDigestCount) {
  const LineCase& c = GetParam();
  CharSource source = TextCharSource(c.text.data(), c.text.size());
  char record[kLineRecordSize];
  uint16_t length = 0;
  DigestCount digest{100};
  ASSERT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_OK);
  EXPECT_EQ(std::string(record, length), c.record);
  EXPECT_EQ(digest.bytes, 100 + c.digest_added);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadsOneLine,
    ::testing::Values(
        LineCase{"CrLf", "A\tB\tC\tD\t5\tLabel\r\n", "A\0B\0C\0D\0Label\0"s, 17},
        LineCase{"LfAlone", "A\tB\tC\tD\t5\tLabel\n", "A\0B\0C\0D\0Label\0"s, 16},
        LineCase{"EmptyLabelAfterFifthField", "A\tB\t\t\t0\n", "A\0B\0\0\0\0"s, 8},
        LineCase{"DeclaredLengthIsSkippedWhateverItHolds", "A\tB\t\t\tx y!\tL\n", "A\0B\0\0\0L\0"s, 13},
        LineCase{"TabInsideLabelEndsIt", "A\tB\t\t\t1\tL\tmore\n", "A\0B\0\0\0L\0more\0"s, 15},
        LineCase{"CarriageReturnInsideFieldDropped", "A\tB\r\t\t\t1\tL\n", "A\0B\0\0\0L\0"s, 11},
        LineCase{"ChecksumCodeNotCounted", "T\tChecksum\t\t\t1\tX\r\n", "T\0Checksum\0\0\0X\0"s, 0},
        LineCase{"ChecksumInOtherCaseCounted", "T\tchecksum\t\t\t1\tX\r\n", "T\0checksum\0\0\0X\0"s, 18},
        LineCase{"ChecksumWithMoreCounted", "T\tChecksumX\t\t\t1\tX\r\n", "T\0ChecksumX\0\0\0X\0"s, 19},
        LineCase{"LabelTrailingSpacesKept", "G05\tDa\t\t\t10\tAssistant \r\n", "G05\0Da\0\0\0Assistant \0"s, 24},
        LineCase{"NoTabAtAllCounted", "blank\r\n", "blank\0"s, 7}),
    [](const ::testing::TestParamInfo<LineCase>& case_info) { return std::string(case_info.param.name); });

TEST(LineReader, LineLengthLimitCountsTheLineEnd) {
  char record[kLineRecordSize];
  uint16_t length = 0;
  DigestCount digest{};
  // 519 characters with CR LF make 521: a row, and the next line is read
  // after it. 520 with CR LF make 522: refused.
  std::string longest = "T\tC\t\t\t3\t" + std::string(519 - 8, 'x') + "\r\n";
  ASSERT_EQ(longest.size(), 521u);
  const std::string two_lines = longest + "T\tD\t\t\t1\tL\n";
  CharSource source = TextCharSource(two_lines.data(), two_lines.size());
  EXPECT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_OK);
  EXPECT_LE(length, kLineRecordSize);
  EXPECT_EQ(digest.bytes, 521u);
  EXPECT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_OK);
  EXPECT_EQ(std::string(record, length), "T\0D\0\0\0L\0"s);
  digest = DigestCount{};

  std::string too_long = "T\tC\t\t\t3\t" + std::string(520 - 8, 'x') + "\r\n";
  source = TextCharSource(too_long.data(), too_long.size());
  digest = DigestCount{};
  EXPECT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_ERR_LINE_TOO_LONG);
  EXPECT_EQ(digest.bytes, 0u);
}

TEST(LineReader, UnfinishedLastLineIsDroppedUncounted) {
  std::string text = "A\tB\t\t\t1\tL\nA\tC\t\t\t1\tM";
  CharSource source = TextCharSource(text.data(), text.size());
  char record[kLineRecordSize];
  uint16_t length = 0;
  DigestCount digest{};
  ASSERT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_OK);
  EXPECT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_END_OF_DATA);
  EXPECT_EQ(digest.bytes, 10u);
}

TEST(LineReader, EveryByteOfALongLineOfTabsStaysInTheRecord) {
  // Tabs write a NUL each, so a line of tabs fills the record to its limit.
  std::string text = std::string(520, '\t') + "\n";
  CharSource source = TextCharSource(text.data(), text.size());
  char record[kLineRecordSize];
  uint16_t length = 0;
  DigestCount digest{};
  ASSERT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_OK);
  EXPECT_EQ(length, 520);  // 519 NULs from tabs other than the fifth, and the line feed's
}

// The record of a line as the format defines it, one character at a time:
// tabs end fields (the fifth ends the declared length, which is skipped),
// carriage returns are dropped, the line feed ends the last field.
std::string RecordByTheFormat(const std::string& line) {
  std::string record;
  int tabs = 0;
  for (char c : line) {
    if (c == '\t') {
      if (tabs != 4) record += '\0';
      ++tabs;
    } else if (c == '\n') {
      record += '\0';
      break;
    } else if (tabs != 4 && c != '\r') {
      record += c;
    }
  }
  return record;
}

// Long lines whose tabs, carriage returns and NUL bytes stand near the end,
// where the record comes close to its 521 bytes: the record is the format's,
// and nothing is written past the 521 bytes, from a text or from a file.
TEST(LineReader, LongLinesWithTheirFieldsAtTheEndStayWithinTheRecord) {
  const std::string tail_patterns[] = {"\t\t\t", "\ty\tz\tw\t", "a\rb\r\r", std::string("x\0y\0\0", 5),
                                       "\t\r\t\r\t"};
  for (std::size_t size = 470; size <= 519; ++size) {
    for (const std::string& tail : tail_patterns) {
      std::string line = "T\tC\t\t\t3\t";
      line += std::string(size - line.size() - tail.size(), 'x') + tail + "\r\n";
      SCOPED_TRACE("line of " + std::to_string(line.size()) + " ending in a pattern");
      const std::string expected = RecordByTheFormat(line);

      fake::ResetPlatform();
      fake::InstallDictionaryFile(line);
      platform::Stream* stream = OpenDictionaryFile(SearchedFile());
      ASSERT_NE(stream, nullptr);
      FileBlock block;
      CharSource sources[] = {TextCharSource(line.data(), line.size()), FileCharSource(stream, &block)};
      for (CharSource& source : sources) {
        std::string record(kLineRecordSize + 32, '\xA5');
        uint16_t length = 0;
        DigestCount digest{};
        ASSERT_EQ(ReadDictionaryLine(&source, record.data(), &length, &digest), TAB_OK);
        EXPECT_EQ(record.substr(0, length), expected);
        EXPECT_EQ(record.substr(kLineRecordSize), std::string(32, '\xA5')) << "written past the record";
      }
      CloseDictionaryFile(stream);
    }
  }
}

// The fields of a line as the format defines them: where each of the first
// five begins in the record (after the NUL of a tab other than the fifth),
// how many the line has, and whether a NUL byte of the line stands in the
// record, which leaves them to be found again.
FieldStarts FieldsByTheFormat(const std::string& line) {
  FieldStarts fields{};
  uint16_t written = 0;
  int tabs = 0;
  bool nul_kept = false;
  for (char c : line) {
    if (c == '\n') break;
    if (c == '\t') {
      if (tabs != 4) ++written;
      if (tabs < 4) fields.start[tabs + 1] = written;
      ++tabs;
    } else if (tabs != 4 && c != '\r') {
      nul_kept = nul_kept || c == '\0';
      ++written;
    }
  }
  fields.count = static_cast<uint16_t>(tabs < 4 ? tabs + 1 : kRecordFields);
  fields.known = !nul_kept;
  return fields;
}

// Many lines of every make, at random: fields of any length, tabs, carriage
// returns and NUL bytes anywhere, codes of Checksum rows, lines near the
// length limit and past it. Line after line, from a text and from a file,
// the record, its length, its fields and the count are the format's.
TEST(LineReader, RandomLinesGiveTheFormatsRecordsFieldsAndCounts) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> lines;
    std::string text;
    for (int l = 0; l < 40; ++l) {
      std::string line;
      const uint32_t kind = next(20);
      const uint32_t length = kind == 0 ? 500 + next(30) : kind == 1 ? 0 : next(70);
      if (kind == 2) line = "G999\tChecksum\t\t\t";
      while (line.size() < length) {
        const uint32_t pick = next(100);
        line += pick < 16 ? '\t' : pick < 20 ? '\r' : pick < 22 ? '\0' : static_cast<char>('a' + pick % 26);
      }
      line += '\n';
      lines.push_back(line);
      text += line;
    }
    fake::ResetPlatform();
    fake::InstallDictionaryFile(text);
    platform::Stream* stream = OpenDictionaryFile(SearchedFile());
    ASSERT_NE(stream, nullptr);
    FileBlock block;
    CharSource sources[] = {TextCharSource(text.data(), text.size()), FileCharSource(stream, &block)};
    for (CharSource& source : sources) {
      for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::string& line = lines[l];
        SCOPED_TRACE("round " + std::to_string(round) + ", line " + std::to_string(l));
        char record[kLineRecordSize + 32];
        uint16_t length = 0;
        DigestCount digest{};
        FieldStarts fields{};
        const uint16_t result = ReadDictionaryLine(&source, record, &length, &digest, &fields);
        if (line.size() > kMaxLineLength) {
          ASSERT_EQ(result, TAB_ERR_LINE_TOO_LONG);
          break;  // the rest of the text is not read as lines
        }
        ASSERT_EQ(result, TAB_OK);
        const std::string expected = RecordByTheFormat(line);
        ASSERT_EQ(std::string(record, length), expected);
        const std::string code = expected.substr(expected.find('\0') + 1).c_str();
        const bool checksum = line.find('\t') != std::string::npos && code == kChecksumCode;
        EXPECT_EQ(digest.bytes, checksum ? 0 : line.size());
        const FieldStarts wanted = FieldsByTheFormat(line);
        EXPECT_EQ(fields.known, wanted.known);
        EXPECT_EQ(fields.count, wanted.count);
        for (int k = 1; k < wanted.count && wanted.known; ++k) EXPECT_EQ(fields.start[k], wanted.start[k]) << k;
      }
    }
    CloseDictionaryFile(stream);
  }
}

// Lines of the usual shapes, with and without a carriage return before the
// line feed or elsewhere, shifted a byte at a time so that every separator
// falls at every place of a 16-byte chunk, and on past the line's first 64
// bytes: records, fields and counts are the format's, line after line.
TEST(LineReader, UsualLinesAtEveryAlignmentGiveTheFormatsRecordsAndFields) {
  const std::string shapes[] = {"\tC\tk2\tk3", "\tC\tk2\tk3\t12", "\tC\t\t\t12\tLibelle",
                                "\tCode\tk\t\t7\tLa\tbel", "\tC", ""};
  const std::string endings[] = {"\n", "\r\n", "\r\r\n", "x\ry\n", "\r\tz\n"};
  std::vector<std::string> lines;
  std::string text;
  for (const std::string& shape : shapes) {
    for (const std::string& ending : endings) {
      for (std::size_t name = 1; name <= 72; ++name) {
        lines.push_back(std::string(name, 'T') + shape + std::string(name % 17, 'L') + ending);
        text += lines.back();
      }
    }
  }
  text += std::string(64, 'p') + "\n";  // the lines above are read far from the text's end
  CharSource source = TextCharSource(text.data(), text.size());
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    char record[kLineRecordSize];
    uint16_t length = 0;
    DigestCount digest{};
    FieldStarts fields{};
    ASSERT_EQ(ReadDictionaryLine(&source, record, &length, &digest, &fields), TAB_OK);
    EXPECT_EQ(std::string(record, length), RecordByTheFormat(line));
    EXPECT_EQ(digest.bytes, line.size());
    const FieldStarts wanted = FieldsByTheFormat(line);
    EXPECT_EQ(fields.count, wanted.count);
    EXPECT_TRUE(fields.known);
    for (int k = 1; k < wanted.count; ++k) EXPECT_EQ(fields.start[k], wanted.start[k]) << k;
  }
}

// What the line reader gives for each line of `text`, to its end: the
// results, records, lengths and counts in order.
std::string EveryLine(CharSource* source) {
  std::string seen;
  for (;;) {
    char record[kLineRecordSize + 32];
    uint16_t length = 0;
    DigestCount digest{};
    const uint16_t result = ReadDictionaryLine(source, record, &length, &digest);
    seen += std::to_string(result) + ":" + std::to_string(digest.bytes) + ":";
    if (result != TAB_OK) return seen;
    seen += std::string(record, length) + "|";
  }
}

// The file side takes its stream a block at a time: a line that straddles
// the end of a block, at each of its bytes, in its declared length, at its
// carriage return or its line feed, or as the 521st or the 522nd character of
// an overlong line, is read as the text side reads it. A line without its
// line feed is the last of the file, which ends at the block's end when all
// of it is in the first block.
TEST(LineReader, LinesAcrossTheFileSidesBlocksReadAsFromAText) {
  const std::string lines[] = {
      "NOM_TABLE\tG05\tk2\tk3\t123\tLibelle long\r\n",
      std::string("T\tC\0D\t\t\t1\tL\r\n", 13),
      "T\tC\t\t\t3\t" + std::string(519 - 8, 'x') + "\r\n",  // 521 characters: a row
      "T\tC\t\t\t3\t" + std::string(520 - 8, 'x') + "\r\n",  // 522: too long
      "T\tC\t\t\t3\t" + std::string(530 - 8, 'x') + "\r\n",  // 532: too long
      "T\tC\t\t\t1\tlast line without its line feed",
      "T\tC\t\t\t3\t" + std::string(521 - 8, 'x'),  // 521 characters and the end: no row
      "T\tC\t\t\t3\t" + std::string(522 - 8, 'x'),  // 522 and the end: too long
  };
  ASSERT_EQ(lines[2].size(), 521u);
  ASSERT_EQ(lines[3].size(), 522u);
  ASSERT_EQ(lines[6].size(), 521u);
  for (const std::string& line : lines) {
    for (std::size_t shift = 0; shift <= line.size() + 1; ++shift) {
      // Rows of ten bytes, then a first row that puts the line's start
      // `shift` bytes before the end of the first block.
      const std::size_t before = kFileBlockSize - shift;
      std::string text = std::string(before % 10 + 10, 'a');
      text.replace(0, 8, "G\tc\t\t\t1\t");
      text.back() = '\n';
      while (text.size() < before) text += "G\tc\t\t\t1\tl\n";
      text += line;
      if (line.back() == '\n') text += "G\tz\t\t\t1\tz\n";
      SCOPED_TRACE("line of " + std::to_string(line.size()) + " bytes, " + std::to_string(shift) +
                   " of them in the first block");
      ASSERT_EQ(text.find(line), before);

      fake::ResetPlatform();
      fake::InstallDictionaryFile(text);
      platform::Stream* stream = OpenDictionaryFile(SearchedFile());
      ASSERT_NE(stream, nullptr);
      FileBlock block;
      CharSource from_file = FileCharSource(stream, &block);
      CharSource from_text = TextCharSource(text.data(), text.size());
      EXPECT_EQ(EveryLine(&from_file), EveryLine(&from_text));
      CloseDictionaryFile(stream);
    }
  }
}

}  // namespace
}  // namespace kortab
