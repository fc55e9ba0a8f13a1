// Where the dictionary file is looked for and how its stream behaves, on the
// scripted platform: the branches of the folder search that a real system
// does not offer at will, the limits of the composed texts, and the faults of
// the file during a load.
#include "dictionary/file_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/loader.h"
#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/fault_sweep.h"
#include "support/fixtures.h"
#include "support/library_state.h"
#include "support/seal.h"

namespace kortab {
namespace {

using platform::FolderService;
using test_support::BuiltInText;
using test_support::kBuiltInAreas;
using test_support::Seal;
using test_support::TableNames;

const std::string kNt6Folder = "C:\\Users\\Public\\AppData\\";
const std::string kNt5Folder = "C:\\Documents and Settings\\All Users\\Application Data\\";
const std::string kCoffreUnder = "\\velmora\\qem\\coffre";
const std::string kWindowsFolder = "C:\\windows";
const std::string kWindowsFile = kWindowsFolder + "\\DICO-FR.KOR";
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);        // E_FAIL
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057);  // E_INVALIDARG
constexpr uint32_t kVersion61 = 0x1DB10106;

// Rows that tell the file's tables from the built-in ones.
const std::string kFileBody =
    "NOM_TABLE\tNOM_TABLE\t\t\t6\tTables\r\n"
    "NOM_TABLE\tT1\t\t\t7\tEssais1\r\n"
    "T1\tA\t\t\t5\tAlpha\r\n"
    "T1\tB\t\t\t4\tBeta\r\n";

class FileSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::StartFresh(); }
  void TearDown() override { test_support::StartFresh(); }

  // The file name that the search forms, or none.
  static std::optional<std::string> Locate() {
    char name[kFileNameSize];
    std::memset(name, '#', sizeof name);
    if (!LocateDictionaryFile(name)) return std::nullopt;
    return std::string(name);
  }
};

// --- The folder under which the coffre folder is looked for ---

struct BaseCase {
  const char* name;
  FolderService service;
  int32_t answer;
  std::string folder;     // what the service writes
  uint32_t version;
  std::string base;       // the folder whose coffre folder is probed
};

class BaseFolder : public FileSourceTest, public ::testing::WithParamInterface<BaseCase> {};

TEST_P(BaseFolder, IsProbedForItsCoffreFolderAndNamesTheFileThere) {
  const BaseCase& c = GetParam();
  fake::SetFolderService(c.service, c.answer, c.folder);
  fake::SetVersion(c.version);
  fake::AddFolder(c.base + kCoffreUnder);
  fake::SetEnvironment("WINDIR", kWindowsFolder);
  EXPECT_EQ(Locate(), c.base + kCoffreUnder + "\\DICO-FR.KOR");
  EXPECT_EQ(fake::ProbedPatterns(), std::vector<std::string>{c.base + kCoffreUnder + "\\*"});
}

INSTANTIATE_TEST_SUITE_P(
    FileSource, BaseFolder,
    ::testing::Values(
        BaseCase{"ServiceFolder", FolderService::kAnswered, 0, "C:\\ProgramData", kVersion61, "C:\\ProgramData"},
        BaseCase{"ServiceFolderOnAShare", FolderService::kAnswered, 0, "\\\\server\\data", kVersion61, "\\\\server\\data"},
        BaseCase{"NoLibrary", FolderService::kNoLibrary, 0, "", kVersion61, kNt6Folder},
        BaseCase{"NoFunction", FolderService::kNoFunction, 0, "", 0x0A280105, kNt5Folder},
        BaseCase{"FolderDoesNotExist", FolderService::kAnswered, 1, "C:\\ProgramData", 0x47BB000A, kNt6Folder},
        // A failed answer would leave the search at the root of the current
        // drive, and a relative folder under the current folder.
        BaseCase{"ErrorAnswer", FolderService::kAnswered, kFail, "", kVersion61, kNt6Folder},
        BaseCase{"ErrorAnswerWithAFolder", FolderService::kAnswered, kInvalidArg, "C:\\ProgramData", 0x0105, kNt5Folder},
        BaseCase{"EmptyFolder", FolderService::kAnswered, 0, "", kVersion61, kNt6Folder},
        BaseCase{"RelativeFolder", FolderService::kAnswered, 0, "ProgramData", kVersion61, kNt6Folder},
        BaseCase{"FolderFromTheCurrentDrive", FolderService::kAnswered, 0, "\\ProgramData", kVersion61, kNt6Folder},
        BaseCase{"FolderOnADriveWithoutRoot", FolderService::kAnswered, 0, "C:ProgramData", kVersion61, kNt6Folder},
        // Only the lowest byte is the major version.
        BaseCase{"Version4", FolderService::kNoLibrary, 0, "", 0x0004, kNt5Folder},
        BaseCase{"Version5MinorSix", FolderService::kNoLibrary, 0, "", 0x0605, kNt5Folder},
        BaseCase{"Version6", FolderService::kNoLibrary, 0, "", 0x17700006, kNt6Folder},
        BaseCase{"Version10", FolderService::kNoLibrary, 0, "", 0x4A61000A, kNt6Folder},
        BaseCase{"Version255", FolderService::kNoLibrary, 0, "", 0xFFFF05FF, kNt6Folder}),
    [](const ::testing::TestParamInfo<BaseCase>& test) { return std::string(test.param.name); });

