/*
 * Checks the SHA-1 digest, the text-to-block conversion in front of it and the hex writer behind
 * it. Messages are turned into hex text, cut into 64-byte pieces and digested either through the
 * text interface or step by step in a chosen code form, then compared with known digests or with a
 * separate reference implementation. The conversion and the writer are also driven directly, with
 * expected bytes worked out by the tests. A context must be initialised before the first piece and
 * finished once after the last; the block and scratch text are reused from piece to piece.
 */
#include "integrity/sha1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "integrity/checksum.h"
#include "support/reference_sha1.h"

namespace kortab {
namespace {

using test_support::PseudoRandomBytes;
using test_support::ReferenceSha1Hex;

// Every code form this processor runs; each must give the same results.
std::vector<Sha1Form> AvailableForms() {
  // Forms the processor lacks are left out without a failure, so on such a machine the tests that
  // loop over this list cover fewer forms.
  std::vector<Sha1Form> forms;
  for (Sha1Form form : {Sha1Form::kPortable, Sha1Form::kSse2, Sha1Form::kSsse3}) {
    if (Sha1FormAvailable(form)) forms.push_back(form);
  }
  return forms;
}

std::string FormName(Sha1Form form) { return "form " + std::to_string(static_cast<int>(form)); }

// Covers the half-open range from begin to end; equal bounds give an empty string, which the
// callers use for an empty last piece.
std::string ToHex(const std::string& bytes, std::size_t begin, std::size_t end, bool lowercase) {
  const char* digits = lowercase ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = begin; i < end; ++i) {
    // Where char is signed, a byte such as 0xE9 would be negative and index in front of the digit
    // table; the cast keeps both halves within 0..15.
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
  // For 150 bytes this is 128: two whole pieces, and the finish takes the other 22 bytes as 44
  // digits. A multiple of 64 leaves the finish an empty text.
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

// The same steps as Sha1UpdateText and Sha1FinishText, in the given form.
std::string DigestInForm(const std::string& message, Sha1Form form) {
  Sha1Context context;
  Sha1Block block;
  Sha1Text scratch;
  // Fills the scratch record by hand, since the conversion works on its text and length. A whole
  // piece is 128 digits and a NUL, so the text must have room for 129 characters.
  auto update = [&](std::size_t begin, std::size_t end) {
    const std::string text = ToHex(message, begin, end, false);
    std::memcpy(scratch.text, text.c_str(), text.size() + 1);
    scratch.length = static_cast<uint16_t>(text.size());
    Sha1TextToBlockWith(&scratch, &block, 'H', form);
    Sha1UpdateWith(&context, &block, form);
  };
  std::size_t whole = message.size() - message.size() % 64;
  Sha1Init(&context);
  for (std::size_t i = 0; i < whole; i += 64) update(i, i + 64);
  // Runs even when nothing is left over, so a message of 0 or 64 bytes also puts an empty piece
  // through the conversion and the update before the final step.
  update(whole, message.size());
  Sha1Final(&context);
  char digest[41];
  // Each word is written as eight digits and a NUL, and the next word overwrites that NUL. The
  // last one lands at index 40, hence the 41 bytes.
  for (int i = 0; i < 5; ++i) std::snprintf(digest + 8 * i, 9, "%08X", static_cast<unsigned>(context.state[i]));
  return digest;
}

// The digest is 40 uppercase digits, because the comparisons are of text and case counts; the name
// only labels a failure.
struct KnownDigest {
  const char* name;
  std::string message;
  const char* digest;
};

// The 56-byte message leaves no room for the 8-byte length in its block, so closing it takes a
// second transform. The million bytes are exactly 15,625 pieces of 64, so their last piece is
// empty.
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
    // A negative delta wraps when converted to the unsigned type, and the addition wraps it back:
    // 8192 and -65 give 8127.
    for (int delta : {-65, -64, -63, -57, -56, -55, -9, -1, 0, 1, 55, 56, 63, 64}) {
      lengths.push_back(base + delta);
    }
  }
  lengths.push_back(65535);
  // 65,600 is the longest length asked for, 65,536 + 64. With a shorter source, substr would clip
  // the message without notice and the longest lengths would go untested.
  const std::string source = PseudoRandomBytes(65600);
  for (std::size_t n : lengths) {
    std::string message = source.substr(0, n);
    ASSERT_EQ(DigestThroughText(message), ReferenceSha1Hex(message)) << "length " << n;
  }
}

TEST(Sha1, EveryFormMatchesReference) {
  const std::string source = PseudoRandomBytes(8300);
  for (Sha1Form form : AvailableForms()) {
    for (const auto& example : PublishedExamples()) {
      EXPECT_EQ(DigestInForm(example.message, form), example.digest) << example.name << ", " << FormName(form);
    }
    // 55 is the longest rest that closes in one transform and 56 the shortest that needs two; 8300
    // is 129 whole pieces and a rest of 44 bytes.
    for (std::size_t n : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 129u, 8192u, 8300u}) {
      const std::string message = source.substr(0, n);
      ASSERT_EQ(DigestInForm(message, form), ReferenceSha1Hex(message)) << "length " << n << ", " << FormName(form);
    }
  }
}

