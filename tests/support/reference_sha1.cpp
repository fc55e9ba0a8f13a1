/*
 * Computes SHA-1 in plain, portable steps so that tests have an independent digest to compare
 * with, and generates repeatable test bytes. Whole 64-byte blocks are compressed straight from the
 * input, then the rest is padded in a local buffer and compressed into the same five-word state,
 * which is written out big-endian.
 */
#include "support/reference_sha1.h"

#include <cstdint>
#include <cstring>

namespace kortab::test_support {

namespace {

// n must lie between 1 and 31: at 0 the right shift would be by 32, which is undefined.
uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Compress(uint32_t h[5], const unsigned char block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    // Each byte is widened before the shift, since as a promoted int a byte from 0x80 up would
    // overflow at << 24.
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
           uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
  }
  for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    // Takes the bit of c where b has a 1 and the bit of d where it has a 0.
    if (i < 20) { f = d ^ (b & (c ^ d)); k = 0x5A827999; }
    else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
    else if (i < 60) { f = (b & c) | (d & (b | c)); k = 0x8F1BBCDC; }
    else { f = b ^ c ^ d; k = 0xCA62C1D6; }
    uint32_t t = Rol(a, 5) + f + e + k + w[i];
    // The order matters: each variable takes its neighbour's old value before that neighbour is
    // overwritten.
    e = d; d = c; c = Rol(b, 30); b = a; a = t;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
}

}  // namespace

void ReferenceSha1(const void* data, std::size_t size, unsigned char digest[20]) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t whole = size - size % 64;
  for (std::size_t i = 0; i < whole; i += 64) Compress(h, bytes + i);

  // Tail, 0x80, zeros, then the bit length big-endian: one or two blocks.
  unsigned char tail[128] = {};
  std::size_t rest = size - whole;
  // Skipped at 0 because `data` may then be null, which memcpy does not allow even for no bytes.
  if (rest > 0) std::memcpy(tail, bytes + whole, rest);
  tail[rest] = 0x80;
  // The 0x80 and the 8 length bytes need 9 bytes: a rest of 55 fills 64 exactly, while 56 needs a
  // second block.
  std::size_t tail_size = rest < 56 ? 64 : 128;
  uint64_t bits = uint64_t(size) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  for (std::size_t i = 0; i < tail_size; i += 64) Compress(h, tail + i);

  // Byte 5, for example, is h[1] >> 16, the second byte from the top of the second word.
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(h[i / 4] >> (24 - 8 * (i % 4)));
}

std::string ReferenceSha1Hex(const void* data, std::size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  unsigned char digest[20];
  ReferenceSha1(data, size, digest);
  std::string text;
  for (unsigned char byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::string ReferenceSha1Hex(const std::string& bytes) {
  return ReferenceSha1Hex(bytes.data(), bytes.size());
}

std::string PseudoRandomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 0x2545F491u;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short cycles. The
    // seed is fixed, so a shorter request is a prefix of a longer one.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace kortab::test_support
