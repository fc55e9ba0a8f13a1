// Each stripe of 64 bytes is eight little-endian 64-bit words. Word j of a
// stripe is XORed with a key, and the two 32-bit halves of the result are
// multiplied into lane j, while the word itself is added to lane j + 2: a
// change that a zero half hides from the product still changes the word's
// own sum. The keys move along a table with the stripe's place in its block
// of sixteen, and at the end of each block every lane is scrambled, so that
// words that trade places change the sums. The products are 32 by 32 bits,
// which SSE2 makes two at a time and plain C++ one at a time, to the same
// lanes.
#include "integrity/content_hash.h"

#include <cstring>

#if KORTAB_CONTENT_HASH_SSE2
#include <emmintrin.h>
#endif

namespace kortab {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint32_t kScramblePrime = 0x9E3779B1u;
constexpr std::size_t kBlockStripes = 16;

// Keys: word 2s + j % 2 for word j of a block's stripe s (words in the same
// stripe that share a key go to different lanes), then eight for the
// scramble and eight for the final mix. Made by a fixed generator of
// well-spread 64-bit values.
constexpr int kStripeKeys = 2 * kBlockStripes;
constexpr int kScrambleKeys = kStripeKeys;
constexpr int kFinalKeys = kScrambleKeys + kContentLanes;
constexpr int kKeyCount = kFinalKeys + kContentLanes;

constexpr uint64_t Mix(uint64_t value) {
  value ^= value >> 33;
  value *= 0xFF51AFD7ED558CCDull;
  value ^= value >> 33;
  value *= 0xC4CEB9FE1A85EC53ull;
  value ^= value >> 33;
  return value;
}

constexpr struct Keys {
  uint64_t of[kKeyCount];
  constexpr Keys() : of() {
    uint64_t state = 0x6B6F727461620001ull;
    for (uint64_t& key : of) {
      state += kPrime1;
      key = Mix(state);
    }
  }
} kKeys;

// Little-endian whatever the machine, so the value never depends on it.
inline uint64_t Word(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

inline void TakeStripes(uint64_t lanes[kContentLanes], const unsigned char* bytes, std::size_t stripes,
                        uint64_t first) {
#if KORTAB_CONTENT_HASH_SSE2
  TakeContentStripesSse2(lanes, bytes, stripes, first);
#else
  TakeContentStripesPortable(lanes, bytes, stripes, first);
#endif
}

}  // namespace

void TakeContentStripesPortable(uint64_t lanes[kContentLanes], const unsigned char* bytes, std::size_t stripes,
                                uint64_t first) {
  for (std::size_t n = 0; n < stripes; ++n, bytes += kContentStripe) {
    const std::size_t s = static_cast<std::size_t>((first + n) % kBlockStripes);
    uint64_t words[kContentLanes];
    for (int j = 0; j < kContentLanes; ++j) words[j] = Word(bytes + 8 * j);
    for (int j = 0; j < kContentLanes; ++j) {
      const uint64_t x = words[j] ^ kKeys.of[2 * s + j % 2];
      lanes[j] += (x & 0xFFFFFFFFu) * (x >> 32);
      lanes[(j + 2) % kContentLanes] += words[j];
    }
    if (s == kBlockStripes - 1) {
      for (int j = 0; j < kContentLanes; ++j) {
        const uint64_t lane = lanes[j] ^ (lanes[j] >> 47) ^ kKeys.of[kScrambleKeys + j];
        lanes[j] = lane * kScramblePrime;
      }
    }
  }
}

#if KORTAB_CONTENT_HASH_SSE2
namespace {

// Words 2j and 2j + 1 of a stripe, under `key`, into register j.
inline __m128i TakeProducts(__m128i sums, const unsigned char* bytes, __m128i key) {
  const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), key);
  // The high half of each word into the low half of its lane, where the
  // multiply takes it from.
  return _mm_add_epi64(sums, _mm_mul_epu32(x, _mm_shuffle_epi32(x, 0xF5)));
}

inline __m128i Key(const uint64_t* key) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(key)); }

inline __m128i Scramble(__m128i sums, const uint64_t* key) {
  const __m128i prime = _mm_set1_epi32(static_cast<int>(kScramblePrime));
  const __m128i lane = _mm_xor_si128(_mm_xor_si128(sums, _mm_srli_epi64(sums, 47)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(key)));
  // The 64-bit product by a 32-bit prime, from the products of each half.
  const __m128i low = _mm_mul_epu32(lane, prime);
  const __m128i high = _mm_mul_epu32(_mm_srli_epi64(lane, 32), prime);
  return _mm_add_epi64(low, _mm_slli_epi64(high, 32));
}

