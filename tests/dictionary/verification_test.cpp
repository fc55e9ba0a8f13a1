#include "dictionary/verification.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/loader.h"
#include "fakes/fake_platform.h"
#include "kortab.h"
#include "maintenance/file_bytes.h"
#include "support/fault_sweep.h"
#include "support/fixtures.h"
#include "support/library_state.h"
#include "support/reference_sha1.h"
#include "support/seal.h"

namespace kortab {
namespace {

using test_support::BuiltInBody;
using test_support::BuiltInText;
using test_support::ChecksumLabel;
using test_support::ChecksumLine;
using test_support::Label;
using test_support::ReferenceSha1;
using test_support::Seal;

constexpr std::size_t kChecksumLineLength = 69;

// Rows of table T that come to exactly `size` bytes (size 0 or at least 10),
// with labels that differ from row to row.
std::string BodyOfLength(std::size_t size) {
  auto line = [](std::size_t length, std::size_t number) {
    std::string head = "T\t" + std::to_string(number) + "\t\t\t0\t";
    std::string label(length - head.size() - 2, static_cast<char>('a' + number % 26));
    return head + label + "\r\n";
  };
  std::string body;
  std::size_t number = 0;
  while (size - body.size() >= 200) body += line(100, number++);
  if (size > body.size()) body += line(size - body.size(), number);
  return body;
}

class Verification : public ::testing::Test {
 protected:
  void SetUp() override { test_support::StartFresh(); }
  void TearDown() override { test_support::StartFresh(); }

