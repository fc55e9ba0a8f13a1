// What the platform says of the file under an open stream, on the real file
// system of each system: what a load compares to tell one file from another,
// and a file written from one that is not.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kortab {
namespace {

namespace fs = std::filesystem;

// Each test works on files in a fresh folder of its own, and the random number keeps parallel runs
// apart.
class StreamIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kortab-identity-" + std::to_string(std::random_device{}()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The file is closed and complete when the path is returned. Binary mode keeps "\r\n" as two
  // bytes on each system, which the expected sizes rely on.
  std::string Put(const std::string& name, const std::string& bytes) {
    const fs::path path = root_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // A failed call is reported but does not stop the test, since ASSERT cannot be used in a
  // function that returns a value.
  static platform::FileIdentity IdentityOf(platform::Stream* stream) {
    platform::FileIdentity identity;
    EXPECT_TRUE(platform::IdentifyStream(stream, &identity));
    return identity;
  }

  fs::path root_;
};

TEST_F(StreamIdentityTest, TwoOpeningsOfOneFileFindItTheSameAndAnotherFileIsNot) {
  // Both files hold the same 8 bytes, so neither size nor content can tell them apart; the
  // identity has to.
  const std::string first = Put("first.kor", "G05\tDa\r\n");
  const std::string other = Put("other.kor", "G05\tDa\r\n");
  platform::Stream* a = platform::OpenStream(first.c_str(), "rb");
  platform::Stream* b = platform::OpenStream(first.c_str(), "rb");
  platform::Stream* c = platform::OpenStream(other.c_str(), "rb");
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);

  const platform::FileIdentity of_a = IdentityOf(a);
  EXPECT_EQ(of_a.size, 8u);
  EXPECT_NE(of_a.index, 0u);
  EXPECT_TRUE(platform::SameIdentity(of_a, IdentityOf(b)));
  EXPECT_FALSE(platform::SameFile(of_a, IdentityOf(c)));
  // The streams are closed before TearDown, because Windows can refuse to delete a file that is
  // still open.
  EXPECT_EQ(platform::CloseStream(a), 0);
  EXPECT_EQ(platform::CloseStream(b), 0);
  EXPECT_EQ(platform::CloseStream(c), 0);
}

TEST_F(StreamIdentityTest, AWriteFromElsewhereIsSeenFromAnOpenStream) {
  const std::string path = Put("written.kor", "G05\tDa\r\n");
  platform::Stream* stream = platform::OpenStream(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  const platform::FileIdentity before = IdentityOf(stream);
  // Appending keeps the same file under the open stream, where a replacement would be another
  // file. The writer closes within the statement, so its 8 bytes are there before the second look:
  // 8 + 8 = 16.
  std::ofstream(path, std::ios::binary | std::ios::app) << "G05\tDb\r\n";
  const platform::FileIdentity after = IdentityOf(stream);
  EXPECT_TRUE(platform::SameFile(before, after));
  EXPECT_FALSE(platform::UnwrittenSince(before, after));
  EXPECT_EQ(after.size, 16u);
  EXPECT_EQ(platform::CloseStream(stream), 0);
}

TEST_F(StreamIdentityTest, ARewoundStreamReadsItsFileAgainFromTheFirstByte) {
  const std::string path = Put("rewound.kor", "abc");
  platform::Stream* stream = platform::OpenStream(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // The buffer is larger than the 3-byte file, so one read runs into the end. A buffer of exactly
  // 3 could fill without the stream having met it.
  char bytes[8];
  ASSERT_EQ(platform::ReadStreamBlock(stream, bytes, sizeof bytes), 3u);
  ASSERT_TRUE(platform::StreamAtEnd(stream));
  ASSERT_TRUE(platform::RewindStream(stream));
  // Going back must also clear the end state, or a reader that checks it first would take the file
  // for finished.
  EXPECT_FALSE(platform::StreamAtEnd(stream));
  EXPECT_EQ(platform::ReadStreamBlock(stream, bytes, sizeof bytes), 3u);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  EXPECT_EQ(platform::CloseStream(stream), 0);
}

}  // namespace
}  // namespace kortab
