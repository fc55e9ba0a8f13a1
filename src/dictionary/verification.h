// The loader's end-of-file step for the dictionary file: the file is opened a
// second time, its first N bytes are digested and the store's Checksum label
// must carry that digest.
#pragma once

#include <cstdint>

#include "dictionary/store.h"
#include "integrity/checksum.h"
#include "platform/platform.h"

namespace kortab {

// The working areas of one digest, from AllocateArea. TAB_OK, or
// TAB_ERR_MEMORY with every area released again.
uint16_t AllocateDigestAreas(DigestAreas* areas);
void ReleaseDigestAreas(DigestAreas* areas);

// The SHA-1 of the first `n` bytes of `stream`, read from where it stands,
// with areas of its own. TAB_OK, TAB_ERR_READ, TAB_ERR_MEMORY, or
// TAB_ERR_CHECKSUM when the stream holds fewer than `n` bytes.
uint16_t DigestStreamPrefix(platform::Stream* stream, uint32_t n, unsigned char* digest);

// Opens the dictionary file again and digests its first `n` bytes into
// `digest`; *length becomes 20. TAB_OK, TAB_ERR_FILE_OPEN, TAB_ERR_READ,
// TAB_ERR_MEMORY or TAB_ERR_CHECKSUM. The areas are taken before the file is
// opened, so a want of memory leaves the file unopened.
uint16_t ComputeDictionaryDigest(unsigned char* digest, uint16_t* length, uint32_t n);

// The verification of a file read to its end with `n` bytes in front of its
// Checksum row: TAB_OK when the store's Checksum label carries the digest of
// those bytes, otherwise the code to fall back with.
uint16_t VerifyDictionaryFile(const DictionaryStore* store, uint32_t n);

}  // namespace kortab
