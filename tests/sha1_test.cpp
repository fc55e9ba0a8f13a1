#include "integrity/sha1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "integrity/sha1_transform.h"
#include "support/reference_sha1.h"

namespace kortab {
namespace {

using test_support::ReferenceSha1Hex;

std::string ToHex(const std::string& bytes, std::size_t begin, std::size_t end, bool lowercase) {
  const char* digits = lowercase ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = begin; i < end; ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Digests `message` the way the text interface is meant to be driven: whole
// 64-byte pieces to Sha1UpdateText, the 0..63-byte rest to Sha1FinishText.
std::string DigestThroughText(Sha1Context* context, const std::string& message, bool lowercase = false) {
  Sha1Block block;
  Sha1Text scratch;
  char digest[64];
  std::memset(digest, 'x', sizeof digest);  // the finish must empty it first
  std::size_t whole = message.size() - message.size() % 64;
  Sha1Init(context);
  for (std::size_t i = 0; i < whole; i += 64) {
    Sha1UpdateText(context, &block, ToHex(message, i, i + 64, lowercase).c_str(), &scratch);
  }
  Sha1FinishText(context, &block, ToHex(message, whole, message.size(), lowercase).c_str(), digest, &scratch);
  return std::string(digest);
}

std::string DigestThroughText(const std::string& message, bool lowercase = false) {
  Sha1Context context;
  return DigestThroughText(&context, message, lowercase);
}

// Bytes of every value, 0x00 and 0x80..0xFF included, in no simple pattern.
std::string PseudoRandomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 0x2545F491u;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct KnownDigest {
  const char* name;
  std::string message;
  const char* digest;
};

std::vector<KnownDigest> PublishedExamples() {
  return {
      {"empty", "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {"abc", "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {"million a", std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
  };
}

TEST(Sha1, PublishedExamplesThroughTheTextInterface) {
  for (const auto& example : PublishedExamples()) {
    EXPECT_EQ(DigestThroughText(example.message), example.digest) << example.name;
  }
}

// The differential test below is only as good as its reference.
TEST(Sha1, ReferenceAgreesWithPublishedExamples) {
  for (const auto& example : PublishedExamples()) {
    EXPECT_EQ(ReferenceSha1Hex(example.message), example.digest) << example.name;
  }
}

// Every cut of the last piece (0..63 bytes, so 55, 56 and 63 among them, with
// one or two closing transforms), one to three whole pieces in front, and
// lengths about the verification's 8192-byte chunks.
TEST(Sha1, MatchesReferenceOverManyLengths) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (std::size_t base : {8192u, 16384u, 24576u, 32768u, 65536u}) {
    for (int delta : {-65, -64, -63, -57, -56, -55, -9, -1, 0, 1, 55, 56, 63, 64}) {
      lengths.push_back(base + delta);
    }
  }
  lengths.push_back(65535);
  const std::string source = PseudoRandomBytes(65600);
  for (std::size_t n : lengths) {
    std::string message = source.substr(0, n);
    ASSERT_EQ(DigestThroughText(message), ReferenceSha1Hex(message)) << "length " << n;
  }
}

TEST(Sha1, LowercasePiecesGiveTheSameDigest) {
  const std::string message = PseudoRandomBytes(150);
  EXPECT_EQ(DigestThroughText(message, true), ReferenceSha1Hex(message));
}

TEST(Sha1, ContextGivesTheSameDigestAfterInitAgain) {
  Sha1Context context;
  const std::string first = DigestThroughText(&context, "abc");
  DigestThroughText(&context, PseudoRandomBytes(1000));
  EXPECT_EQ(DigestThroughText(&context, "abc"), first);
  EXPECT_EQ(first, "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Sha1, BitCountCarriesIntoHighHalf) {
  Sha1Context context;
  Sha1Init(&context);
  context.bit_count_low = 0xFFFFFE00u;  // 64 bytes short of the wrap
  Sha1Block block = {};
  block.count = 64;
  Sha1Update(&context, &block);
  EXPECT_EQ(context.bit_count_low, 0u);
  EXPECT_EQ(context.bit_count_high, 1u);
}

struct TextCase {
  const char* name;
  std::string text;
  char mode;
  std::vector<unsigned char> bytes;
};

TEST(Sha1TextToBlock, ConvertsPiecesOfText) {
  const std::vector<TextCase> cases = {
      {"trailing CR LF space dropped", "6162\r\n ", 'H', {0x61, 0x62}},
      {"trailing bytes from 0x80 dropped", "41\xC3\xA9", 'H', {0x41}},
      {"inner character below '0' kept", "4 1", 'H', {0x60, 0x01}},
      {"odd count ends in a byte of its own", "ABC", 'H', {0xAB, 0x0C}},
      {"non-hex character keeps its byte value", "G0", 'H', {0x70}},
      {"lowercase digits", "abcdef", 'H', {0xAB, 0xCD, 0xEF}},
      {"mode h", "ABCDEF", 'h', {0xAB, 0xCD, 0xEF}},
      {"empty", "", 'H', {}},
      {"only characters below '0'", " \r\n", 'H', {}},
      {"other mode copies unchanged", "ab\r\n", 'T', {'a', 'b', '\r', '\n'}},
  };
  for (const auto& c : cases) {
    Sha1Text scratch;
    std::memcpy(scratch.text, c.text.c_str(), c.text.size() + 1);
    scratch.length = static_cast<uint16_t>(c.text.size());
    Sha1Block block;
    std::memset(block.data, 0xEE, sizeof block.data);
    Sha1TextToBlock(&scratch, &block, c.mode);

    std::vector<unsigned char> expected = c.bytes;
    expected.resize(64, 0);  // the rest of the block is cleared
    EXPECT_EQ(block.count, static_cast<int16_t>(c.bytes.size())) << c.name;
    EXPECT_EQ(std::vector<unsigned char>(block.data, block.data + 64), expected) << c.name;
  }
}

TEST(Sha1TextToBlock, TrimShortensTheRecord) {
  Sha1Text scratch;
  std::strcpy(scratch.text, "6162\r\n ");
  scratch.length = 7;
  Sha1Block block;
  Sha1TextToBlock(&scratch, &block, 'H');
  EXPECT_EQ(scratch.length, 4);
}

// A full piece of any characters, digits, letters and others alike, pairs by
// the rule that the short cases above show; the last character is a digit, so
// nothing is trimmed.
TEST(Sha1TextToBlock, FullPieceOfAnyCharactersPairsByTheirValues) {
  auto value = [](unsigned char c) -> unsigned {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10u;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10u;
    return c;
  };
  std::string text = PseudoRandomBytes(128);
  for (std::size_t i = 0; i < text.size(); i += 3) text[i] = "09AFafGg@`/:"[i % 12];
  for (char& c : text) {
    if (c == '\0') c = 'x';
  }
  text.back() = '7';
  Sha1Text scratch;
  std::memcpy(scratch.text, text.c_str(), text.size() + 1);
  scratch.length = 128;
  Sha1Block block;
  Sha1TextToBlock(&scratch, &block, 'H');
  ASSERT_EQ(block.count, 64);
  for (int k = 0; k < 64; ++k) {
    const unsigned expected = (value(static_cast<unsigned char>(text[2 * k])) * 16 +
                               value(static_cast<unsigned char>(text[2 * k + 1]))) & 0xFF;
    EXPECT_EQ(block.data[k], expected) << "pair " << k;
  }
}

TEST(Sha1TextToBlock, FullPieceFillsTheBlock) {
  const std::string piece = PseudoRandomBytes(64);
  const std::string text = ToHex(piece, 0, 64, false);
  Sha1Text scratch;
  std::memcpy(scratch.text, text.c_str(), text.size() + 1);
  scratch.length = 128;
  Sha1Block block;
  Sha1TextToBlock(&scratch, &block, 'H');
  EXPECT_EQ(block.count, 64);
  EXPECT_EQ(std::memcmp(block.data, piece.data(), 64), 0);
}

// Each form of the compression function on its own, driven with the
// textbook padding over messages of many lengths, against the reference. The
// form with the SHA extensions is checked only where the processor has them.
using Compress = void (*)(uint32_t state[5], const uint32_t words[16]);

std::string DigestWith(Compress compress, const std::string& message) {
  std::string padded = message + '\x80';
  while (padded.size() % 64 != 56) padded += '\0';
  const uint64_t bits = uint64_t{message.size()} * 8;
  for (int shift = 56; shift >= 0; shift -= 8) padded += static_cast<char>(bits >> shift);
  uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  for (std::size_t at = 0; at < padded.size(); at += 64) {
    uint32_t words[16];
    for (int k = 0; k < 16; ++k) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(padded.data() + at + 4 * k);
      words[k] = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    }
    const std::vector<uint32_t> before(words, words + 16);
    compress(state, words);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 16), before) << "the message words are left as they were";
  }
  char text[41];
  for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08X", static_cast<unsigned>(state[i]));
  return text;
}

void ExpectReferenceDigests(Compress compress) {
  const std::string source = PseudoRandomBytes(1100);
  for (std::size_t n : {0u, 1u, 3u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 1100u}) {
    const std::string message = source.substr(0, n);
    ASSERT_EQ(DigestWith(compress, message), ReferenceSha1Hex(message)) << "length " << n;
  }
  EXPECT_EQ(DigestWith(compress, std::string(100000, 'a')), ReferenceSha1Hex(std::string(100000, 'a')));
}

TEST(Sha1Compress, PortableFormMatchesReference) { ExpectReferenceDigests(Sha1CompressPortable); }

TEST(Sha1Compress, ShaExtensionsFormMatchesReference) {
#if KORTAB_SHA_EXTENSIONS
  if (!Sha1ShaExtensionsAvailable()) GTEST_SKIP() << "this processor has no SHA extensions";
  ExpectReferenceDigests(Sha1CompressShaExtensions);
#else
  GTEST_SKIP() << "no SHA extensions on this target";
#endif
}

// The form the library runs, whichever the processor selects (every digest of
// the tests above goes through it too).
TEST(Sha1Compress, SelectedFormMatchesReference) { ExpectReferenceDigests(Sha1Compress); }

}  // namespace
}  // namespace kortab
