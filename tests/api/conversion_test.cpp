/*
 * Runs KORTAB_ISO8859EnEditable over empty, refused, longest and overlapping inputs and checks the
 * return code together with the bytes left behind. A length of zero is answered first, then nulls
 * and lengths above 32767 are refused, and what remains is copied byte for byte with a NUL after
 * it. Where the end of the output matters, the destination holds a marker past the NUL, so a write
 * too far shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kortab.h"
#include "support/library_state.h"

namespace {

TEST(Conversion, LengthZeroIsNotFoundWhateverThePointers) {
  char buffer[4] = "abc";
  EXPECT_EQ(KORTAB_ISO8859EnEditable(nullptr, 0, nullptr), TAB_NOT_FOUND);
  EXPECT_EQ(KORTAB_ISO8859EnEditable(buffer, 0, nullptr), TAB_NOT_FOUND);
  EXPECT_EQ(KORTAB_ISO8859EnEditable(nullptr, 0, buffer), TAB_NOT_FOUND);
  EXPECT_STREQ(buffer, "abc");
}

// 32768 is one past the longest accepted length. The buffers hold 40000 bytes, so the length alone
// is the reason for that refusal.
TEST(Conversion, BadArgumentsAreRefusedWithoutWriting) {
  std::vector<char> source(40000, 'x');
  std::vector<char> destination(40000, 'd');
  EXPECT_EQ(KORTAB_ISO8859EnEditable(nullptr, 40000, destination.data()), TAB_ERR_PARAM);
  EXPECT_EQ(KORTAB_ISO8859EnEditable(source.data(), 32768, nullptr), TAB_ERR_PARAM);
  EXPECT_EQ(KORTAB_ISO8859EnEditable(source.data(), 32768, destination.data()), TAB_ERR_PARAM);
  EXPECT_EQ(KORTAB_ISO8859EnEditable(nullptr, 3, destination.data()), TAB_ERR_PARAM);
  EXPECT_EQ(KORTAB_ISO8859EnEditable(source.data(), 3, nullptr), TAB_ERR_PARAM);
  EXPECT_EQ(destination[0], 'd');
}

TEST(Conversion, EveryByteValueComesOutUnchangedWithANulAfter) {
  char source[256];
  for (int v = 0; v < 256; ++v) source[v] = static_cast<char>(v);
  char destination[258];
  std::memset(destination, 'q', sizeof destination);
  ASSERT_EQ(KORTAB_ISO8859EnEditable(source, 256, destination), TAB_OK);
  EXPECT_EQ(std::memcmp(destination, source, 256), 0);
  EXPECT_EQ(destination[256], '\0');
  EXPECT_EQ(destination[257], 'q');
}

TEST(Conversion, ANulInsideIsAByteLikeAnyOther) {
  const char source[3] = {'A', '\0', 'B'};
  char destination[5] = "wxyz";
  ASSERT_EQ(KORTAB_ISO8859EnEditable(source, 3, destination), TAB_OK);
  EXPECT_EQ(std::memcmp(destination, "A\0B\0", 4), 0);
}

TEST(Conversion, TheLongestLengthIsConverted) {
  std::vector<char> source(32767);
  // Since 7 is odd, i * 7 runs through 256 different byte values before it repeats, so a byte
  // copied from a nearby wrong place differs.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7);
  std::vector<char> destination(32769, 'q');
  ASSERT_EQ(KORTAB_ISO8859EnEditable(source.data(), 32767, destination.data()), TAB_OK);
  EXPECT_TRUE(std::equal(source.begin(), source.end(), destination.begin()));
  EXPECT_EQ(destination[32767], '\0');
  EXPECT_EQ(destination[32768], 'q');
}

TEST(Conversion, OverlappingBuffersConvertAsIfApart) {
  const std::string original = "0123456789abcdef";
  for (int shift : {0, 1, 5, -1, -5}) {
    // With shift 1, a plain front-to-back copy would spread the first '0' over the text. The
    // padding leaves room for shift -5, starting at index 3, and shift 5, whose NUL lands at index
    // 29 of 33.
    std::string buffer = std::string(8, '.') + original + std::string(9, '.');
    char* source = buffer.data() + 8;
    char* destination = source + shift;
    ASSERT_EQ(KORTAB_ISO8859EnEditable(source, static_cast<uint16_t>(original.size()), destination),
              TAB_OK);
    EXPECT_EQ(std::string(destination, original.size()), original) << shift;
    EXPECT_EQ(destination[original.size()], '\0') << shift;
  }
}

TEST(Conversion, NeverLoadsTheDictionary) {
  kortab::test_support::StartFresh();
  char destination[4];
  ASSERT_EQ(KORTAB_ISO8859EnEditable("abc", 3, destination), TAB_OK);
  EXPECT_FALSE(kortab::test_support::IsLoaded());
}

}  // namespace
