// The check of a dictionary file at any path must give the verdict the loader
// gives the same bytes in the coffre folder: each case below goes through both.
#include "maintenance/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/fixtures.h"
#include "support/library_state.h"
#include "support/reference_sha1.h"
#include "support/seal.h"

namespace kortab {
namespace {

using test_support::BuiltInBody;
using test_support::BuiltInText;
using test_support::BulkRows;
using test_support::ChecksumLine;
using test_support::ManyTables;
using test_support::Seal;

const std::string kCheckedPath = "D:\\maintenance\\DICO-FR.KOR";

// Rows of one table that come to exactly `size` bytes (at least 53), every
// line ended by LF: 53-byte rows, and a last one that makes up the rest.
std::string RowsOfSize(std::size_t size) {
  const std::string prefix = "G01\tAA\t\t\t40\t";
  const std::string row = prefix + std::string(40, 'x') + "\n";
  std::string rows;
  while (size - rows.size() >= 2 * row.size()) rows += row;
  rows += prefix + std::string(size - rows.size() - prefix.size() - 1, 'x') + "\n";
  return rows;
}

struct Case {
  const char* name;
  std::string bytes;
  CheckFault fault;
  // Platform failures to arrange, for a reading of the file at `path`.
  std::function<void(const std::string& path)> script = [](const std::string&) {};
};

std::vector<Case> Cases() {
  const std::string body = BuiltInBody();
  std::string changed_label = BuiltInText();
  changed_label[changed_label.find("Titulaire de pharmacie")] = 't';
  std::string lowercase = body + ChecksumLine("SHA-1 : " + test_support::ReferenceSha1Hex(body), "\r\n");
  for (std::size_t i = lowercase.size() - 42; i < lowercase.size() - 2; ++i) {
    if (lowercase[i] >= 'A' && lowercase[i] <= 'F') lowercase[i] = static_cast<char>(lowercase[i] + 32);
  }
  std::string spaced = Seal(body);
  spaced.insert(spaced.size() - 2, 1, ' ');
  // Wrapping its count at 16 bits would make this digest of the short prefix pass.
  const std::string large = RowsOfSize(65536 + 100);
  const std::string crafted = large + ChecksumLine(test_support::ChecksumLabel(large.substr(0, 100)));

  return {
      {"built-in text as it stands", BuiltInText(), CheckFault::kNone},
      {"one label byte changed", changed_label, CheckFault::kDigestMismatch},
      {"lowercase digits", lowercase, CheckFault::kDigestMismatch},
      {"a space after the digits", spaced, CheckFault::kDigestMismatch},
      {"no Checksum row", body, CheckFault::kNoChecksumRow},
      {"no line feed after the Checksum row", Seal(body, ""), CheckFault::kNoChecksumRow},
      {"empty file", "", CheckFault::kNoChecksumRow},
      {"only a Checksum row, over nothing", Seal(""), CheckFault::kNone},
      {"label of five characters", body + ChecksumLine("SHA-1"), CheckFault::kShortChecksumLabel},
      {"label of seven characters", body + ChecksumLine("SHA-1 :"), CheckFault::kShortChecksumLabel},
      {"two Checksum rows, the first right", Seal(body) + ChecksumLine("SHA-1 : 00"), CheckFault::kNone},
      {"a line with three tabs", Seal("A\tB\t\t\r\n" + body), CheckFault::kTooFewTabs},
      {"a blank line", Seal(body + "\r\n"), CheckFault::kTooFewTabs},
      {"a line of 522 characters", Seal("G01\tZZ\t\t\t3\t" + std::string(509, 'a') + "\r\n"),
       CheckFault::kLineTooLong},
      {"a line of 521 characters", Seal("G01\tZZ\t\t\t3\t" + std::string(508, 'a') + "\r\n"),
       CheckFault::kNone},
      {"1,000 tables", Seal(ManyTables(1000)), CheckFault::kTooManyTables},
      {"999 tables, G999 the last", Seal(ManyTables(998)), CheckFault::kNone},
      {"65,535 bytes in front of the Checksum row", Seal(RowsOfSize(65535), "\n"), CheckFault::kNone},
      {"65,536 bytes in front of the Checksum row", Seal(RowsOfSize(65536), "\n"), CheckFault::kTooLarge},
      {"crafted to pass with a wrapped count", crafted, CheckFault::kTooLarge},
      // Read to its end first: a fault further on is the verdict.
      {"a line of 600 characters past 65,535 bytes",
       Seal(RowsOfSize(70000) + "G01\tZZ\t\t\t3\t" + std::string(600, 'a') + "\n", "\n"),
       CheckFault::kLineTooLong},
      {"a line with three tabs past 65,535 bytes", Seal(RowsOfSize(70000) + "A\tB\t\t\n", "\n"),
       CheckFault::kTooFewTabs},
      // Past the limit, the store's limits are judged on counts alone, as in front of it.
      {"1,000 tables, the last opened in front of byte 65,536", Seal(ManyTables(1000) + BulkRows()),
       CheckFault::kTooManyTables},
      {"1,000 tables, the last opened past byte 65,536", Seal(BulkRows() + ManyTables(1000)),
       CheckFault::kTooManyTables},
      {"999 tables, past byte 65,536", Seal(BulkRows() + ManyTables(997)), CheckFault::kTooLarge},
      {"read error", BuiltInText(), CheckFault::kReadError,
       [](const std::string&) { fake::FailByteReadAt(5000); }},
      // The second reading's own faults come before the file's size.
      {"too large, and the second open fails", Seal(RowsOfSize(65536), "\n"), CheckFault::kCannotOpen,
       [](const std::string&) { fake::FailOpen(2); }},
      {"too large, and the second reading fails", Seal(RowsOfSize(65536), "\n"), CheckFault::kReadError,
       [](const std::string&) { fake::FailBlockRead(1); }},
      // The second reading's close is the first close, while the first reading's stream is open.
      {"the second reading's close fails", BuiltInText(), CheckFault::kReadError,
       [](const std::string&) { fake::FailClose(1); }},
      // A file that changes is read again once, from the start; one that changes again is refused.
      {"the file was written during each second reading", BuiltInText(), CheckFault::kFileChanged,
       [](const std::string&) {
         fake::TouchFileAtIdentity(4);
         fake::TouchFileAtIdentity(8);
       }},
      // A file renamed into its place is not the one read: the one read is read again.
      {"the file was replaced by a shorter one at the second opening", BuiltInText(), CheckFault::kNone,
       [](const std::string& path) { fake::ChangeFileAtOpen(2, path, BuiltInText().substr(0, 9000)); }},
      {"the file was written during each first reading", BuiltInText(), CheckFault::kFileChanged,
       [](const std::string&) {
         fake::TouchFileAtIdentity(2);
         fake::TouchFileAtIdentity(4);
       }},
      {"the file is gone at the second reading", BuiltInText(), CheckFault::kCannotOpen,
       [](const std::string& path) { fake::ChangeFileAtOpen(2, path, std::nullopt); }},
  };
}

class DictionaryCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::StartFresh(); }
  void TearDown() override { test_support::StartFresh(); }
};

