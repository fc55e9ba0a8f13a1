// An independent SHA-1 over plain bytes, for checking the library's digests
// and for sealing test files. Deliberately shaped unlike the library's own:
// it buffers partial blocks and pads at the end, as the textbook does.
#pragma once

#include <cstddef>
#include <string>

namespace kortab::test_support {

// The 20-byte SHA-1 of `size` bytes at `data`.
void ReferenceSha1(const void* data, std::size_t size, unsigned char digest[20]);

// The same digest as 40 uppercase hexadecimal digits.
std::string ReferenceSha1Hex(const void* data, std::size_t size);
std::string ReferenceSha1Hex(const std::string& bytes);

// `size` bytes of every value, 0x00 and 0x80..0xFF included, in no simple
// pattern, to digest.
std::string PseudoRandomBytes(std::size_t size);

}  // namespace kortab::test_support