TEST_F(FileSourceTest, TextsFromAFallbackFolderKeepTheirDoubledBackslashes) {
  fake::SetFolderService(FolderService::kNoLibrary);
  fake::AddFolder("C:\\Users\\Public\\AppData\\\\velmora\\qem\\coffre");
  fake::PutFile("C:\\Users\\Public\\AppData\\\\velmora\\qem\\coffre\\DICO-FR.KOR", "x");
  platform::Stream* stream = OpenDictionaryFile(SearchedFile());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(CloseDictionaryFile(stream), TAB_OK);
  EXPECT_EQ(fake::ProbedPatterns(),
            std::vector<std::string>{"C:\\Users\\Public\\AppData\\\\velmora\\qem\\coffre\\*"});
  EXPECT_EQ(fake::OpenedPaths(),
            std::vector<std::string>{"C:\\Users\\Public\\AppData\\\\velmora\\qem\\coffre\\DICO-FR.KOR"});
}

// --- Without a coffre folder: the Windows folder, when it is named from a fixed root ---

struct WindowsCase {
  const char* name;
  std::optional<std::string> windir;
  std::optional<std::string> file;  // the file that loads, or none opened at all
};

class WindowsFolder : public FileSourceTest, public ::testing::WithParamInterface<WindowsCase> {};

