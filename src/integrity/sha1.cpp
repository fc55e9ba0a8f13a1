// SHA-1 of FIPS 180-1 behind a text interface. No partial block is kept
// across calls: the caller cuts the message into 64-byte pieces and one last
// piece of 0 to 63 bytes, and the end marker goes in when that short block is
// loaded.
#include "integrity/sha1.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "integrity/sha1_transform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if KORTAB_SHA_EXTENSIONS
#include <immintrin.h>
#endif

namespace kortab {

namespace {

constexpr int kBlockSize = 64;
// The longest text the scratch record holds, its NUL aside.
constexpr uint16_t kMaxTextLength = sizeof(Sha1Text::text) - 1;

// Copies `text`, `length` characters (at most kMaxTextLength), and a NUL
// into the scratch record.
void CopyText(const char* text, uint16_t length, Sha1Text* scratch) {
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

// The length of `text` up to its NUL, kMaxTextLength at most: a text past
// the limit is cut at the scratch record's end and cannot run over it.
uint16_t TextLength(const char* text) {
  const void* end = std::memchr(text, '\0', kMaxTextLength);
  return static_cast<uint16_t>(end != nullptr ? static_cast<const char*>(end) - text : kMaxTextLength);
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

// Each form below turns `groups` groups of 32 characters into 16 bytes each:
// every pair of characters gives (value of the first * 16 + value of the
// second) mod 256, by kHexValues.
constexpr int kGroupCharacters = 32;

void PairGroupsPortable(const unsigned char* text, int groups, unsigned char* bytes) {
  for (int k = 0; k < groups * kGroupCharacters / 2; ++k) {
    bytes[k] = static_cast<unsigned char>((kHexValues.of[text[2 * k]] << 4) + kHexValues.of[text[2 * k + 1]]);
  }
}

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

// Eight pairs of values, first of each pair in the low byte of its 16-bit
// lane, into their bytes, each in the low byte of its lane again. Only the
// first value's low four bits survive the shift into the low byte, so it
// needs no mask of its own.
inline __m128i PairValues(__m128i values) {
  return _mm_and_si128(_mm_add_epi16(_mm_slli_epi16(values, 4), _mm_srli_epi16(values, 8)), _mm_set1_epi16(0x00FF));
}

void PairGroupsSse2(const unsigned char* text, int groups, unsigned char* bytes) {
  for (int g = 0; g < groups; ++g, text += kGroupCharacters, bytes += kGroupCharacters / 2) {
    const __m128i first = HexValues16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)));
    const __m128i second = HexValues16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(PairValues(first), PairValues(second)));
  }
}
#endif

#if KORTAB_SHA_EXTENSIONS

// The values of sixteen characters, as kHexValues gives them, by three
// lookups of sixteen entries. A character's low four bits say which kinds of
// digit it may be (1 a decimal digit, 2 "A" to "F", 4 "a" to "f"), its high
// four bits which kind it must be; the kind both allow, if any, says what to
// subtract from the character. A character from 0x80 finds nothing in either
// lookup, as the shuffle gives 0 for an index with its top bit set.
__attribute__((target("ssse3"))) inline __m128i HexValues16Ssse3(__m128i characters) {
  const __m128i kinds_by_low = _mm_setr_epi8(1, 7, 7, 7, 7, 7, 7, 1, 1, 1, 0, 0, 0, 0, 0, 0);
  const __m128i kinds_by_high = _mm_setr_epi8(0, 0, 0, 1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i offsets = _mm_setr_epi8(0, '0', 'A' - 10, 0, 'a' - 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(characters, 4), _mm_set1_epi8(0x0F));
  const __m128i kind = _mm_and_si128(_mm_shuffle_epi8(kinds_by_low, characters), _mm_shuffle_epi8(kinds_by_high, high));
  return _mm_sub_epi8(characters, _mm_shuffle_epi8(offsets, kind));
}

__attribute__((target("ssse3"))) KORTAB_ALIGN_OWN_STACK
void PairGroupsSsse3(const unsigned char* text, int groups, unsigned char* bytes) {
  // First value * 16 + second in each 16-bit lane, at most 255 * 17, so never
  // saturated; its low byte is the pair's byte.
  const __m128i weights = _mm_set1_epi16(0x0110);
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  for (int g = 0; g < groups; ++g, text += kGroupCharacters, bytes += kGroupCharacters / 2) {
    const __m128i first = HexValues16Ssse3(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)));
    const __m128i second = HexValues16Ssse3(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes),
                     _mm_packus_epi16(_mm_and_si128(_mm_maddubs_epi16(first, weights), low_bytes),
                                      _mm_and_si128(_mm_maddubs_epi16(second, weights), low_bytes)));
  }
}

