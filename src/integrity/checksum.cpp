// The dictionary file's second reading: its first N bytes go through SHA-1 as
// hexadecimal pieces and the digest is compared with the Checksum row's label.
#include "integrity/checksum.h"

#include <cstdio>

#include "dictionary/file_source.h"
#include "dictionary/line_reader.h"
#include "kortab.h"
#include "integrity/sha1.h"

namespace kortab {

namespace {

constexpr uint16_t kPieceSize = 64;
constexpr std::size_t kPieceTextSize = 2 * kPieceSize + 1;
constexpr std::size_t kDigestTextSize = 512;
constexpr int kLabelPrefixLength = 8;  // "SHA-1 : ", not examined

// The working areas of one digest, all from AllocateArea.
struct DigestAreas {
  Sha1Context* context;
  unsigned char* buffer;
  Sha1Block* block;
  char* piece_text;
  char* digest_text;
  Sha1Text* scratch;
};

void ReleaseDigestAreas(DigestAreas* areas) {
  ReleaseArea(&areas->context);
  ReleaseArea(&areas->buffer);
  ReleaseArea(&areas->block);
  ReleaseArea(&areas->piece_text);
  ReleaseArea(&areas->digest_text);
  ReleaseArea(&areas->scratch);
}

uint16_t AllocateDigestAreas(DigestAreas* areas) {
  *areas = DigestAreas{};
  if (AllocateArea(&areas->context, sizeof(Sha1Context)) != TAB_OK ||
      AllocateArea(&areas->buffer, kDigestChunkSize) != TAB_OK ||
      AllocateArea(&areas->block, sizeof(Sha1Block)) != TAB_OK ||
      AllocateArea(&areas->piece_text, kPieceTextSize) != TAB_OK ||
      AllocateArea(&areas->digest_text, kDigestTextSize) != TAB_OK ||
      AllocateArea(&areas->scratch, sizeof(Sha1Text)) != TAB_OK) {
    ReleaseDigestAreas(areas);
    return TAB_ERR_MEMORY;
  }
  return TAB_OK;
}

// Writes `count` bytes (at most 64) as uppercase hexadecimal text with its NUL.
void WritePieceText(const unsigned char* bytes, uint16_t count, char* text) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (uint16_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  text[2 * count] = '\0';
}

void UpdatePieces(DigestAreas* areas, const unsigned char* bytes, uint16_t pieces) {
  for (uint16_t p = 0; p < pieces; ++p) {
    WritePieceText(bytes + p * kPieceSize, kPieceSize, areas->piece_text);
    Sha1UpdateText(areas->context, areas->block, areas->piece_text, areas->scratch);
  }
}

int DigitValue(char digit) {
  int value = digit - '0';
  return value > 9 ? value - 7 : value;
}

// The digest of the stream's next `n` bytes, in areas already allocated.
uint16_t DigestWithAreas(platform::Stream* stream, uint32_t n, unsigned char* digest, DigestAreas* areas) {
  Sha1Init(areas->context);
  uint32_t before = 0;  // bytes of the chunks already digested
  for (;;) {
    uint16_t count = kDigestChunkSize;
    if (ReadDictionaryBlock(stream, areas->buffer, &count) != TAB_OK) return TAB_ERR_READ;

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
    WritePieceText(areas->buffer + pieces * kPieceSize, static_cast<uint16_t>(wanted % kPieceSize),
                   areas->piece_text);
    Sha1FinishText(areas->context, areas->block, areas->piece_text, areas->digest_text, areas->scratch);
    break;
  }

  for (uint16_t k = 0; k < kDigestSize; ++k) {
    int first = DigitValue(areas->digest_text[2 * k]);
    int second = DigitValue(areas->digest_text[2 * k + 1]);
    digest[k] = static_cast<unsigned char>((first * 16 + second) & 0xFF);
  }
  return TAB_OK;
}

}  // namespace

uint16_t ReadDictionaryBlock(platform::Stream* stream, unsigned char* buffer, uint16_t* count) {
  std::size_t read = platform::ReadStreamBlock(stream, buffer, *count);
  *count = static_cast<uint16_t>(read);
  return platform::StreamHasError(stream) ? TAB_ERR_READ : TAB_OK;
}

uint16_t DigestStreamPrefix(platform::Stream* stream, uint32_t n, unsigned char* digest) {
  DigestAreas areas;
  uint16_t result = AllocateDigestAreas(&areas);
  if (result != TAB_OK) return result;
  result = DigestWithAreas(stream, n, digest, &areas);
  ReleaseDigestAreas(&areas);
  return result;
}

uint16_t ComputeDictionaryDigest(unsigned char* digest, uint16_t* length, uint32_t n) {
  *length = kDigestSize;
  // The areas come first, so that a want of memory leaves the file unopened.
  DigestAreas areas;
  uint16_t result = AllocateDigestAreas(&areas);
  if (result != TAB_OK) return result;

  platform::Stream* stream = OpenDictionaryFile("rb");
  if (stream == nullptr) {
    ReleaseDigestAreas(&areas);
    return TAB_ERR_FILE_OPEN;
  }
  result = DigestWithAreas(stream, n, digest, &areas);
  // A failed close after a digest still refuses the file: what was read may not be what is there.
  uint16_t closed = CloseDictionaryFile(stream);
  ReleaseDigestAreas(&areas);
  return result != TAB_OK ? result : closed;
}

const char* FindChecksumLabel(const DictionaryStore* store) {
  const RowNode* row = FindRowByCode(store, kChecksumCode);
  return row != nullptr ? row->label : nullptr;
}

bool MatchChecksum(const DictionaryStore* store, const unsigned char* digest, uint16_t length) {
  const char* label = FindChecksumLabel(store);
  if (label == nullptr) return false;
  for (int i = 0; i < kLabelPrefixLength; ++i) {
    if (label[i] == '\0') return false;
  }

  char expected[2 * kDigestSize + 1];
  expected[0] = '\0';
  if (length > kDigestSize) length = kDigestSize;
  for (uint16_t k = 0; k < length; ++k) {
    std::snprintf(expected + 2 * k, 3, "%02X", static_cast<unsigned>(digest[k]));
  }

  // Up to and including the terminators; the first difference stops the walk,
  // so the label is never read past its own NUL.
  const char* found = label + kLabelPrefixLength;
  for (int i = 0;; ++i) {
    if (found[i] != expected[i]) return false;
    if (found[i] == '\0') return true;
  }
}

uint16_t VerifyDictionaryFile(const DictionaryStore* store, uint32_t n) {
  // A count past 65,535 could only come from a file whose digest would not
  // cover everything in front of its Checksum row.
  if (n > kMaxDigestedBytes) return TAB_ERR_CHECKSUM;
  unsigned char digest[kDigestSize];
  uint16_t length = kDigestSize;
  uint16_t result = ComputeDictionaryDigest(digest, &length, n);
  if (result != TAB_OK) return result;
  return MatchChecksum(store, digest, length) ? TAB_OK : TAB_ERR_CHECKSUM;
}

}  // namespace kortab
