#include "integrity/content_hash.h"

#include <cstring>

namespace kortab {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;

constexpr uint64_t RotateLeft(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// Little-endian whatever the machine, so the value never depends on it.
inline uint64_t Word(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

uint64_t Round(uint64_t lane, uint64_t word) { return RotateLeft(lane + word * kPrime2, 31) * kPrime1; }

void TakeStripes(ContentHash* hash, const unsigned char* bytes, std::size_t stripes) {
  uint64_t a = hash->lanes[0], b = hash->lanes[1], c = hash->lanes[2], d = hash->lanes[3];
  for (std::size_t s = 0; s < stripes; ++s, bytes += kContentStripe) {
    a = Round(a, Word(bytes));
    b = Round(b, Word(bytes + 8));
    c = Round(c, Word(bytes + 16));
    d = Round(d, Word(bytes + 24));
  }
  hash->lanes[0] = a, hash->lanes[1] = b, hash->lanes[2] = c, hash->lanes[3] = d;
}

}  // namespace

void StartContentHash(ContentHash* hash) {
  *hash = ContentHash{};
  hash->lanes[0] = kPrime1 + kPrime2;
  hash->lanes[1] = kPrime2;
  hash->lanes[2] = 0;
  hash->lanes[3] = 0 - kPrime1;
}

void AddToContentHash(ContentHash* hash, const unsigned char* bytes, std::size_t count) {
  hash->bytes += count;
  if (hash->pending_count != 0) {
    const std::size_t room = kContentStripe - hash->pending_count;
    const std::size_t taken = count < room ? count : room;
    std::memcpy(hash->pending + hash->pending_count, bytes, taken);
    hash->pending_count += static_cast<uint32_t>(taken);
    bytes += taken;
    count -= taken;
    if (hash->pending_count < kContentStripe) return;
    TakeStripes(hash, hash->pending, 1);
    hash->pending_count = 0;
  }
  const std::size_t stripes = count / kContentStripe;
  TakeStripes(hash, bytes, stripes);
  const std::size_t rest = count - stripes * kContentStripe;
  std::memcpy(hash->pending, bytes + stripes * kContentStripe, rest);
  hash->pending_count = static_cast<uint32_t>(rest);
}

uint64_t ContentHashValue(const ContentHash& hash) {
  uint64_t value = RotateLeft(hash.lanes[0], 1) + RotateLeft(hash.lanes[1], 7) + RotateLeft(hash.lanes[2], 12) +
                   RotateLeft(hash.lanes[3], 18);
  for (uint64_t lane : hash.lanes) value = (value ^ Round(0, lane)) * kPrime1 + kPrime4;
  value += hash.bytes;
  for (uint32_t i = 0; i < hash.pending_count; ++i) {
    value = RotateLeft(value ^ (hash.pending[i] * kPrime3), 11) * kPrime1;
  }
  // The last mix, so that every input bit reaches every output bit.
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  value *= kPrime3;
  value ^= value >> 32;
  return value;
}

}  // namespace kortab