TEST_F(DictionaryCheckTest, GivesTheLoadersVerdictOnTheSameBytes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    test_support::StartFresh();
    fake::PutFile(kCheckedPath, c.bytes);
    fake::InstallDictionaryFile(c.bytes);
    c.script(kCheckedPath);

    DictionaryCheck check;
    uint16_t result = CheckDictionaryFile(kCheckedPath.c_str(), &check);
    EXPECT_EQ(check.fault, c.fault);
    EXPECT_EQ(result, check.status);
    // It keeps nothing and leaves no stream open.
    EXPECT_EQ(fake::OutstandingAllocations(), 0);
    EXPECT_EQ(fake::OpenStreamCount(), 0);

    c.script(fake::kCoffreFile);
    uint16_t status = 0xFFFF, table_count = 0;
    char version[KORTAB_TEXT_SIZE], checksum[KORTAB_TEXT_SIZE];
    ASSERT_EQ(KORTAB_VersionTables(&status, version, checksum, &table_count), TAB_OK);
    EXPECT_EQ(check.status, status);
  }
}

TEST_F(DictionaryCheckTest, NamesTheLineAtFault) {
  DictionaryCheck check;
  fake::PutFile(kCheckedPath, "A\tB\t\t\t1\tx\r\n" "G01\tZZ\t\t\t3\t" + std::string(600, 'a') + "\r\n");
  EXPECT_EQ(CheckDictionaryFile(kCheckedPath.c_str(), &check), TAB_ERR_LINE_TOO_LONG);
  EXPECT_EQ(check.line, 2u);
  EXPECT_EQ(check.line_length, 11u + 600u + 2u);
  EXPECT_FALSE(check.line_end_missing);

  // Refused at its line feed, the 522nd character: the next line is not part of it.
  fake::PutFile(kCheckedPath, "G01\tZZ\t\t\t3\t" + std::string(509, 'a') + "\r\n" + BuiltInText());
  CheckDictionaryFile(kCheckedPath.c_str(), &check);
  EXPECT_EQ(check.line, 1u);
  EXPECT_EQ(check.line_length, 522u);

  fake::PutFile(kCheckedPath, "G01\tZZ\t\t\t3\t" + std::string(600, 'a'));
  CheckDictionaryFile(kCheckedPath.c_str(), &check);
  EXPECT_EQ(check.line, 1u);
  EXPECT_EQ(check.line_length, 611u);
  EXPECT_TRUE(check.line_end_missing);

  // Counting stops past the longest line measured: a device may never end.
  fake::PutFile(kCheckedPath, BuiltInBody() + std::string(3 * kLongestMeasuredLine, 'a') + "\n");
  EXPECT_EQ(CheckDictionaryFile(kCheckedPath.c_str(), &check), TAB_ERR_LINE_TOO_LONG);
  EXPECT_EQ(check.line, 734u);
  EXPECT_EQ(check.line_length, kLongestMeasuredLine + 1u);

  fake::PutFile(kCheckedPath, Seal(BuiltInBody() + "G01\tAA\r\n"));
  EXPECT_EQ(CheckDictionaryFile(kCheckedPath.c_str(), &check), TAB_ERR_READ);
  EXPECT_EQ(check.fault, CheckFault::kTooFewTabs);
  EXPECT_EQ(check.line, 734u);

  // The first line past 65,535 bytes: 65,536 / 53-byte rows.
  fake::PutFile(kCheckedPath, Seal(RowsOfSize(70000), "\n"));
  CheckDictionaryFile(kCheckedPath.c_str(), &check);
  EXPECT_EQ(check.fault, CheckFault::kTooLarge);
  EXPECT_EQ(check.line, 65536u / 53u + 1u);
  EXPECT_EQ(check.digested_bytes, check.line * 53u);
}

