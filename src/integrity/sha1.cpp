// SHA-1 of FIPS 180-1 behind a text interface. No partial block is kept
// across calls: the caller cuts the message into 64-byte pieces and one last
// piece of 0 to 63 bytes, and the end marker goes in when that short block is
// loaded.
#include "integrity/sha1.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "integrity/sha1_transform.h"

namespace kortab {

namespace {

constexpr int kBlockSize = 64;
// The longest text the scratch record holds, its NUL aside.
constexpr uint16_t kMaxTextLength = sizeof(Sha1Text::text) - 1;

// Copies `text` with its NUL into the scratch record. The copy stops at the
// record's end, so a text past the limit cannot run over it.
void CopyText(const char* text, Sha1Text* scratch) {
  const void* end = std::memchr(text, '\0', kMaxTextLength);
  auto length = static_cast<uint16_t>(end != nullptr ? static_cast<const char*>(end) - text : kMaxTextLength);
  uint16_t i = 0;
#if defined(__SSE2__)
  // In stores of the width that the conversion loads again right after, so
  // that each load finds its bytes in one store still on its way to memory.
  for (; i + 16 <= length; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(scratch->text + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)));
  }
#endif
  std::memcpy(scratch->text + i, text + i, length - i);
  scratch->text[length] = '\0';
  scratch->length = length;
}

// What each character of a hexadecimal piece stands for: "0" to "9", "A" to
// "F" and "a" to "f" their digit's value, any other character its own byte value.
constexpr struct HexValues {
  unsigned char of[256];
  constexpr HexValues() : of() {
    for (int c = 0; c < 256; ++c) {
      int value = c;
      if (c >= '0' && c <= '9') value = c - '0';
      if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
      if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
      of[c] = static_cast<unsigned char>(value);
    }
  }
} kHexValues;

#if defined(__SSE2__)
// The values of sixteen characters, as kHexValues gives them.
inline __m128i HexValues16(__m128i characters) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i digit = _mm_sub_epi8(characters, _mm_set1_epi8('0'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_subs_epu8(digit, _mm_set1_epi8(9)), zero);
  // "A" to "F" and "a" to "f" alike once bit 0x20 is set, and no other character.
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(characters, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_subs_epu8(letter, _mm_set1_epi8(5)), zero);
  const __m128i letter_value = _mm_add_epi8(letter, _mm_set1_epi8(10));
  const __m128i other = _mm_andnot_si128(_mm_or_si128(is_digit, is_letter), characters);
  return _mm_or_si128(other, _mm_or_si128(_mm_and_si128(is_digit, digit), _mm_and_si128(is_letter, letter_value)));
}

// Sixteen bytes from the 32 characters in `first` and `second`: each pair
// gives (value of the first * 16 + value of the second) mod 256.
inline __m128i PairBytes(__m128i first, __m128i second) {
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  auto pairs = [&](__m128i characters) {
    const __m128i values = HexValues16(characters);  // lane k: first character low, second high
    const __m128i high = _mm_slli_epi16(_mm_and_si128(values, low_bytes), 4);
    return _mm_and_si128(_mm_add_epi16(high, _mm_srli_epi16(values, 8)), low_bytes);
  };
  return _mm_packus_epi16(pairs(first), pairs(second));
}
#endif

}  // namespace

void Sha1Init(Sha1Context* context) {
  context->state[0] = 0x67452301u;
  context->state[1] = 0xEFCDAB89u;
  context->state[2] = 0x98BADCFEu;
  context->state[3] = 0x10325476u;
  context->state[4] = 0xC3D2E1F0u;
  context->bit_count_low = 0;
  context->bit_count_high = 0;
}

