// A fast 64-bit hash of a file's bytes, taken as they stream by, so that a
// load can tell whether its two readings of the dictionary file saw the same
// bytes. It guards against a file that changes under a load, not against
// anyone forging one: that is the Checksum row's work. The value depends on
// the bytes alone, however they are split into pieces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kortab {

constexpr std::size_t kContentStripe = 32;  // bytes taken by one round of the four lanes

struct ContentHash {
  uint64_t lanes[4];
  uint64_t bytes;                        // every byte taken so far
  unsigned char pending[kContentStripe]; // the bytes of an unfinished stripe
  uint32_t pending_count;
};

void StartContentHash(ContentHash* hash);
void AddToContentHash(ContentHash* hash, const unsigned char* bytes, std::size_t count);
// The hash of every byte taken; `hash` may go on taking bytes afterwards.
uint64_t ContentHashValue(const ContentHash& hash);

}  // namespace kortab