TEST_P(WindowsFolder, IsTheLastResort) {
  const WindowsCase& c = GetParam();
  // Dictionaries beside the coffre folder's parents are never taken.
  const std::string misplaced = Seal(kFileBody);
  fake::AddFolder(fake::kCommonAppData + "\\velmora");
  fake::AddFolder(fake::kCommonAppData + "\\velmora\\qem");
  fake::PutFile(fake::kCommonAppData + "\\DICO-FR.KOR", misplaced);
  fake::PutFile(fake::kCommonAppData + "\\velmora\\DICO-FR.KOR", misplaced);
  fake::PutFile(fake::kCommonAppData + "\\velmora\\qem\\DICO-FR.KOR", misplaced);
  fake::PutFile("\\DICO-FR.KOR", misplaced);
  fake::PutFile("DICO-FR.KOR", misplaced);
  fake::SetEnvironment("WINDIR", c.windir);
  if (c.file) fake::PutFile(*c.file, Seal(kFileBody));

  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  if (c.file) {
    EXPECT_EQ(SourceStatus(), TAB_OK);
    EXPECT_EQ(fake::OpenedPaths(), (std::vector<std::string>{*c.file, *c.file}));
  } else {
    EXPECT_EQ(SourceStatus(), TAB_ERR_FILE_OPEN);
    EXPECT_EQ(fake::OpenCount(), 0);
    EXPECT_EQ(g_store.table_count, 29);
  }
  // One search for each open, the load's and the verification's.
  EXPECT_EQ(fake::ProbedPatterns(),
            std::vector<std::string>(c.file ? 2 : 1, fake::kCoffreFolder + "\\*"));

  // Traced: the common folder, the coffre folder not found, then WINDIR and
  // the file name in it, or WINDIR refused.
  SearchTrace trace{};
  char name[kFileNameSize];
  EXPECT_EQ(LocateDictionaryFile(name, &trace), c.file.has_value());
  ASSERT_EQ(trace.count, c.file ? 4 : 3);
  EXPECT_EQ(trace.events[0].step, SearchStep::kCommonFolder);
  EXPECT_EQ(trace.events[1].step, SearchStep::kCoffreFolder);
  EXPECT_EQ(std::string(trace.events[1].text), fake::kCoffreFolder);
  EXPECT_FALSE(trace.events[1].found);
  EXPECT_EQ(trace.events[2].step, SearchStep::kWindowsFolder);
  EXPECT_EQ(trace.events[2].found, c.file.has_value());
  if (c.file) {
    EXPECT_EQ(std::string(trace.events[3].text), *c.file);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileSource, WindowsFolder,
    ::testing::Values(
        WindowsCase{"Named", kWindowsFolder, kWindowsFile},
        WindowsCase{"NamedWithATrailingBackslash", "D:\\WINNT\\", "D:\\WINNT\\\\DICO-FR.KOR"},
        WindowsCase{"Unset", std::nullopt, std::nullopt},
        WindowsCase{"Empty", "", std::nullopt},
        WindowsCase{"Relative", "windows", std::nullopt},
        WindowsCase{"FromTheCurrentDrive", "\\windows", std::nullopt},
        WindowsCase{"OnADriveWithoutRoot", "C:windows", std::nullopt}),
    [](const ::testing::TestParamInfo<WindowsCase>& test) { return std::string(test.param.name); });

TEST_F(FileSourceTest, ACoffreFolderWithoutTheFileFailsWithoutTryingTheWindowsFolder) {
  fake::AddFolder(fake::kCoffreFolder);
  fake::SetEnvironment("WINDIR", kWindowsFolder);
  fake::PutFile(kWindowsFile, Seal(kFileBody));
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  EXPECT_EQ(SourceStatus(), TAB_ERR_FILE_OPEN);
  EXPECT_EQ(fake::OpenedPaths(), std::vector<std::string>{fake::kCoffreFile});
}

// --- Limits: a directory text and a file name hold at most 255 characters,
// a probe pattern at most 259; a text that would be longer is refused, never cut ---

enum class Outcome { kCoffre, kWindows, kNothing };

struct LimitCase {
  const char* name;
  std::size_t base_length;     // of the folder that the service answers
  std::size_t windir_length;   // 0: "C:\windows"
  bool coffre_exists;
  Outcome outcome;
  bool probed;
};

std::string FolderOfLength(std::size_t length, char fill) {
  return "C:\\" + std::string(length - 3, fill);
}

class TextLimits : public FileSourceTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TextLimits, AreKeptExactly) {
  const LimitCase& c = GetParam();
  const std::string base = FolderOfLength(c.base_length, 'd');
  const std::string windows = c.windir_length == 0 ? kWindowsFolder : FolderOfLength(c.windir_length, 'w');
  fake::SetFolderService(FolderService::kAnswered, 0, base);
  if (c.coffre_exists) fake::AddFolder(base + kCoffreUnder);
  fake::SetEnvironment("WINDIR", windows);

  std::optional<std::string> expected;
  if (c.outcome == Outcome::kCoffre) expected = base + kCoffreUnder + "\\DICO-FR.KOR";
  if (c.outcome == Outcome::kWindows) expected = windows + "\\DICO-FR.KOR";
  std::optional<std::string> located = Locate();
  EXPECT_EQ(located, expected);
  if (located) {
    EXPECT_LE(located->size(), 255u);
  }
  EXPECT_EQ(fake::ProbedPatterns().size(), c.probed ? 1u : 0u);

  // Traced, the search finds the same name and ends with it, or with why none.
  SearchTrace trace{};
  char traced[kFileNameSize];
  EXPECT_EQ(LocateDictionaryFile(traced, &trace), located.has_value());
  ASSERT_GT(trace.count, 0);
  const SearchEvent& last = trace.events[trace.count - 1];
  EXPECT_EQ(last.step, located ? SearchStep::kFileName : SearchStep::kTooLong);
  if (located) {
    EXPECT_EQ(std::string(last.text), *located);
  }

  // A refused name opens nothing.
  test_support::StartFresh();
  fake::SetFolderService(FolderService::kAnswered, 0, base);
  if (c.coffre_exists) fake::AddFolder(base + kCoffreUnder);
  fake::SetEnvironment("WINDIR", windows);
  if (expected) fake::PutFile(*expected, "x");
  platform::Stream* stream = OpenDictionaryFile(SearchedFile());
  EXPECT_EQ(stream != nullptr, expected.has_value());
  EXPECT_EQ(fake::OpenCount(), expected ? 1 : 0);
  if (stream != nullptr) {
    EXPECT_EQ(CloseDictionaryFile(stream), TAB_OK);
  }
}

