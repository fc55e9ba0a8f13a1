// The digest of a dictionary file's leading bytes, and the Checksum label that
// must carry it. It knows streams and texts only: the loader opens the
// file, takes the working areas and finds the label, and hands them over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "integrity/content_hash.h"
#include "integrity/sha1.h"
#include "platform/platform.h"

namespace kortab {

constexpr uint16_t kDigestSize = 20;
constexpr std::size_t kDigestChunkSize = 8192;

// The Checksum label: this prefix, which the comparison does not examine, then
// the digest as 40 hexadecimal digits.
inline constexpr char kChecksumLabelPrefix[] = "SHA-1 : ";
constexpr std::size_t kChecksumLabelPrefixLength = sizeof kChecksumLabelPrefix - 1;

// Hexadecimal text is uppercase everywhere: the pieces fed to SHA-1, the
// digest text and the digits of the Checksum label.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The working areas of one digest, owned by the caller.
constexpr std::size_t kPieceTextSize = 129;   // one 64-byte piece as 128 digits, and the NUL
constexpr std::size_t kDigestTextSize = 512;  // receives the 40 digest digits and the NUL
struct DigestAreas {
  Sha1Context* context;
  unsigned char* buffer;  // kDigestChunkSize bytes
  Sha1Block* block;
  char* piece_text;       // kPieceTextSize
  char* digest_text;      // kDigestTextSize
  Sha1Text* scratch;
};

// Writes `count` bytes as uppercase hexadecimal text, high four bits first,
// and its NUL: `text` holds 2 * count + 1 characters. The one writer of the
// pieces fed to SHA-1 and of a digest's 40 digits.
void WriteHexText(const unsigned char* bytes, uint16_t count, char* text);
// The same in the given form (integrity/sha1.h), which must be available.
void WriteHexTextWith(const unsigned char* bytes, uint16_t count, char* text, Sha1Form form);

// Reads up to *count bytes; *count becomes the number read. TAB_ERR_READ when
// the stream's error indicator is set afterwards, TAB_OK otherwise.
uint16_t ReadStreamChunk(platform::Stream* stream, unsigned char* buffer, uint16_t* count);

// The SHA-1 of the next `n` bytes of `stream` into `digest` (kDigestSize
// bytes), in the caller's areas. TAB_OK, TAB_ERR_READ, or TAB_ERR_CHECKSUM when
// the stream ends before `n` bytes. With `whole`, a started hash, the stream
// is read on to its end and every byte read goes into `whole` too.
uint16_t Sha1OfStreamPrefix(DigestAreas* areas, platform::Stream* stream, uint32_t n, unsigned char* digest,
                            ContentHash* whole = nullptr);

// What the comparison of a Checksum label with a digest found.
enum class ChecksumMatch : uint16_t {
  kMatches,
  kNoRow,            // there is no label: the file has no Checksum row
  kShortLabel,       // the label has fewer than eight characters
  kDifferentDigest,  // from its ninth character on, the label is not the digest
};

// Compares `label` (null when there is no Checksum row), from its ninth
// character, with the first `length` bytes of `digest` (at most kDigestSize)
// in uppercase hexadecimal: they match when the label holds those digits and
// nothing more.
ChecksumMatch MatchChecksum(const char* label, const unsigned char* digest, uint16_t length);

}  // namespace kortab