// The sixteen words of a block, each of its four bytes reversed.
__attribute__((target("ssse3"))) KORTAB_ALIGN_OWN_STACK
void LoadWordsSsse3(const unsigned char* data, uint32_t* words) {
  const __m128i reverse = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  for (int k = 0; k < 16; k += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 4 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + k), _mm_shuffle_epi8(x, reverse));
  }
}

#endif

void LoadWordsPortable(const unsigned char* data, uint32_t* words) {
  for (int k = 0; k < 16; ++k) {
    const unsigned char* bytes = data + 4 * k;
    words[k] = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
               uint32_t{bytes[3]};
  }
}

#if defined(__SSE2__)
void LoadWordsSse2(const unsigned char* data, uint32_t* words) {
  const __m128i low_byte = _mm_set1_epi32(0x000000FF);
  for (int k = 0; k < 16; k += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 4 * k));
    const __m128i swapped = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(x, 24), _mm_slli_epi32(_mm_and_si128(x, _mm_slli_epi32(low_byte, 8)), 8)),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 8), _mm_slli_epi32(low_byte, 8)), _mm_srli_epi32(x, 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + k), swapped);
  }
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

bool Sha1FormAvailable(Sha1Form form) {
  switch (form) {
    case Sha1Form::kPortable:
      return true;
    case Sha1Form::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case Sha1Form::kSsse3:
#if KORTAB_SHA_EXTENSIONS
      return Sha1ShaExtensionsAvailable();
#else
      return false;
#endif
  }
  return false;
}

Sha1Form Sha1FastestForm() {
#if KORTAB_SHA_EXTENSIONS
  if (Sha1ShaExtensionsAvailable()) return Sha1Form::kSsse3;
#endif
#if defined(__SSE2__)
  return Sha1Form::kSse2;
#else
  return Sha1Form::kPortable;
#endif
}

void Sha1TextToBlock(Sha1Text* scratch, Sha1Block* block, char mode) {
  Sha1TextToBlockWith(scratch, block, mode, Sha1FastestForm());
}

void Sha1TextToBlockWith(Sha1Text* scratch, Sha1Block* block, char mode, Sha1Form form) {
  if (((mode - 'H') & ~0x20) != 0) {
    std::memset(block->data, 0, kBlockSize);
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
  // characters are read through their values, not converted in the record
  // first: nothing reads the record after the block is made.
  const auto* text = reinterpret_cast<const unsigned char*>(scratch->text);
  const int length = scratch->length;
  const int pairs = length / 2 < kBlockSize ? length / 2 : kBlockSize;
  const int groups = pairs / (kGroupCharacters / 2);
  switch (form) {
#if KORTAB_SHA_EXTENSIONS
    case Sha1Form::kSsse3:
      PairGroupsSsse3(text, groups, block->data);
      break;
#endif
#if defined(__SSE2__)
    case Sha1Form::kSse2:
      PairGroupsSse2(text, groups, block->data);
      break;
#endif
    default:
      PairGroupsPortable(text, groups, block->data);
      break;
  }
  for (int k = groups * (kGroupCharacters / 2); k < pairs; ++k) {
    block->data[k] = static_cast<unsigned char>((kHexValues.of[text[2 * k]] << 4) +
                                                kHexValues.of[text[2 * k + 1]]);
  }
  int produced = pairs;
  if (length % 2 != 0 && produced < kBlockSize) block->data[produced++] = kHexValues.of[text[length - 1]];
  // The rest of the block is cleared; a full piece has no rest.
  std::memset(block->data + produced, 0, kBlockSize - produced);
  block->count = static_cast<int16_t>(produced);
}

// The compression leaves the message words as they are: Sha1Final transforms
// them again after changing a few.
void Sha1Transform(Sha1Context* context) { Sha1Compress(context->state, context->words); }

void Sha1Update(Sha1Context* context, Sha1Block* block) { Sha1UpdateWith(context, block, Sha1FastestForm()); }

void Sha1UpdateWith(Sha1Context* context, Sha1Block* block, Sha1Form form) {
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

  // Four words a store where the form allows, as wide as the loads of the SHA
  // extensions' transform that follows, which then find each its bytes in
  // one store.
  switch (form) {
#if KORTAB_SHA_EXTENSIONS
    case Sha1Form::kSsse3:
      LoadWordsSsse3(block->data, context->words);
      break;
#endif
#if defined(__SSE2__)
    case Sha1Form::kSse2:
      LoadWordsSse2(block->data, context->words);
      break;
#endif
    default:
      LoadWordsPortable(block->data, context->words);
      break;
  }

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
  Sha1UpdatePieceText(context, block, text, TextLength(text), scratch, Sha1FastestForm());
}

void Sha1UpdatePieceText(Sha1Context* context, Sha1Block* block, const char* text, uint16_t length,
                         Sha1Text* scratch, Sha1Form form) {
  CopyText(text, length < kMaxTextLength ? length : kMaxTextLength, scratch);
  Sha1TextToBlockWith(scratch, block, 'H', form);
  Sha1UpdateWith(context, block, form);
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