// With a base folder of B characters: the pattern has B + 21, the coffre
// folder B + 19 and its file name B + 31.
INSTANTIATE_TEST_SUITE_P(
    FileSource, TextLimits,
    ::testing::Values(
        LimitCase{"CoffreFileNameOf255", 224, 0, true, Outcome::kCoffre, true},
        LimitCase{"CoffreFileNameOf256", 225, 0, true, Outcome::kNothing, true},
        LimitCase{"CoffreFolderOf255FileNameOver", 236, 0, true, Outcome::kNothing, true},
        LimitCase{"CoffreFolderOf256", 237, 0, true, Outcome::kNothing, true},
        LimitCase{"PatternOf259", 238, 0, true, Outcome::kNothing, true},
        // A pattern that does not fit is a probe that fails: the Windows folder follows.
        LimitCase{"PatternOf260", 239, 0, true, Outcome::kWindows, false},
        LimitCase{"BaseFolderOf255", 255, 0, true, Outcome::kWindows, false},
        LimitCase{"BaseFolderOf256", 256, 0, true, Outcome::kNothing, false},
        LimitCase{"BaseFolderOf259", 259, 0, true, Outcome::kNothing, false},
        LimitCase{"WindowsFileNameOf255", 20, 243, false, Outcome::kWindows, true},
        LimitCase{"WindowsFileNameOf256", 20, 244, false, Outcome::kNothing, true},
        LimitCase{"WindowsFolderOf255", 20, 255, false, Outcome::kNothing, true},
        LimitCase{"WindowsFolderOf256", 20, 256, false, Outcome::kNothing, true}),
    [](const ::testing::TestParamInfo<LimitCase>& test) { return std::string(test.param.name); });

// --- The stream: every byte as it is, then the end, again and again ---

// One byte of the file through the block reader, as the line reader asks
// for the byte after a block's last.
uint16_t ReadFileByte(platform::Stream* stream, unsigned char* byte) {
  uint16_t count = 1;
  return ReadFileBlock(stream, byte, &count);
}

TEST_F(FileSourceTest, TheStreamDeliversEveryByteThenTheEndForGood) {
  const std::string bytes("\0\n\r\x1a\xff" "a", 6);
  for (const std::string& content : {std::string(), bytes}) {
    test_support::StartFresh();
    fake::InstallDictionaryFile(content);
    platform::Stream* stream = OpenDictionaryFile(SearchedFile());
    ASSERT_NE(stream, nullptr);
    std::string read;
    unsigned char c = 0;
    uint16_t result;
    while ((result = ReadFileByte(stream, &c)) == TAB_OK) read.push_back(static_cast<char>(c));
    EXPECT_EQ(result, TAB_END_OF_DATA);
    EXPECT_EQ(read, content);
    EXPECT_EQ(ReadFileByte(stream, &c), TAB_END_OF_DATA);
    EXPECT_EQ(ReadFileByte(stream, &c), TAB_END_OF_DATA);
    EXPECT_EQ(CloseDictionaryFile(stream), TAB_OK);
    EXPECT_EQ(fake::OpenStreamCount(), 0);
  }
}

TEST_F(FileSourceTest, AFailingReadIsAReadErrorAndAFailingCloseIsReported) {
  fake::InstallDictionaryFile("abc");
  fake::FailByteReadAt(1);
  fake::FailClose(1);
  platform::Stream* stream = OpenDictionaryFile(SearchedFile());
  ASSERT_NE(stream, nullptr);
  unsigned char c = 0;
  EXPECT_EQ(ReadFileByte(stream, &c), TAB_OK);
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(ReadFileByte(stream, &c), TAB_ERR_READ);
  EXPECT_EQ(CloseDictionaryFile(stream), TAB_ERR_READ);
  EXPECT_EQ(fake::OpenStreamCount(), 0);
}

// --- Faults of the file during a load ---

struct LoadCase {
  const char* name;
  std::string file;
  std::optional<std::size_t> fail_byte_at;
  int fail_open;    // 1: the loader's open, 2: the verification's
  int fail_close;   // 1: the first close, the verification's when there is one
  uint16_t status;
};

const std::string kSealedFile = Seal(kFileBody);
const std::vector<std::string> kFileTables = {"NOM_TABLE", "T1", "G999"};

std::string LongLineFile(std::size_t characters) {
  // "T\tA\t\t\t" and a three-digit declared length with its tab take 10.
  std::size_t label = characters - 10;
  return Seal("T\tA\t\t\t" + std::to_string(label) + "\t" + std::string(label, 'x') + "\r\n" + kFileBody);
}