TEST(Sha1, LowercasePiecesGiveTheSameDigest) {
  // 150 bytes send lowercase digits through both the update, twice, and the finish, with 22 bytes.
  const std::string message = PseudoRandomBytes(150);
  EXPECT_EQ(DigestThroughText(message, true), ReferenceSha1Hex(message));
}

TEST(Sha1, ContextGivesTheSameDigestAfterInitAgain) {
  Sha1Context context;
  const std::string first = DigestThroughText(&context, "abc");
  // Leaves other chaining words, a larger bit count and a used context behind, all of which the
  // next initialisation must clear for "abc" to give its digest again.
  DigestThroughText(&context, PseudoRandomBytes(1000));
  EXPECT_EQ(DigestThroughText(&context, "abc"), first);
  EXPECT_EQ(first, "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Sha1, BitCountCarriesIntoHighHalf) {
  Sha1Context context;
  Sha1Init(&context);
  // The count is set directly because reaching it by digesting would take a message of nearly 512
  // MiB. The 64 bytes add 512 bits: 0xFFFFFE00 + 0x200 is 2^32, which leaves 0 in the low half and
  // carries 1 into the high one.
  context.bit_count_low = 0xFFFFFE00u;  // 64 bytes short of the wrap
  Sha1Block block = {};
  block.count = 64;
  Sha1Update(&context, &block);
  EXPECT_EQ(context.bit_count_low, 0u);
  EXPECT_EQ(context.bit_count_high, 1u);
}

// The expected bytes are listed without the zeros that fill the rest of the block, so their number
// is also the expected count.
struct TextCase {
  const char* name;
  std::string text;
  char mode;
  std::vector<unsigned char> bytes;
};

// A pair gives first * 16 + second, cut to eight bits, and a character that is no hex digit counts
// with its own code. In "4 1" the space is 32, so 4 * 16 + 32 = 0x60, and the lone 1 gives 0x01.
// In "G0", 71 * 16 = 0x470 is cut to 0x70.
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
  for (Sha1Form form : AvailableForms()) {
    for (const auto& c : cases) {
      // Made anew for each form and case, because the conversion writes the trimmed length back
      // into it.
      Sha1Text scratch;
      std::memcpy(scratch.text, c.text.c_str(), c.text.size() + 1);
      scratch.length = static_cast<uint16_t>(c.text.size());
      Sha1Block block;
      // A filler other than zero makes bytes that the conversion fails to clear show up in the
      // comparison.
      std::memset(block.data, 0xEE, sizeof block.data);
      Sha1TextToBlockWith(&scratch, &block, c.mode, form);

      std::vector<unsigned char> expected = c.bytes;
      expected.resize(64, 0);  // the rest of the block is cleared
      EXPECT_EQ(block.count, static_cast<int16_t>(c.bytes.size())) << c.name << ", " << FormName(form);
      EXPECT_EQ(std::vector<unsigned char>(block.data, block.data + 64), expected) << c.name << ", " << FormName(form);
    }
  }
}

