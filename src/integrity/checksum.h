// Verification of a dictionary file against the digest in its Checksum row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictionary/store.h"
#include "platform/platform.h"

namespace kortab {

constexpr uint16_t kDigestSize = 20;
constexpr std::size_t kDigestChunkSize = 8192;
// The most bytes in front of the Checksum row that a file may have.
constexpr uint32_t kMaxDigestedBytes = 65535;

// Reads up to *count bytes; *count becomes the number read. TAB_ERR_READ when
// the stream's error indicator is set afterwards, TAB_OK otherwise.
uint16_t ReadDictionaryBlock(platform::Stream* stream, unsigned char* buffer, uint16_t* count);

// The SHA-1 of the first `n` bytes of `stream`, read from where it stands.
// TAB_OK, TAB_ERR_READ, TAB_ERR_MEMORY, or TAB_ERR_CHECKSUM when the stream
// holds fewer than `n` bytes.
uint16_t DigestStreamPrefix(platform::Stream* stream, uint32_t n, unsigned char* digest);

// Opens the dictionary file again and digests its first `n` bytes into
// `digest`; *length becomes 20. TAB_OK, TAB_ERR_FILE_OPEN, TAB_ERR_READ,
// TAB_ERR_MEMORY or TAB_ERR_CHECKSUM.
uint16_t ComputeDictionaryDigest(unsigned char* digest, uint16_t* length, uint32_t n);

// The label of the first row, in file order, whose code is "Checksum"; null when none.
const char* FindChecksumLabel(const DictionaryStore* store);

// Whether the Checksum label, from its ninth character, is the digest in
// uppercase hexadecimal and nothing more.
bool MatchChecksum(const DictionaryStore* store, const unsigned char* digest, uint16_t length);

// The loader's end-of-file step for a file holding `n` bytes in front of its
// Checksum row: TAB_OK when it verifies, otherwise the code to fall back with.
uint16_t VerifyDictionaryFile(const DictionaryStore* store, uint32_t n);

}  // namespace kortab