  static uint16_t LoadStatus(const std::string& file) {
    fake::InstallDictionaryFile(file);
    EXPECT_EQ(EnsureLoaded(), TAB_OK);
    return SourceStatus();
  }
};

TEST_F(Verification, BuiltInTextAsTheFileVerifies) {
  ASSERT_EQ(BuiltInText().substr(BuiltInText().size() - kChecksumLineLength, 14), "G999\tChecksum\t");
  EXPECT_EQ(LoadStatus(BuiltInText()), TAB_OK);
  EXPECT_EQ(fake::OpenCount(), 2);
  EXPECT_EQ(fake::OpenStreamCount(), 0);
}

TEST_F(Verification, ChangedLabelByteFallsBackToTheBuiltInTables) {
  std::string file = BuiltInText();
  std::size_t at = file.find("\tTitulaire de pharmacie\r\n");
  ASSERT_NE(at, std::string::npos);
  file[at + 1] = 't';
  EXPECT_EQ(LoadStatus(file), TAB_ERR_CHECKSUM);
  EXPECT_EQ(Label("G05", "A"), "Titulaire de pharmacie");
  EXPECT_EQ(fake::OpenStreamCount(), 0);
}

struct FileCase {
  const char* name;
  std::string file;
  uint16_t status;
};

std::vector<FileCase> FileCases() {
  const std::string body = BuiltInBody();
  const std::string label = ChecksumLabel(body);
  std::string lowercase = label;
  for (std::size_t i = 8; i < lowercase.size(); ++i) {
    if (lowercase[i] >= 'A' && lowercase[i] <= 'F') lowercase[i] = static_cast<char>(lowercase[i] + 32);
  }
  const std::string sealed = Seal(body);
  return {
      {"first eight characters not examined", body + ChecksumLine("sha1 -- " + label.substr(8)), TAB_OK},
      {"lowercase digits", body + ChecksumLine(lowercase), TAB_ERR_CHECKSUM},
      {"trailing space", body + ChecksumLine(label + " "), TAB_ERR_CHECKSUM},
      {"one digit short", body + ChecksumLine(label.substr(0, label.size() - 1)), TAB_ERR_CHECKSUM},
      {"label of the prefix alone", body + ChecksumLine("SHA-1 : "), TAB_ERR_CHECKSUM},
      {"label under eight characters", body + ChecksumLine("SHA-1"), TAB_ERR_CHECKSUM},
      {"no Checksum row", body, TAB_ERR_CHECKSUM},
      {"no final line feed", sealed.substr(0, sealed.size() - 1), TAB_ERR_CHECKSUM},
      {"no final line end", sealed.substr(0, sealed.size() - 2), TAB_ERR_CHECKSUM},
      {"two Checksum rows, first right", sealed + ChecksumLine("SHA-1 : " + std::string(40, '0')), TAB_OK},
      {"two Checksum rows, first wrong", body + ChecksumLine("SHA-1 : " + std::string(40, '0')) +
                                             ChecksumLine(label), TAB_ERR_CHECKSUM},
      {"line feeds alone", Seal("T\tA\t\t\t1\tx\nT\tB\t\t\t1\ty\n", "\n"), TAB_OK},
      {"only the Checksum row", Seal(""), TAB_OK},
      {"N of 8192", Seal(BodyOfLength(8192)), TAB_OK},
      {"N of 16384", Seal(BodyOfLength(16384)), TAB_OK},
      // The first chunk comes back full and the file goes on past it.
      {"Checksum line across 8192", Seal(BodyOfLength(8192 - 30)), TAB_OK},
      {"file of exactly 16384 bytes", Seal(BodyOfLength(16384 - kChecksumLineLength)), TAB_OK},
      {"N of 65535", Seal(BodyOfLength(65535)), TAB_OK},
  };
}

TEST_F(Verification, FilesVerifyOrAreRefused) {
  // Otherwise the lowercase case would be the right digest.
  ASSERT_NE(ChecksumLabel(BuiltInBody()).find_first_of("ABCDEF", 8), std::string::npos);
  for (const auto& c : FileCases()) {
    test_support::StartFresh();
    EXPECT_EQ(LoadStatus(c.file), c.status) << c.name;
    if (c.status != TAB_OK) {
      EXPECT_EQ(Label("G05", "Da"), "Assistant ") << c.name;
    }
    EXPECT_EQ(fake::OpenStreamCount(), 0) << c.name;
  }
}

// The count of bytes in front of the Checksum row would wrap at 16 bits; a
// row carrying the digest of only the wrapped prefix must not pass.
TEST_F(Verification, FileOverTheCountLimitIsRefusedEvenWithTheWrappedDigest) {
  const std::string body = BodyOfLength(65536 + 500);
  const std::string file = body + ChecksumLine(ChecksumLabel(body.substr(0, 500)));
  // The fixture is the real attack: at the wrapped count its row matches.
  {
    const std::string label = ChecksumLabel(body.substr(0, 500));
    const std::string record = std::string("G999\0Checksum\0\0\0", 16) + label + '\0';
    ASSERT_EQ(TakePoolBlock(&g_store), TAB_OK);
    ASSERT_EQ(AddRecord(&g_store, record.data(), static_cast<uint16_t>(record.size())), TAB_OK);
    fake::InstallDictionaryFile(file);
    VerificationRecord verification;
    VerifyDictionaryFile(&g_store, SearchedFile(), 500, &verification);
    EXPECT_EQ(VerificationStatus(verification), TAB_OK);
    VerifyDictionaryFile(&g_store, SearchedFile(), 65536 + 500, &verification);
    EXPECT_TRUE(verification.too_large);
    EXPECT_EQ(VerificationStatus(verification), TAB_ERR_CHECKSUM);
    test_support::StartFresh();
  }

  EXPECT_EQ(LoadStatus(file), TAB_ERR_CHECKSUM);
  EXPECT_EQ(Label("G05", "Da"), "Assistant ");
}

// The faults of the second reading, each I/O operation in turn:
// FaultInjection.EachIoOperationOfAVerifiedLoadFailingInTurn.

// The digest covers exactly the first N bytes, however N falls against the
// 8192-byte chunks and 64-byte pieces, and the file may go on past them.
TEST_F(Verification, DigestCoversExactlyTheFirstNBytes) {
  std::string file;
  for (std::size_t i = 0; i < 70000; ++i) file += static_cast<char>((i * 131 + i / 7) & 0xFF);
  fake::InstallDictionaryFile(file);
  for (uint32_t n : {0u, 1u, 63u, 64u, 65u, 8191u, 8192u, 8193u, 8256u, 16383u, 16384u, 24576u, 65535u}) {
    unsigned char digest[kDigestSize] = {};
    unsigned char expected[kDigestSize];
    ASSERT_EQ(ComputeDictionaryDigest(SearchedFile(), n, digest), SecondReading::kDigested) << n;
    ReferenceSha1(file.data(), n, expected);
    EXPECT_EQ(std::memcmp(digest, expected, kDigestSize), 0) << n;
  }
  EXPECT_EQ(fake::OpenStreamCount(), 0);
  EXPECT_EQ(fake::OutstandingAllocations(), 0);
}

// A file replaced by a shorter one after loading: the bytes that are not
// there never enter a digest, and the file does not match (18), as the
// maintainer's digest of a file's body says too.
TEST_F(Verification, FileShorterThanNOnTheSecondReadingIsRefused) {
  for (std::size_t size : {0u, 100u, 8192u, 9000u}) {
    fake::InstallDictionaryFile(std::string(size, 'x'));
    unsigned char digest[kDigestSize];
    EXPECT_EQ(ComputeDictionaryDigest(SearchedFile(), static_cast<uint32_t>(size + 1), digest), SecondReading::kShortFile)
        << size;
    EXPECT_EQ(DigestFileBody(fake::kCoffreFile.c_str(), static_cast<uint32_t>(size + 1), digest), TAB_ERR_CHECKSUM)
        << size;
    EXPECT_EQ(ComputeDictionaryDigest(SearchedFile(), static_cast<uint32_t>(size), digest), SecondReading::kDigested)
        << size;
  }
  EXPECT_EQ(fake::OpenStreamCount(), 0);
  EXPECT_EQ(fake::OutstandingAllocations(), 0);
}

// One load reads one file. A file renamed into its place between the two
// openings leaves the first reading's file whole and still open: that one is
// digested. A file written during a load makes the load start over once,
// from the search; a file that changes again falls back. A and B are two
// sealed versions of the same length; M is B's head with A's tail, which
// verifies against A's bytes, as a first reading that caught a rewrite half
// way would store it.
TEST_F(Verification, OneLoadReadsOneFileWhateverHappensToItsName) {
  const std::string a = Seal(BuiltInBody());
  std::string b = a;
  const std::size_t row = b.find("Assistant ");
  ASSERT_NE(row, std::string::npos);
  b.replace(row, 10, "Assistante");
  b = Seal(b.substr(0, b.size() - kChecksumLineLength));
  ASSERT_EQ(b.size(), a.size());
  const std::string m = b.substr(0, row + 20) + a.substr(row + 20);
  const std::string path = fake::kCoffreFile;

  struct Change {
    const char* name;
    std::function<void()> script;
    uint16_t status;
    const char* label;  // G05 "Da"; the built-in text's after a fallback
    int opens;
    int rewinds;
  };
  const Change changes[] = {
      {"no change", [] {}, TAB_OK, "Assistant ", 2, 0},
      {"the first reading mixed, in place within a tick",
       [&] { fake::RewriteFileAtOpen(1, path, m), fake::RewriteFileAtOpen(2, path, a); }, TAB_OK, "Assistant ", 4, 0},
      {"replaced whole at the second opening", [&] { fake::ChangeFileAtOpen(2, path, b); }, TAB_OK, "Assistant ", 2,
       1},
      {"put anew with the same bytes", [&] { fake::ChangeFileAtOpen(2, path, a); }, TAB_OK, "Assistant ", 2, 1},
      {"replaced by a shorter file at the second opening",
       [&] { fake::ChangeFileAtOpen(2, path, a.substr(0, a.size() / 2)); }, TAB_OK, "Assistant ", 2, 1},
      {"replaced at each second opening", [&] { fake::ChangeFileAtOpen(2, path, b), fake::ChangeFileAtOpen(3, path, a); },
       TAB_OK, "Assistant ", 2, 1},
      // Without the first reading's stream set back, its file cannot be read again.
      {"replaced, and the first reading's stream cannot be set back",
       [&] { fake::ChangeFileAtOpen(2, path, b), fake::FailRewind(1); }, TAB_OK, "Assistante", 4, 1},
      {"written during the first reading", [] { fake::TouchFileAtIdentity(2); }, TAB_OK, "Assistant ", 3, 0},
      {"written during the second reading", [] { fake::TouchFileAtIdentity(4); }, TAB_OK, "Assistant ", 4, 0},
      {"each first reading mixed",
       [&] {
         fake::RewriteFileAtOpen(1, path, m), fake::RewriteFileAtOpen(2, path, a);
         fake::RewriteFileAtOpen(3, path, m), fake::RewriteFileAtOpen(4, path, a);
       },
       TAB_ERR_CHECKSUM, "Assistant ", 4, 0},
      {"written during each second reading", [] { fake::TouchFileAtIdentity(4), fake::TouchFileAtIdentity(8); },
       TAB_ERR_CHECKSUM, "Assistant ", 4, 0},
      // A file that is gone has not changed: there is nothing to read again.
      {"removed at the second opening", [&] { fake::ChangeFileAtOpen(2, path, std::nullopt); }, TAB_ERR_FILE_OPEN,
       "Assistant ", 2, 0},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    test_support::StartFresh();
    fake::InstallDictionaryFile(a);
    change.script();
    ASSERT_EQ(EnsureLoaded(), TAB_OK);
    EXPECT_EQ(SourceStatus(), change.status);
    EXPECT_EQ(Label("G05", "Da"), change.label);
    EXPECT_EQ(fake::OpenCount(), change.opens);
    EXPECT_EQ(fake::RewindCount(), change.rewinds);
    EXPECT_EQ(fake::OpenStreamCount(), 0);
  }
}

TEST_F(Verification, EveryFailingAllocationOfTheVerificationFailsTheLoadCleanly) {
  // How many areas one digest takes.
  fake::InstallDictionaryFile(BuiltInText());
  unsigned char digest[kDigestSize];
  ASSERT_EQ(ComputeDictionaryDigest(SearchedFile(), 100, digest), SecondReading::kDigested);
  const int verification_areas = fake::AllocationCount();
  ASSERT_GT(verification_areas, 0);

  // The verification's areas are the last allocations of the load.
  test_support::SweepFailingAllocations({
      .arrange = [] { fake::InstallDictionaryFile(BuiltInText()); },
      .clean_run =
          [] {
            ASSERT_EQ(EnsureLoaded(), TAB_OK);
            ASSERT_EQ(SourceStatus(), TAB_OK);
          },
      .failed =
          [](int) {
            EXPECT_EQ(Label("G05", "Da"), "(result 14)");
            EXPECT_EQ(fake::OpenCount(), 1) << "the file is not opened again without the areas";
          },
      .retried =
          [](int) {
            EXPECT_EQ(Label("G05", "Da"), "Assistant ");
            EXPECT_EQ(SourceStatus(), TAB_OK);
          },
      .first = 1 - verification_areas,
  });
}

}  // namespace
}  // namespace kortab