void Sha1TextToBlock(Sha1Text* scratch, Sha1Block* block, char mode) {
  std::memset(block->data, 0, kBlockSize);

  if (((mode - 'H') & ~0x20) != 0) {
    uint16_t count = scratch->length < kBlockSize ? scratch->length : kBlockSize;
    for (uint16_t i = 0; i < count; ++i) block->data[i] = static_cast<unsigned char>(scratch->text[i]);
    block->count = static_cast<int16_t>(count);
    return;
  }

  // Line ends, spaces and bytes from 0x80 are dropped from the end. The cast
  // is explicit because plain char is unsigned on some targets.
  while (scratch->length > 0 && static_cast<int8_t>(scratch->text[scratch->length - 1]) < '0') {
    --scratch->length;
  }

  // Pairs of characters give a byte each, (first * 16 + second) mod 256, up
  // to the block's 64; an odd last character gives a byte of its own. The
  // characters are read through the table of their values, not converted in
  // the record first: nothing reads the record after the block is made.
  const auto* text = reinterpret_cast<const unsigned char*>(scratch->text);
  const int length = scratch->length;
  const int pairs = length / 2 < kBlockSize ? length / 2 : kBlockSize;
  int k = 0;
#if defined(__SSE2__)
  // Sixteen pairs at a time, by the same rule as the table: a digit's value,
  // or the character's own byte.
  for (; k + 16 <= pairs; k += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block->data + k),
                     PairBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 2 * k)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 2 * k + 16))));
  }
#endif
  for (; k < pairs; ++k) {
    block->data[k] = static_cast<unsigned char>((kHexValues.of[text[2 * k]] << 4) +
                                                kHexValues.of[text[2 * k + 1]]);
  }
  int produced = pairs;
  if (length % 2 != 0 && produced < kBlockSize) block->data[produced++] = kHexValues.of[text[length - 1]];
  block->count = static_cast<int16_t>(produced);
}

// The compression leaves the message words as they are: Sha1Final transforms
// them again after changing a few.
void Sha1Transform(Sha1Context* context) { Sha1Compress(context->state, context->words); }

void Sha1Update(Sha1Context* context, Sha1Block* block) {
  uint32_t count = block->count < 0 ? 0 : static_cast<uint32_t>(block->count);
  if (count > kBlockSize) count = kBlockSize;

  uint32_t before = context->bit_count_low;
  context->bit_count_low += 8 * count;
  if (context->bit_count_low < before) ++context->bit_count_high;

  // A short block is the message's end: its marker goes in now.
  if (count < kBlockSize) {
    block->data[count] = 0x80;
    for (uint32_t i = count + 1; i < kBlockSize; ++i) block->data[i] = 0;
  }

#if defined(__SSE2__)
  // Four words a store, as wide as the loads of the SHA extensions' transform
  // that follows, which then find each its bytes in one store.
  const __m128i low_byte = _mm_set1_epi32(0x000000FF);
  for (int k = 0; k < 16; k += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block->data + 4 * k));
    const __m128i swapped = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(x, 24), _mm_slli_epi32(_mm_and_si128(x, _mm_slli_epi32(low_byte, 8)), 8)),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 8), _mm_slli_epi32(low_byte, 8)), _mm_srli_epi32(x, 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(context->words + k), swapped);
  }
#else
  for (int k = 0; k < 16; ++k) {
    const unsigned char* bytes = block->data + 4 * k;
    context->words[k] = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                        (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
  }
#endif

  if (count == kBlockSize) Sha1Transform(context);
}

void Sha1Final(Sha1Context* context) {
  uint32_t last_block_bytes = (context->bit_count_low / 8) % kBlockSize;
  // No room for the 64-bit length after the marker: close this block, then a block of zeros.
  if (last_block_bytes >= 56) {
    Sha1Transform(context);
    for (int k = 0; k < 14; ++k) context->words[k] = 0;
  }
  context->words[14] = context->bit_count_high;
  context->words[15] = context->bit_count_low;
  Sha1Transform(context);
}

void Sha1UpdateText(Sha1Context* context, Sha1Block* block, const char* text, Sha1Text* scratch) {
  CopyText(text, scratch);
  Sha1TextToBlock(scratch, block, 'H');
  Sha1Update(context, block);
}

void Sha1FinishText(Sha1Context* context, Sha1Block* block, const char* text,
                    char* digest_text, Sha1Text* scratch) {
  digest_text[0] = '\0';
  Sha1UpdateText(context, block, text, scratch);
  Sha1Final(context);
  for (int i = 0; i < 5; ++i) {
    std::snprintf(digest_text + 8 * i, 9, "%08" PRIX32, context->state[i]);
  }
}

}  // namespace kortab
