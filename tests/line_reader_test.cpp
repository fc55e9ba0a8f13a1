/*
 * Checks how one dictionary line is turned into a record of NUL-terminated fields, and how many of
 * its characters are added to the running digest count. Each test reads from a CharSource over a
 * string and passes in the record, the length and the count. The parameterised cases cover the
 * field rules, and the tests after them cover the length limit, a last line without its line feed
 * and a line made of tabs.
 */
#include "dictionary/line_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "kortab.h"
#include "support/text_source.h"

namespace kortab {
namespace {

using test_support::TextSource;

// The count takes in characters that never reach the record: tabs, the fifth field, CR and LF.
// "A\tB\t\t\t0\n" adds 8 although its record is 7 bytes long.
struct LineCase {
  const char* name;
  std::string text;
  std::string record;       // the fields with their NULs
  uint32_t digest_added;
};

class ReadsOneLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadsOneLine, GivesRecordLengthAndDigestCount) {
  const LineCase& c = GetParam();
  CharSource source = TextSource(c.text);
  char record[kLineRecordSize];
  uint16_t length = 0;
  // Starts above zero to show that the reader adds to the count and does not set it; a Checksum
  // row must leave 100.
  uint32_t digest = 100;
  ASSERT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_OK);
  EXPECT_EQ(std::string(record, length), c.record);
  EXPECT_EQ(digest, 100 + c.digest_added);
}

using namespace std::string_literals;

// The s suffix keeps the NULs inside each expected record; a plain literal converted to
// std::string would end at the first one. The names become part of the test names, so they are
// kept to letters and digits.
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
        LineCase{"LabelTrailingSpacesKept", "G05\tDa\t\t\t10\tAssistant \r\n", "G05\0Da\0\0\0Assistant \0"s, 24},
        LineCase{"NoTabAtAllCounted", "blank\r\n", "blank\0"s, 7}),
    [](const ::testing::TestParamInfo<LineCase>& case_info) { return std::string(case_info.param.name); });

TEST(LineReader, LineLengthLimitCountsTheLineEnd) {
  char record[kLineRecordSize];
  uint16_t length = 0;
  uint32_t digest = 0;
  // 519 characters with CR LF make 521: a row. 520 with CR LF make 522: refused.
  std::string longest = "T\tC\t\t\t3\t" + std::string(519 - 8, 'x') + "\r\n";
  ASSERT_EQ(longest.size(), 521u);
  CharSource source = TextSource(longest);
  EXPECT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_OK);
  // The record is shorter than the line because the fifth field, its tab and the CR are left out.
  EXPECT_LE(length, kLineRecordSize);

  std::string too_long = "T\tC\t\t\t3\t" + std::string(520 - 8, 'x') + "\r\n";
  source = TextSource(too_long);
  digest = 0;
  EXPECT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_ERR_LINE_TOO_LONG);
  // A refused line adds nothing, although hundreds of its characters were already read.
  EXPECT_EQ(digest, 0u);
}

TEST(LineReader, UnfinishedLastLineIsDroppedUncounted) {
  std::string text = "A\tB\t\t\t1\tL\nA\tC\t\t\t1\tM";
  CharSource source = TextSource(text);
  char record[kLineRecordSize];
  uint16_t length = 0;
  uint32_t digest = 0;
  ASSERT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_OK);
  // The second call goes on where the first stopped. Its nine characters meet the end of the data
  // before a line feed, so the count stays at the first line's 10.
  EXPECT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_END_OF_DATA);
  EXPECT_EQ(digest, 10u);
}

TEST(LineReader, EveryByteOfALongLineOfTabsStaysInTheRecord) {
  // Tabs write a NUL each, so a line of tabs fills the record to its limit.
  std::string text = std::string(520, '\t') + "\n";
  // With the line feed this is 521 characters, the longest line accepted, so the reader must take
  // it and the record must have room for it.
  CharSource source = TextSource(text);
  char record[kLineRecordSize];
  uint16_t length = 0;
  uint32_t digest = 0;
  ASSERT_EQ(ReadDictionaryLine(&source, record, &length, &digest), TAB_OK);
  EXPECT_EQ(length, 520);  // 519 NULs from tabs other than the fifth, and the line feed's
}

}  // namespace
}  // namespace kortab
