// A stream's first N bytes go through SHA-1 as hexadecimal pieces, and the
// digest is compared with a Checksum label.
#include "integrity/checksum.h"

#include <cstring>

#include "integrity/sha1_transform.h"
#include "kortab.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if KORTAB_SHA_EXTENSIONS
#include <immintrin.h>
#endif

namespace kortab {

namespace {

constexpr uint16_t kPieceSize = 64;
static_assert(kDigestChunkSize % kPieceSize == 0, "a full chunk is whole pieces");
static_assert(kDigestChunkSize <= UINT16_MAX, "a chunk's count is 16 bits wide");
static_assert(kPieceTextSize == 2 * kPieceSize + 1, "a piece's text is its digits and the NUL");
static_assert(kDigestTextSize >= kSha1DigestTextSize && kSha1DigestTextSize == 2 * kDigestSize + 1,
              "the digest text holds the 40 digits and the NUL");

// The two digits of every byte value, high four bits first, from kHexDigits.
constexpr struct HexPairs {
  char of[256][2];
  constexpr HexPairs() : of() {
    for (int v = 0; v < 256; ++v) {
      of[v][0] = kHexDigits[v >> 4];
      of[v][1] = kHexDigits[v & 0x0F];
    }
  }
} kHexPairs;

void UpdatePieces(DigestAreas* areas, const unsigned char* bytes, uint16_t pieces) {
  const Sha1Form form = Sha1FastestForm();
  for (uint16_t p = 0; p < pieces; ++p) {
    WriteHexTextWith(bytes + p * kPieceSize, kPieceSize, areas->piece_text, form);
    Sha1UpdatePieceText(areas->context, areas->block, areas->piece_text, 2 * kPieceSize, areas->scratch, form);
  }
}

// Each form below writes `sixteens` runs of sixteen bytes as 32 digits each,
// and gives the number of bytes written.
#if defined(__SSE2__)
// Each four-bit value v becomes "0" + v, and 7 more from 10 on, which is kHexDigits.
uint16_t WriteHexSixteensSse2(const unsigned char* bytes, uint16_t sixteens, char* text) {
  const __m128i low_bits = _mm_set1_epi8(0x0F);
  auto digits = [](__m128i values) {
    const __m128i above_nine = _mm_cmpgt_epi8(values, _mm_set1_epi8(9));
    return _mm_add_epi8(_mm_add_epi8(values, _mm_set1_epi8('0')), _mm_and_si128(above_nine, _mm_set1_epi8(7)));
  };
  for (uint16_t s = 0; s < sixteens; ++s, bytes += 16, text += 32) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i high = digits(_mm_and_si128(_mm_srli_epi16(chunk, 4), low_bits));
    const __m128i low = digits(_mm_and_si128(chunk, low_bits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text), _mm_unpacklo_epi8(high, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 16), _mm_unpackhi_epi8(high, low));
  }
  return static_cast<uint16_t>(16 * sixteens);
}
#endif

#if KORTAB_SHA_EXTENSIONS
// Each four-bit value looks its digit up in kHexDigits, sixteen at a time.
__attribute__((target("ssse3"))) KORTAB_ALIGN_OWN_STACK
uint16_t WriteHexSixteensSsse3(const unsigned char* bytes, uint16_t sixteens, char* text) {
  const __m128i low_bits = _mm_set1_epi8(0x0F);
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits));
  for (uint16_t s = 0; s < sixteens; ++s, bytes += 16, text += 32) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(chunk, 4), low_bits));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(chunk, low_bits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text), _mm_unpacklo_epi8(high, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 16), _mm_unpackhi_epi8(high, low));
  }
  return static_cast<uint16_t>(16 * sixteens);
}
#endif

int DigitValue(char digit) {
  int value = digit - '0';
  return value > 9 ? value - 7 : value;
}

}  // namespace

void WriteHexText(const unsigned char* bytes, uint16_t count, char* text) {
  WriteHexTextWith(bytes, count, text, Sha1FastestForm());
}

