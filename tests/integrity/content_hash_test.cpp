// The hash that tells whether a load's two readings saw the same bytes.
#include "integrity/content_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/reference_sha1.h"

namespace kortab {
namespace {

using test_support::PseudoRandomBytes;

uint64_t HashInPieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  ContentHash hash;
  StartContentHash(&hash);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    AddToContentHash(&hash, reinterpret_cast<const unsigned char*>(bytes.data()) + at, cut - at);
    at = cut;
  }
  AddToContentHash(&hash, reinterpret_cast<const unsigned char*>(bytes.data()) + at, bytes.size() - at);
  return ContentHashValue(hash);
}

uint64_t Hash(const std::string& bytes) { return HashInPieces(bytes, {}); }

// Rows of a dictionary file, many of them alike, as the hash meets them.
std::string DictionaryLikeText(std::size_t size) {
  std::string text;
  for (int row = 0; text.size() < size; ++row) {
    text += "CODE\t" + std::to_string(row % 37) + "\tLibelle de la ligne " + std::to_string(row % 11) + "\r\n";
  }
  text.resize(size);
  return text;
}

// Past one block of sixteen stripes (1 KiB) and into the next, with an
// unfinished stripe at the end.
const std::size_t kMessageSize = 2 * 1024 + 45;

TEST(ContentHash, ValueDependsOnTheBytesAloneHoweverSplit) {
  const std::string bytes = PseudoRandomBytes(kMessageSize);
  const uint64_t whole = Hash(bytes);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    ASSERT_EQ(HashInPieces(bytes, {cut}), whole) << "cut at " << cut;
  }
  std::vector<std::size_t> every_byte;
  for (std::size_t i = 1; i < bytes.size(); ++i) every_byte.push_back(i);
  EXPECT_EQ(HashInPieces(bytes, every_byte), whole);
  EXPECT_EQ(HashInPieces(bytes, {7, 7, 70, 1023, 1024, 1090, 2000}), whole);
}

TEST(ContentHash, ValueLeavesTheHashTakingBytes) {
  const std::string bytes = PseudoRandomBytes(500);
  ContentHash hash;
  StartContentHash(&hash);
  AddToContentHash(&hash, reinterpret_cast<const unsigned char*>(bytes.data()), 300);
  EXPECT_EQ(ContentHashValue(hash), Hash(bytes.substr(0, 300)));
  AddToContentHash(&hash, reinterpret_cast<const unsigned char*>(bytes.data()) + 300, 200);
  EXPECT_EQ(ContentHashValue(hash), Hash(bytes));
}

// Every byte of the message changed, in its low bit and in its high bit, in
// random bytes and in text whose rows repeat.
TEST(ContentHash, EveryChangedByteChangesTheValue) {
  for (const std::string& bytes : {PseudoRandomBytes(kMessageSize), DictionaryLikeText(kMessageSize)}) {
    const uint64_t original = Hash(bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      for (int flip : {0x01, 0x80}) {
        std::string changed = bytes;
        changed[i] = static_cast<char>(changed[i] ^ flip);
        ASSERT_NE(Hash(changed), original) << "byte " << i << " changed by " << flip;
      }
    }
  }
}

// Every two different 8-byte words of the message, in the same stripe or
// not, in the same lane or not, in the same block or not, traded.
TEST(ContentHash, EverySwapOfTwoWordsChangesTheValue) {
  for (const std::string& bytes : {PseudoRandomBytes(kMessageSize), DictionaryLikeText(kMessageSize)}) {
    const uint64_t original = Hash(bytes);
    const std::size_t words = bytes.size() / 8;
    for (std::size_t i = 0; i < words; ++i) {
      for (std::size_t j = i + 1; j < words; ++j) {
        if (bytes.compare(8 * i, 8, bytes, 8 * j, 8) == 0) continue;
        std::string swapped = bytes;
        std::memcpy(&swapped[8 * i], &bytes[8 * j], 8);
        std::memcpy(&swapped[8 * j], &bytes[8 * i], 8);
        ASSERT_NE(Hash(swapped), original) << "words " << i << " and " << j;
      }
    }
  }
}

// An unfinished stripe is taken with zeros after it: the count of bytes must
// still tell runs of zeros apart.
TEST(ContentHash, RunsOfZerosOfEveryLengthDiffer) {
  std::set<uint64_t> values;
  for (std::size_t n = 0; n <= 2 * 1024 + 64; ++n) values.insert(Hash(std::string(n, '\0')));
  EXPECT_EQ(values.size(), 2u * 1024 + 65);
}

// The value is the same on every target and at every width: these were
// computed once, and every build must find them again.
TEST(ContentHash, KnownValuesOnEveryTarget) {
  EXPECT_EQ(Hash(""), 0x0802FC03CAFA0973ull);
  EXPECT_EQ(Hash("abc"), 0x0D239D3924F2DFEDull);
  EXPECT_EQ(Hash(PseudoRandomBytes(kMessageSize)), 0x72BF93E042B398A2ull);
  EXPECT_EQ(Hash(DictionaryLikeText(70000)), 0x83C6C52BBCF46B7Dull);
}

// The SSE2 form leaves the lanes as the portable one does, from any lanes,
// for any number of stripes and any place of the first in its block.
TEST(ContentHash, Sse2FormAgreesWithThePortableForm) {
#if KORTAB_CONTENT_HASH_SSE2
  const std::string bytes = PseudoRandomBytes(40 * kContentStripe + 8 * kContentLanes);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t stripes = 0; stripes <= 40; ++stripes) {
    for (uint64_t first : {0u, 1u, 7u, 15u, 16u, 17u, 1000u}) {
      uint64_t portable[kContentLanes], sse2[kContentLanes];
      std::memcpy(portable, data + 40 * kContentStripe, sizeof portable);
      std::memcpy(sse2, portable, sizeof sse2);
      TakeContentStripesPortable(portable, data, stripes, first);
      TakeContentStripesSse2(sse2, data, stripes, first);
      ASSERT_EQ(std::vector<uint64_t>(sse2, sse2 + kContentLanes),
                std::vector<uint64_t>(portable, portable + kContentLanes))
          << stripes << " stripes from " << first;
    }
  }
#else
  GTEST_SKIP() << "no SSE2 form on this target";
#endif
}

}  // namespace
}  // namespace kortab
