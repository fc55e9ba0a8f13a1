// The SHA-1 compression function in each of its forms.
#include "integrity/sha1_transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/reference_sha1.h"

namespace kortab {
namespace {

using test_support::PseudoRandomBytes;
using test_support::ReferenceSha1Hex;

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

// Block by block from arbitrary chaining words, at whatever width the test
// is built for: the two forms leave the same state.
TEST(Sha1Compress, ShaExtensionsFormAgreesWithThePortableForm) {
#if KORTAB_SHA_EXTENSIONS
  if (!Sha1ShaExtensionsAvailable()) GTEST_SKIP() << "this processor has no SHA extensions";
  const std::string bytes = PseudoRandomBytes(4 * 21 * 500);
  for (std::size_t block = 0; block < 500; ++block) {
    uint32_t words[21];
    std::memcpy(words, bytes.data() + 4 * 21 * block, sizeof words);
    uint32_t portable[5], extensions[5];
    std::memcpy(portable, words + 16, sizeof portable);
    std::memcpy(extensions, words + 16, sizeof extensions);
    Sha1CompressPortable(portable, words);
    Sha1CompressShaExtensions(extensions, words);
    ASSERT_EQ(std::vector<uint32_t>(extensions, extensions + 5), std::vector<uint32_t>(portable, portable + 5))
        << "block " << block;
  }
#else
  GTEST_SKIP() << "no SHA extensions on this target";
#endif
}

// The form the library runs, whichever the processor selects (every digest of
// the tests above goes through it too).
TEST(Sha1Compress, SelectedFormMatchesReference) { ExpectReferenceDigests(Sha1Compress); }

}  // namespace
}  // namespace kortab
