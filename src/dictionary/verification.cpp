#include "dictionary/verification.h"

#include "dictionary/file_source.h"
#include "dictionary/text_format.h"
#include "kortab.h"

namespace kortab {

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

void ReleaseDigestAreas(DigestAreas* areas) {
  ReleaseArea(&areas->context);
  ReleaseArea(&areas->buffer);
  ReleaseArea(&areas->block);
  ReleaseArea(&areas->piece_text);
  ReleaseArea(&areas->digest_text);
  ReleaseArea(&areas->scratch);
}

uint16_t DigestStreamPrefix(platform::Stream* stream, uint32_t n, unsigned char* digest) {
  DigestAreas areas;
  uint16_t result = AllocateDigestAreas(&areas);
  if (result != TAB_OK) return result;
  result = DigestStream(&areas, stream, n, digest);
  ReleaseDigestAreas(&areas);
  return result;
}

uint16_t ComputeDictionaryDigest(unsigned char* digest, uint16_t* length, uint32_t n) {
  *length = kDigestSize;
  DigestAreas areas;
  uint16_t result = AllocateDigestAreas(&areas);
  if (result != TAB_OK) return result;

  platform::Stream* stream = OpenDictionaryFile("rb");
  if (stream == nullptr) {
    ReleaseDigestAreas(&areas);
    return TAB_ERR_FILE_OPEN;
  }
  result = DigestStream(&areas, stream, n, digest);
  // A failed close after a digest still refuses the file: what was read may not be what is there.
  uint16_t closed = CloseDictionaryFile(stream);
  ReleaseDigestAreas(&areas);
  return result != TAB_OK ? result : closed;
}

uint16_t VerifyDictionaryFile(const DictionaryStore* store, uint32_t n) {
  // The count of the bytes in front of the Checksum row is 16 bits wide, and
  // the second reading digests that many, as it always has, so that its own
  // faults give their codes. Past 65,535 bytes that digest covers less than
  // the rows in front of the Checksum row, and the file is refused whatever
  // the comparison would say.
  unsigned char digest[kDigestSize];
  uint16_t length = kDigestSize;
  uint16_t result = ComputeDictionaryDigest(digest, &length, static_cast<uint16_t>(n));
  if (result != TAB_OK) return result;
  if (n > kMaxDigestedBytes) return TAB_ERR_CHECKSUM;
  return MatchChecksum(FindChecksumLabel(store), digest, length) == ChecksumMatch::kMatches
             ? TAB_OK
             : TAB_ERR_CHECKSUM;
}

}  // namespace kortab