void WriteHexTextWith(const unsigned char* bytes, uint16_t count, char* text, Sha1Form form) {
  uint16_t i = 0;
  switch (form) {
#if KORTAB_SHA_EXTENSIONS
    case Sha1Form::kSsse3:
      i = WriteHexSixteensSsse3(bytes, count / 16, text);
      break;
#endif
#if defined(__SSE2__)
    case Sha1Form::kSse2:
      i = WriteHexSixteensSse2(bytes, count / 16, text);
      break;
#endif
    default:
      break;
  }
  for (; i < count; ++i) std::memcpy(text + 2 * i, kHexPairs.of[bytes[i]], 2);
  text[2 * count] = '\0';
}

uint16_t ReadStreamChunk(platform::Stream* stream, unsigned char* buffer, uint16_t* count) {
  std::size_t read = platform::ReadStreamBlock(stream, buffer, *count);
  *count = static_cast<uint16_t>(read);
  return platform::StreamHasError(stream) ? TAB_ERR_READ : TAB_OK;
}

// The file's bytes travel to SHA-1 as hexadecimal text, since SHA-1 here takes
// each piece as 128 digits and gives the digest as 40 (integrity/sha1.h); it
// decodes the digits back into the bytes, so the digest is the bytes' own and
// the round trip costs only a little time.
uint16_t Sha1OfStreamPrefix(DigestAreas* areas, platform::Stream* stream, uint32_t n, unsigned char* digest,
                            ContentHash* whole) {
  Sha1Init(areas->context);
  uint32_t before = 0;  // bytes of the chunks already digested
  for (;;) {
    uint16_t count = kDigestChunkSize;
    if (ReadStreamChunk(stream, areas->buffer, &count) != TAB_OK) return TAB_ERR_READ;
    if (whole != nullptr) AddToContentHash(whole, areas->buffer, count);

    // Full width: before + 8192 cannot wrap.
    if (count == kDigestChunkSize && before + kDigestChunkSize <= n) {
      UpdatePieces(areas, areas->buffer, kDigestChunkSize / kPieceSize);
      before += kDigestChunkSize;
      continue;
    }

    // The last chunk. When it came back full the file goes on past the N
    // bytes; those that follow are simply not digested.
    uint32_t wanted = n - before;
    // The file shrank since the loader read it: unread bytes never enter a digest.
    if (count < wanted) return TAB_ERR_CHECKSUM;
    uint16_t pieces = static_cast<uint16_t>(wanted / kPieceSize);
    UpdatePieces(areas, areas->buffer, pieces);
    WriteHexText(areas->buffer + pieces * kPieceSize, static_cast<uint16_t>(wanted % kPieceSize),
                   areas->piece_text);
    Sha1FinishText(areas->context, areas->block, areas->piece_text, areas->digest_text, areas->scratch);
    // A full chunk may have more of the file after it.
    while (whole != nullptr && count == kDigestChunkSize) {
      if (ReadStreamChunk(stream, areas->buffer, &count) != TAB_OK) return TAB_ERR_READ;
      AddToContentHash(whole, areas->buffer, count);
    }
    break;
  }

  for (uint16_t k = 0; k < kDigestSize; ++k) {
    int first = DigitValue(areas->digest_text[2 * k]);
    int second = DigitValue(areas->digest_text[2 * k + 1]);
    digest[k] = static_cast<unsigned char>((first * 16 + second) & 0xFF);
  }
  return TAB_OK;
}

ChecksumMatch MatchChecksum(const char* label, const unsigned char* digest, uint16_t length) {
  if (label == nullptr) return ChecksumMatch::kNoRow;
  for (std::size_t i = 0; i < kChecksumLabelPrefixLength; ++i) {
    if (label[i] == '\0') return ChecksumMatch::kShortLabel;
  }

  char expected[2 * kDigestSize + 1];
  WriteHexText(digest, length < kDigestSize ? length : kDigestSize, expected);

  // Up to and including the terminators; the first difference stops the walk,
  // so the label is never read past its own NUL.
  const char* found = label + kChecksumLabelPrefixLength;
  for (int i = 0;; ++i) {
    if (found[i] != expected[i]) return ChecksumMatch::kDifferentDigest;
    if (found[i] == '\0') return ChecksumMatch::kMatches;
  }
}

}  // namespace kortab
