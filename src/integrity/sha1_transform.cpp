// Two forms of the SHA-1 compression function. The portable one keeps the
// message schedule in a ring of sixteen words and runs the 80 steps unrolled,
// renaming the five working variables instead of moving them. On x86 the
// SHA extensions do four steps an instruction; the processor and the system
// are asked once whether they can be used.
#include "integrity/sha1_transform.h"

#include <atomic>

#include "platform/platform.h"

#if KORTAB_SHA_EXTENSIONS
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kortab {

namespace {

inline uint32_t Rotate(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

// Step t of the 80: f is the step's logical function of b, c and d, k its
// constant; from step 16 on, the schedule word is made in place in the ring.
#define KORTAB_SHA1_WORD(t) \
  (w[(t) & 15] = Rotate(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
#define KORTAB_SHA1_STEP(a, b, c, d, e, f, k, word) \
  do {                                              \
    e += Rotate(a, 5) + (f) + (k) + (word);         \
    b = Rotate(b, 30);                              \
  } while (0)
#define KORTAB_SHA1_CHOOSE(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define KORTAB_SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
#define KORTAB_SHA1_MAJORITY(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// Five steps, after which the working variables are back in their places.
#define KORTAB_SHA1_FIVE(t, f, k, word)                     \
  KORTAB_SHA1_STEP(a, b, c, d, e, f(b, c, d), k, word(t));     \
  KORTAB_SHA1_STEP(e, a, b, c, d, f(a, b, c), k, word(t + 1)); \
  KORTAB_SHA1_STEP(d, e, a, b, c, f(e, a, b), k, word(t + 2)); \
  KORTAB_SHA1_STEP(c, d, e, a, b, f(d, e, a), k, word(t + 3)); \
  KORTAB_SHA1_STEP(b, c, d, e, a, f(c, d, e), k, word(t + 4))
#define KORTAB_SHA1_GIVEN(t) w[t]

void Sha1CompressPortable(uint32_t state[5], const uint32_t words[16]) {
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = words[t];
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

  KORTAB_SHA1_FIVE(0, KORTAB_SHA1_CHOOSE, 0x5A827999u, KORTAB_SHA1_GIVEN);
  KORTAB_SHA1_FIVE(5, KORTAB_SHA1_CHOOSE, 0x5A827999u, KORTAB_SHA1_GIVEN);
  KORTAB_SHA1_FIVE(10, KORTAB_SHA1_CHOOSE, 0x5A827999u, KORTAB_SHA1_GIVEN);
  KORTAB_SHA1_STEP(a, b, c, d, e, KORTAB_SHA1_CHOOSE(b, c, d), 0x5A827999u, w[15]);
  KORTAB_SHA1_STEP(e, a, b, c, d, KORTAB_SHA1_CHOOSE(a, b, c), 0x5A827999u, KORTAB_SHA1_WORD(16));
  KORTAB_SHA1_STEP(d, e, a, b, c, KORTAB_SHA1_CHOOSE(e, a, b), 0x5A827999u, KORTAB_SHA1_WORD(17));
  KORTAB_SHA1_STEP(c, d, e, a, b, KORTAB_SHA1_CHOOSE(d, e, a), 0x5A827999u, KORTAB_SHA1_WORD(18));
  KORTAB_SHA1_STEP(b, c, d, e, a, KORTAB_SHA1_CHOOSE(c, d, e), 0x5A827999u, KORTAB_SHA1_WORD(19));

  KORTAB_SHA1_FIVE(20, KORTAB_SHA1_PARITY, 0x6ED9EBA1u, KORTAB_SHA1_WORD);
  KORTAB_SHA1_FIVE(25, KORTAB_SHA1_PARITY, 0x6ED9EBA1u, KORTAB_SHA1_WORD);
  KORTAB_SHA1_FIVE(30, KORTAB_SHA1_PARITY, 0x6ED9EBA1u, KORTAB_SHA1_WORD);
  KORTAB_SHA1_FIVE(35, KORTAB_SHA1_PARITY, 0x6ED9EBA1u, KORTAB_SHA1_WORD);

  KORTAB_SHA1_FIVE(40, KORTAB_SHA1_MAJORITY, 0x8F1BBCDCu, KORTAB_SHA1_WORD);
  KORTAB_SHA1_FIVE(45, KORTAB_SHA1_MAJORITY, 0x8F1BBCDCu, KORTAB_SHA1_WORD);
  KORTAB_SHA1_FIVE(50, KORTAB_SHA1_MAJORITY, 0x8F1BBCDCu, KORTAB_SHA1_WORD);
  KORTAB_SHA1_FIVE(55, KORTAB_SHA1_MAJORITY, 0x8F1BBCDCu, KORTAB_SHA1_WORD);

  KORTAB_SHA1_FIVE(60, KORTAB_SHA1_PARITY, 0xCA62C1D6u, KORTAB_SHA1_WORD);
  KORTAB_SHA1_FIVE(65, KORTAB_SHA1_PARITY, 0xCA62C1D6u, KORTAB_SHA1_WORD);
  KORTAB_SHA1_FIVE(70, KORTAB_SHA1_PARITY, 0xCA62C1D6u, KORTAB_SHA1_WORD);
  KORTAB_SHA1_FIVE(75, KORTAB_SHA1_PARITY, 0xCA62C1D6u, KORTAB_SHA1_WORD);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

#undef KORTAB_SHA1_GIVEN
#undef KORTAB_SHA1_FIVE
#undef KORTAB_SHA1_MAJORITY
#undef KORTAB_SHA1_PARITY
#undef KORTAB_SHA1_CHOOSE
#undef KORTAB_SHA1_STEP
#undef KORTAB_SHA1_WORD

#if KORTAB_SHA_EXTENSIONS

namespace {

// 0 not asked yet, 1 absent, 2 present. Asking twice is harmless, so a plain
// relaxed store is enough when two threads race to the first digest.
std::atomic<int> g_sha_extensions{0};

// The same steps at both widths. The registers first: the form below works
// in the SSE registers, which a 32-bit system may not keep for each thread
// (x86-64 always does), and the system says whether it does without a
// cpuid. Then the system's record when it keeps one; otherwise two leaves,
// each asked once: leaf 0 for the highest leaf there is, since a processor
// that lacks leaf 7 answers it with another leaf's bits, and leaf 7 for the
// SHA extensions. The form needs nothing more than SSE2, which every
// processor with the SHA extensions has, so leaf 1 is not asked. Each cpuid
// costs microseconds in a virtual machine, where it traps, and a library
// loaded afresh asks again.
bool AskProcessor() {
  if (!platform::SseRegistersUsable()) return false;
  const platform::ProcessorAnswer known = platform::KnownShaExtensions();
  if (known != platform::ProcessorAnswer::kUnknown) return known == platform::ProcessorAnswer::kPresent;
  unsigned highest = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, highest, ebx, ecx, edx);
  if (highest < 7) return false;
  unsigned eax = 0;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & bit_SHA) != 0;
}

}  // namespace

bool Sha1ShaExtensionsAvailable() {
  int known = g_sha_extensions.load(std::memory_order_relaxed);
  if (known == 0) {
    known = AskProcessor() ? 2 : 1;
    g_sha_extensions.store(known, std::memory_order_relaxed);
  }
  return known == 2;
}

// Four steps a group, twenty groups. Group g takes its four schedule words
// from message register g % 4; while it runs, the registers of the groups to
// come are extended (sha1msg1, the XOR, sha1msg2), and the fifth working
// variable of the next group is made from this group's first (sha1nexte).
// The words sit in the registers first word highest, as the instructions
// want them; the context's words are big-endian values already, so only their
// order within each register is reversed.
#define KORTAB_SHA1_GROUP(g)                                                           \
  do {                                                                                 \
    if ((g) == 0) {                                                                    \
      e[0] = _mm_add_epi32(e[0], m[0]);                                                \
    } else {                                                                           \
      e[(g) % 2] = _mm_sha1nexte_epu32(e[(g) % 2], m[(g) % 4]);                         \
    }                                                                                  \
    e[((g) + 1) % 2] = abcd;                                                           \
    if ((g) >= 3 && (g) <= 18) m[((g) + 1) % 4] = _mm_sha1msg2_epu32(m[((g) + 1) % 4], m[(g) % 4]); \
    abcd = _mm_sha1rnds4_epu32(abcd, e[(g) % 2], (g) / 5);                            \
    if ((g) >= 1 && (g) <= 16) m[((g) + 3) % 4] = _mm_sha1msg1_epu32(m[((g) + 3) % 4], m[(g) % 4]); \
    if ((g) >= 2 && (g) <= 17) m[((g) + 2) % 4] = _mm_xor_si128(m[((g) + 2) % 4], m[(g) % 4]); \
  } while (0)

__attribute__((target("sha"))) KORTAB_ALIGN_OWN_STACK
void Sha1CompressShaExtensions(uint32_t state[5], const uint32_t words[16]) {
  constexpr int kReverse = 0x1B;  // lanes 3 2 1 0 become 0 1 2 3
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), kReverse);
  const __m128i abcd_before = abcd;
  const __m128i e_before = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  __m128i e[2] = {e_before, _mm_setzero_si128()};
  __m128i m[4];
  for (int k = 0; k < 4; ++k) {
    m[k] = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * k)), kReverse);
  }

  KORTAB_SHA1_GROUP(0);
  KORTAB_SHA1_GROUP(1);
  KORTAB_SHA1_GROUP(2);
  KORTAB_SHA1_GROUP(3);
  KORTAB_SHA1_GROUP(4);
  KORTAB_SHA1_GROUP(5);
  KORTAB_SHA1_GROUP(6);
  KORTAB_SHA1_GROUP(7);
  KORTAB_SHA1_GROUP(8);
  KORTAB_SHA1_GROUP(9);
  KORTAB_SHA1_GROUP(10);
  KORTAB_SHA1_GROUP(11);
  KORTAB_SHA1_GROUP(12);
  KORTAB_SHA1_GROUP(13);
  KORTAB_SHA1_GROUP(14);
  KORTAB_SHA1_GROUP(15);
  KORTAB_SHA1_GROUP(16);
  KORTAB_SHA1_GROUP(17);
  KORTAB_SHA1_GROUP(18);
  KORTAB_SHA1_GROUP(19);

  e[0] = _mm_sha1nexte_epu32(e[0], e_before);
  abcd = _mm_add_epi32(abcd, abcd_before);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, kReverse));
  state[4] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(e[0], 12)));
}

#undef KORTAB_SHA1_GROUP

void Sha1Compress(uint32_t state[5], const uint32_t words[16]) {
  if (Sha1ShaExtensionsAvailable()) {
    Sha1CompressShaExtensions(state, words);
  } else {
    Sha1CompressPortable(state, words);
  }
}

#else

void Sha1Compress(uint32_t state[5], const uint32_t words[16]) { Sha1CompressPortable(state, words); }

#endif

}  // namespace kortab