TEST_F(DictionaryCheckTest, ReportsTheDigestAgainstTheLabelFound) {
  std::string text = BuiltInText();
  text[text.find("Titulaire de pharmacie")] = 't';
  fake::PutFile(kCheckedPath, text);
  DictionaryCheck check;
  CheckDictionaryFile(kCheckedPath.c_str(), &check);
  ASSERT_EQ(check.fault, CheckFault::kDigestMismatch);
  const std::string body = text.substr(0, text.size() - 69);
  EXPECT_EQ(check.digested_bytes, body.size());
  EXPECT_EQ(check.checksum_line, 734u);
  EXPECT_EQ(check.lines, 734u);
  ASSERT_TRUE(check.has_digest);
  unsigned char expected[20];
  test_support::ReferenceSha1(body.data(), body.size(), expected);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(check.digest), 20),
            std::string(reinterpret_cast<char*>(expected), 20));
  EXPECT_EQ(std::string(check.checksum_label), test_support::ChecksumLabel(BuiltInBody()));

  fake::PutFile(kCheckedPath, BuiltInBody() + "G999\tVersion\t\t\t1\tx");
  CheckDictionaryFile(kCheckedPath.c_str(), &check);
  EXPECT_EQ(check.fault, CheckFault::kNoChecksumRow);
  EXPECT_TRUE(check.unterminated_last_line);
}

TEST_F(DictionaryCheckTest, MemoryRunningOutIsNoVerdict) {
  fake::PutFile(kCheckedPath, BuiltInText());
  DictionaryCheck check;
  int before = fake::AllocationCount();
  ASSERT_EQ(CheckDictionaryFile(kCheckedPath.c_str(), &check), TAB_OK);
  const int allocations = fake::AllocationCount() - before;
  // The store, its first block, a row block, the first and the last digest area.
  for (int nth : {1, 2, allocations / 2, allocations - 5, allocations}) {
    SCOPED_TRACE(nth);
    fake::FailAllocation(nth);
    EXPECT_EQ(CheckDictionaryFile(kCheckedPath.c_str(), &check), TAB_ERR_MEMORY);
    EXPECT_EQ(check.fault, CheckFault::kOutOfMemory);
    EXPECT_EQ(fake::OutstandingAllocations(), 0);
    EXPECT_EQ(fake::OpenStreamCount(), 0);
  }
}

}  // namespace
}  // namespace kortab
