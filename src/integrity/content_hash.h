// A fast 64-bit hash of a file's bytes, taken as they stream by, so that a
// load can tell whether its two readings of the dictionary file saw the same
// bytes. It guards against a file that changes under a load, not against
// anyone forging one: that is the Checksum row's work. The value depends on
// the bytes alone, however they are split into pieces, and is the same on
// every target; it is compared within one load and never kept.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kortab {

constexpr std::size_t kContentStripe = 64;  // bytes taken by one round of the lanes
constexpr int kContentLanes = 8;           // 64-bit sums, one for each 8 bytes of a stripe

struct ContentHash {
  uint64_t lanes[kContentLanes];
  uint64_t bytes;                         // every byte taken so far
  unsigned char pending[kContentStripe];  // the bytes of an unfinished stripe
  uint32_t pending_count;
};

void StartContentHash(ContentHash* hash);
void AddToContentHash(ContentHash* hash, const unsigned char* bytes, std::size_t count);
// The hash of every byte taken; `hash` may go on taking bytes afterwards.
uint64_t ContentHashValue(const ContentHash& hash);

// The two forms of the round over whole stripes, which leave the same lanes:
// plain C++ on every target, and on x86-64 SSE2 beside the general
// registers, which AddToContentHash then takes. `first` is the number of stripes taken before
// these. Exposed so that the tests can hold the forms to each other.
void TakeContentStripesPortable(uint64_t lanes[kContentLanes], const unsigned char* bytes, std::size_t stripes,
                                uint64_t first);
#if defined(__SSE2__) && defined(__x86_64__)
#define KORTAB_CONTENT_HASH_SSE2 1
void TakeContentStripesSse2(uint64_t lanes[kContentLanes], const unsigned char* bytes, std::size_t stripes,
                            uint64_t first);
#else
#define KORTAB_CONTENT_HASH_SSE2 0
#endif

}  // namespace kortab