TEST(Sha1TextToBlock, TrimShortensTheRecord) {
  Sha1Text scratch;
  std::strcpy(scratch.text, "6162\r\n ");
  scratch.length = 7;
  Sha1Block block;
  Sha1TextToBlock(&scratch, &block, 'H');
  // Of the seven characters, the CR, LF and space at the end go and the four digits stay.
  EXPECT_EQ(scratch.length, 4);
}

// Every pair of byte values, digits, letters and others alike, in full
// pieces and in every form, pairs by the rule that the short cases above
// show: 63 pairs a piece, then "77", so that nothing is trimmed.
TEST(Sha1TextToBlock, EveryPairOfCharactersInEveryForm) {
  auto value = [](unsigned c) -> unsigned {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10u;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10u;
    return c;
  };
  for (Sha1Form form : AvailableForms()) {
    // The last piece starts at pair 65,520, so the remainder below wraps it round to pairs 0 to 46
    // and it is still a full piece.
    for (unsigned pair = 0; pair < 65536; pair += 63) {
      Sha1Text scratch;
      for (unsigned k = 0; k < 63; ++k) {
        const unsigned p = (pair + k) % 65536;
        scratch.text[2 * k] = static_cast<char>(p >> 8);
        scratch.text[2 * k + 1] = static_cast<char>(p & 0xFF);
      }
      scratch.text[126] = '7';
      scratch.text[127] = '7';
      scratch.text[128] = '\0';
      scratch.length = 128;
      Sha1Block block;
      Sha1TextToBlockWith(&scratch, &block, 'H', form);
      ASSERT_EQ(block.count, 64);
      for (unsigned k = 0; k < 63; ++k) {
        const unsigned p = (pair + k) % 65536;
        // The mask matches the cut to one byte: two characters 0xFF give 255 * 16 + 255 = 0x10EF,
        // stored as 0xEF.
        ASSERT_EQ(block.data[k], (value(p >> 8) * 16 + value(p & 0xFF)) & 0xFF)
            << "characters " << (p >> 8) << " and " << (p & 0xFF) << ", " << FormName(form);
      }
      ASSERT_EQ(block.data[63], 0x77);
    }
  }
}

TEST(Sha1TextToBlock, FullPieceFillsTheBlock) {
  const std::string piece = PseudoRandomBytes(64);
  const std::string text = ToHex(piece, 0, 64, false);
  Sha1Text scratch;
  std::memcpy(scratch.text, text.c_str(), text.size() + 1);
  // One record serves all forms here: the text ends in a hex digit, so no trim shortens it for the
  // next form.
  scratch.length = 128;
  for (Sha1Form form : AvailableForms()) {
    Sha1Block block;
    Sha1TextToBlockWith(&scratch, &block, 'H', form);
    EXPECT_EQ(block.count, 64) << FormName(form);
    EXPECT_EQ(std::memcmp(block.data, piece.data(), 64), 0) << FormName(form);
  }
}

// Every byte value, and every count of bytes up to 40 so that each form's
// whole runs and its rest are both met, gives two uppercase digits a byte
// and the NUL after them.
TEST(WriteHexText, WritesUppercaseDigitsInEveryForm) {
  std::string bytes;
  for (int v = 0; v < 256; ++v) bytes += static_cast<char>(v);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (Sha1Form form : AvailableForms()) {
    char text[2 * 256 + 1];
    WriteHexTextWith(data, 256, text, form);
    EXPECT_EQ(std::string(text), ToHex(bytes, 0, 256, false)) << FormName(form);
    // Starting at byte 200, the longest run ends at 240, within the 256 bytes. Count 0 must write
    // just the NUL.
    for (uint16_t count = 0; count <= 40; ++count) {
      // Wipes the previous result, so that the digits and the NUL must come from this call.
      std::memset(text, 'x', sizeof text);
      WriteHexTextWith(data + 200, count, text, form);
      EXPECT_EQ(std::string(text), ToHex(bytes, 200, 200 + count, false)) << "count " << count << ", " << FormName(form);
    }
  }
}

}  // namespace
}  // namespace kortab
