// The POSIX platform on the real file system: the Windows-style texts that the
// library composes reach it with backslashes and must still find folders and
// files.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "dictionary/file_source.h"
#include "kortab.h"

namespace kortab {
namespace {

namespace fs = std::filesystem;

// One byte of the file through the block reader, as the line reader asks
// for the byte after a block's last.
uint16_t ReadFileByte(platform::Stream* stream, unsigned char* byte) {
  // The count goes in as 1 and is not handed back, so callers tell a byte from the end by the
  // result alone: TAB_OK or TAB_END_OF_DATA.
  uint16_t count = 1;
  return ReadFileBlock(stream, byte, &count);
}

// Each test gets a folder tree of its own under the temporary folder, with an empty
// velmora/qem/coffre in it. The random number and the test's name keep runs at the same time
// apart.
class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = "kortab-platform-" + std::to_string(std::random_device{}()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root_ = fs::temp_directory_path() / name;
    fs::remove_all(root_);
    fs::create_directories(root_ / "velmora" / "qem" / "coffre");
  }
  // This runs after a failed ASSERT too. remove_all deletes symbolic links themselves and not
  // their targets, so the links to devices are harmless here.
  void TearDown() override { fs::remove_all(root_); }

  // The root in the form the library composes: backslashes for separators.
  std::string Windows(const std::string& below = "") const {
    // `below` is joined as it is, so it must bring its own leading backslash: "\\empty" under
    // /tmp/r becomes \tmp\r\empty.
    std::string text = root_.string() + below;
    for (char& c : text) c = c == '/' ? '\\' : c;
    return text;
  }

  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test opens it. The folder must already exist.
  void Write(const fs::path& path, const std::string& bytes) const {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  fs::path root_;
};

TEST_F(PosixPlatformTest, TheCommonApplicationDataFolderIsVarLib) {
  char folder[platform::kMaxPath];
  // Starting from -1 shows that the 0 expected below was really written by the call.
  int32_t answer = -1;
  EXPECT_EQ(platform::QueryCommonAppDataFolder(folder, &answer), platform::FolderService::kAnswered);
  EXPECT_EQ(answer, 0);
  EXPECT_STREQ(folder, "/var/lib");
}

TEST_F(PosixPlatformTest, ProbesListFoldersNamedWithBackslashes) {
  // The folder has no entries yet, so this also proves that an empty folder counts as present.
  EXPECT_TRUE(platform::ProbeFolder(Windows("\\velmora\\qem\\coffre\\*").c_str()));
  EXPECT_TRUE(platform::ProbeFolder(Windows("\\\\velmora\\qem\\coffre\\*").c_str()))
      << "a doubled separator, as a fallback folder gives, is harmless";
  EXPECT_FALSE(platform::ProbeFolder(Windows("\\velmora\\qem\\missing\\*").c_str()));
  Write(root_ / "velmora" / "qem" / "file", "x");
  EXPECT_FALSE(platform::ProbeFolder(Windows("\\velmora\\qem\\file\\*").c_str()))
      << "a file is not a folder";
}

TEST_F(PosixPlatformTest, StreamsOpenFilesNamedWithBackslashesAndDeliverEveryByte) {
  // All 256 values include NUL, line ends and 0xFF, which a text-mode read or a mix-up with an end
  // marker would change or cut short.
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  Write(root_ / "velmora" / "qem" / "coffre" / "DICO-FR.KOR", all_bytes);
  Write(root_ / "empty", "");

  // The first name has a doubled separator before the file. The empty file has to report the end
  // at its very first read.
  for (const auto& [name, content] :
       {std::pair{Windows("\\velmora\\qem\\coffre\\\\DICO-FR.KOR"), all_bytes},
        std::pair{Windows("\\empty"), std::string()}}) {
    platform::Stream* stream = platform::OpenStream(name.c_str(), "rb");
    ASSERT_NE(stream, nullptr) << name;
    std::string read;
    unsigned char c = 0;
    uint16_t result;
    while ((result = ReadFileByte(stream, &c)) == TAB_OK) read.push_back(static_cast<char>(c));
    EXPECT_EQ(result, TAB_END_OF_DATA);
    EXPECT_EQ(read, content);
    // Reading once more past the end must give the same answer, not an error or a stale byte.
    EXPECT_EQ(ReadFileByte(stream, &c), TAB_END_OF_DATA);
    EXPECT_EQ(CloseDictionaryFile(stream), TAB_OK);
  }
  EXPECT_EQ(platform::OpenStream(Windows("\\missing").c_str(), "rb"), nullptr);
}

TEST_F(PosixPlatformTest, AFolderIsNoDictionaryFile) {
  // On Linux fopen can open a folder for reading and fail only at the first read, so the refusal
  // has to come at the open.
  fs::create_directories(root_ / "DICO-FR.KOR");
  EXPECT_EQ(platform::OpenStream(Windows("\\DICO-FR.KOR").c_str(), "rb"), nullptr);
}

// A pipe with no writer, or a terminal, would hold a blocking open for ever;
// the alarm ends the test program if an open waits.
TEST_F(PosixPlatformTest, APipeOrADeviceIsNoDictionaryFileAndOpensWithoutWaiting) {
  ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", root_ / "device");
  // Without a controlling terminal this device cannot be opened at all, which gives the same
  // expected null.
  fs::create_symlink("/dev/tty", root_ / "terminal");
  alarm(10);
  for (const char* name : {"\\pipe", "\\device", "\\terminal"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::OpenStream(Windows(name).c_str(), "rb"), nullptr);
    // Skipping the backslash in `name` gives the native path, so both ways of opening are held to
    // the same rule.
    EXPECT_EQ(platform::OpenNamedStream((root_.string() + "/" + (name + 1)).c_str(), "rb"), nullptr);
  }
  // A pending alarm would otherwise end the program during a later test.
  alarm(0);
}

TEST_F(PosixPlatformTest, AbsoluteFoldersStartAtTheRoot) {
  EXPECT_TRUE(platform::IsAbsoluteFolder("/var/lib"));
  EXPECT_TRUE(platform::IsAbsoluteFolder("\\windows"));
  EXPECT_FALSE(platform::IsAbsoluteFolder("windows"));
  EXPECT_FALSE(platform::IsAbsoluteFolder("C:windows"));
  EXPECT_FALSE(platform::IsAbsoluteFolder(""));
}

TEST_F(PosixPlatformTest, WithoutACoffreFolderTheFileComesFromWindir) {
  // The skip comes before WINDIR is touched, so there is nothing to restore.
  if (fs::exists("/var/lib/velmora/qem/coffre")) GTEST_SKIP() << "this machine has a coffre folder";
  Write(root_ / "DICO-FR.KOR", "bytes");
  const char* saved = std::getenv("WINDIR");
  // The value is copied because setenv may invalidate what getenv returned. Afterwards the pointer
  // serves only to tell an unset variable from an empty one.
  std::string saved_value = saved != nullptr ? saved : "";
  setenv("WINDIR", root_.c_str(), 1);
  platform::Stream* stream = OpenDictionaryFile(SearchedFile());
  // An ASSERT would leave the test here and skip the restoring of WINDIR below, so later tests
  // would see the changed value.
  EXPECT_NE(stream, nullptr);
  unsigned char c = 0;
  if (stream != nullptr) {
    EXPECT_EQ(ReadFileByte(stream, &c), TAB_OK);
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(CloseDictionaryFile(stream), TAB_OK);
  }
  if (saved != nullptr) {
    setenv("WINDIR", saved_value.c_str(), 1);
  } else {
    unsetenv("WINDIR");
  }
}

}  // namespace
}  // namespace kortab