inline __m128i Pair(uint64_t low, uint64_t high) {
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

}  // namespace

// The products go through the SSE registers, while the words' own sums go
// through the general registers at the same time; the two meet before each
// scramble, which is where the order of additions would begin to matter.
void TakeContentStripesSse2(uint64_t lanes[kContentLanes], const unsigned char* bytes, std::size_t stripes,
                            uint64_t first) {
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 2));
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4));
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 6));
  std::size_t s = static_cast<std::size_t>(first % kBlockStripes);
  while (stripes > 0) {
    // The stripes up to the end of this block, then its scramble.
    const std::size_t run = kBlockStripes - s < stripes ? kBlockStripes - s : stripes;
    const uint64_t* key = kKeys.of + 2 * s;
    uint64_t w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0, w7 = 0;
    for (std::size_t n = 0; n < run; ++n, bytes += kContentStripe, key += 2) {
      const __m128i k = Key(key);
      a = TakeProducts(a, bytes, k);
      b = TakeProducts(b, bytes + 16, k);
      c = TakeProducts(c, bytes + 32, k);
      d = TakeProducts(d, bytes + 48, k);
      w0 += Word(bytes);
      w1 += Word(bytes + 8);
      w2 += Word(bytes + 16);
      w3 += Word(bytes + 24);
      w4 += Word(bytes + 32);
      w5 += Word(bytes + 40);
      w6 += Word(bytes + 48);
      w7 += Word(bytes + 56);
      // Kept in general registers: the compiler would otherwise move these
      // sums into SSE registers too, which are busy with the products.
      __asm__("" : "+r"(w0), "+r"(w1), "+r"(w2), "+r"(w3), "+r"(w4), "+r"(w5), "+r"(w6), "+r"(w7));
    }
    a = _mm_add_epi64(a, Pair(w6, w7));
    b = _mm_add_epi64(b, Pair(w0, w1));
    c = _mm_add_epi64(c, Pair(w2, w3));
    d = _mm_add_epi64(d, Pair(w4, w5));
    stripes -= run;
    s += run;
    if (s == kBlockStripes) {
      a = Scramble(a, kKeys.of + kScrambleKeys);
      b = Scramble(b, kKeys.of + kScrambleKeys + 2);
      c = Scramble(c, kKeys.of + kScrambleKeys + 4);
      d = Scramble(d, kKeys.of + kScrambleKeys + 6);
      s = 0;
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 2), b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 4), c);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 6), d);
}
#endif

void StartContentHash(ContentHash* hash) {
  *hash = ContentHash{};
  for (int j = 0; j < kContentLanes; ++j) hash->lanes[j] = kKeys.of[kFinalKeys + j] * kPrime2;
}

void AddToContentHash(ContentHash* hash, const unsigned char* bytes, std::size_t count) {
  // Stripes already taken, which places the next one in its block.
  uint64_t taken = (hash->bytes - hash->pending_count) / kContentStripe;
  hash->bytes += count;
  if (hash->pending_count != 0) {
    const std::size_t room = kContentStripe - hash->pending_count;
    const std::size_t part = count < room ? count : room;
    std::memcpy(hash->pending + hash->pending_count, bytes, part);
    hash->pending_count += static_cast<uint32_t>(part);
    bytes += part;
    count -= part;
    if (hash->pending_count < kContentStripe) return;
    TakeStripes(hash->lanes, hash->pending, 1, taken);
    ++taken;
    hash->pending_count = 0;
  }
  const std::size_t stripes = count / kContentStripe;
  TakeStripes(hash->lanes, bytes, stripes, taken);
  const std::size_t rest = count - stripes * kContentStripe;
  std::memcpy(hash->pending, bytes + stripes * kContentStripe, rest);
  hash->pending_count = static_cast<uint32_t>(rest);
}

uint64_t ContentHashValue(const ContentHash& hash) {
  uint64_t lanes[kContentLanes];
  std::memcpy(lanes, hash.lanes, sizeof lanes);
  // An unfinished stripe is taken with zeros after it; the count of bytes
  // below tells it from one that had those zeros.
  if (hash.pending_count != 0) {
    unsigned char last[kContentStripe] = {};
    std::memcpy(last, hash.pending, hash.pending_count);
    TakeStripes(lanes, last, 1, (hash.bytes - hash.pending_count) / kContentStripe);
  }
  // Each lane mixed on its own, one-to-one, so that a change in any single
  // lane always changes the sum; the lanes' keys tell them apart.
  uint64_t value = hash.bytes * kPrime1;
  for (int j = 0; j < kContentLanes; ++j) value += Mix(lanes[j] ^ kKeys.of[kFinalKeys + j]);
  return Mix(value);
}

}  // namespace kortab