class LoadFaults : public FileSourceTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFaults, GiveTheirStatusAndLeaveNoStreamOpen) {
  const LoadCase& c = GetParam();
  fake::InstallDictionaryFile(c.file);
  if (c.fail_byte_at) fake::FailByteReadAt(*c.fail_byte_at);
  fake::FailOpen(c.fail_open);
  fake::FailClose(c.fail_close);
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  EXPECT_EQ(SourceStatus(), c.status);
  EXPECT_EQ(fake::OpenStreamCount(), 0);
  if (c.status == TAB_OK) {
    EXPECT_EQ(TableNames().back(), "G999");
    EXPECT_NE(TableNames().size(), 29u);
  } else {
    EXPECT_EQ(g_store.table_count, 29) << "the built-in tables answer";
    EXPECT_EQ(fake::OutstandingAllocations(), kBuiltInAreas) << "the file's rows were released";
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileSource, LoadFaults,
    ::testing::Values(
        LoadCase{"Valid", kSealedFile, std::nullopt, 0, 0, TAB_OK},
        LoadCase{"ReadFailsAtTheFirstByte", kSealedFile, 0, 0, 0, TAB_ERR_READ},
        LoadCase{"ReadFailsAtALineFeed", kSealedFile, kFileBody.find('\n'), 0, 0, TAB_ERR_READ},
        LoadCase{"ReadFailsAtTheLastByte", kSealedFile, kSealedFile.size() - 1, 0, 0, TAB_ERR_READ},
        LoadCase{"ReadFailsWhereTheEndWouldBe", kSealedFile, kSealedFile.size(), 0, 0, TAB_ERR_READ},
        LoadCase{"LoadersCloseFails", kSealedFile, std::nullopt, 0, 2, TAB_OK},
        LoadCase{"VerificationsCloseFails", kSealedFile, std::nullopt, 0, 1, TAB_ERR_READ},
        LoadCase{"LoadersCloseFailsAfterAFault", LongLineFile(520), std::nullopt, 0, 1, TAB_ERR_LINE_TOO_LONG},
        LoadCase{"SecondOpenFails", kSealedFile, std::nullopt, 2, 0, TAB_ERR_FILE_OPEN},
        LoadCase{"LineOf520", LongLineFile(520), std::nullopt, 0, 0, TAB_ERR_LINE_TOO_LONG}),
    [](const ::testing::TestParamInfo<LoadCase>& test) { return std::string(test.param.name); });

TEST_F(FileSourceTest, ALineOf519CharactersIsARowWithItsWholeLabel) {
  fake::InstallDictionaryFile(LongLineFile(519));
  ASSERT_EQ(EnsureLoaded(), TAB_OK);
  ASSERT_EQ(SourceStatus(), TAB_OK);
  ASSERT_EQ(TableNames().front(), "T");
  EXPECT_EQ(std::string(g_store.directory[0].first_row->label), std::string(509, 'x'));
}

// --- Memory: a file that takes two pool blocks, each allocation failing in turn ---

TEST_F(FileSourceTest, EveryFailingAllocationOfATwoBlockFileLoadFailsCleanlyAndIsRetriedFromTheFile) {
  // A table of long rows in front of the built-in ones: their records pass
  // the 30,720 bytes of one block.
  std::string body;
  for (int i = 0; i < 150; ++i) {
    body += "T9\t" + std::to_string(100 + i) + "\t\t\t100\t" + std::string(100, 'z') + "\r\n";
  }
  body += test_support::BuiltInBody();
  const std::string file = Seal(body);

  test_support::SweepFailingAllocations({
      .arrange = [&file] { fake::InstallDictionaryFile(file); },
      .clean_run =
          [] {
            ASSERT_EQ(EnsureLoaded(), TAB_OK);
            ASSERT_EQ(SourceStatus(), TAB_OK);
            ASSERT_EQ(g_store.block_count, 2);
          },
      .failed =
          [](int) {
            ASSERT_EQ(EnsureLoaded(), TAB_ERR_MEMORY);
            EXPECT_EQ(g_load_state.load(), kNotLoaded);
          },
      .retried =
          [](int) {
            const int opens = fake::OpenCount();
            ASSERT_EQ(EnsureLoaded(), TAB_OK);
            EXPECT_EQ(fake::OpenCount(), opens + 2) << "the file is read and verified again";
            EXPECT_EQ(SourceStatus(), TAB_OK);
            EXPECT_EQ(g_store.table_count, 30);
          },
  });
}

}  // namespace
}  // namespace kortab
