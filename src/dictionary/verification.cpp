#include "dictionary/verification.h"

#include "dictionary/file_source.h"
#include "dictionary/text_format.h"
#include "kortab.h"

namespace kortab {

static_assert(kMaxDigestedBytes == UINT16_MAX, "past the limit, the second reading digests the count's low 16 bits");
// The rows in front of a Checksum row that can verify fit in the pool, the
// last block of each run left short by a record at most.
static_assert(kMaxPoolBlocks * (kPoolBlockSize - (kLineRecordSize - 1)) >= kMaxDigestedBytes,
              "a file that can verify never fills the pool with its counted rows");

namespace {

void ReleaseDigestAreas(DigestAreas* areas) {
  ReleaseArea(&areas->context);
  ReleaseArea(&areas->buffer);
  ReleaseArea(&areas->block);
  ReleaseArea(&areas->piece_text);
  ReleaseArea(&areas->digest_text);
  ReleaseArea(&areas->scratch);
}

// The working areas of one digest, from AllocateArea. TAB_OK, or
// TAB_ERR_MEMORY with every area released again.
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

}  // namespace

namespace {

platform::FileIdentity IdentityNow(platform::Stream* stream) {
  platform::FileIdentity now;
  platform::IdentifyStream(stream, &now);
  return now;
}

}  // namespace

SecondReading ComputeDictionaryDigest(const DictionaryFile& file, uint32_t n, unsigned char* digest,
                                      const FileSeen* first) {
  DigestAreas areas;
  if (AllocateDigestAreas(&areas) != TAB_OK) return SecondReading::kNoMemory;

  platform::Stream* opened = OpenDictionaryFile(file);
  if (opened == nullptr) {
    ReleaseDigestAreas(&areas);
    return SecondReading::kCannotOpen;
  }
  platform::Stream* stream = opened;
  bool changed = false;
  if (first != nullptr) {
    const platform::FileIdentity found = IdentityNow(opened);
    if (!platform::SameFile(first->identity, found) && first->stream != nullptr) {
      // The name now leads to another file, whole, as a rename puts it; the
      // one whose rows were stored is still open and still whole. The other
      // is not read, so its close cannot matter.
      (void)CloseDictionaryFile(opened);
      opened = nullptr;
      stream = first->stream;
      changed = !platform::RewindStream(stream);
    } else {
      changed = !platform::SameIdentity(first->identity, found);
    }
  }
  uint16_t result = TAB_OK;
  if (!changed) {
    ContentHash whole;
    StartContentHash(&whole);
    result = Sha1OfStreamPrefix(&areas, stream, n, digest, first != nullptr ? &whole : nullptr);
    // Times alone miss a write within one tick of the system's clock: the
    // bytes must be the first reading's own, and so is the Checksum row
    // that the digest is matched against.
    changed = first != nullptr && result != TAB_ERR_READ &&
              (!platform::UnwrittenSince(first->identity, IdentityNow(stream)) || whole.bytes != first->bytes ||
               ContentHashValue(whole) != first->content);
  }
  // The first reading's stream is the loader's to close.
  const bool closed = opened == nullptr || CloseDictionaryFile(opened) == TAB_OK;
  ReleaseDigestAreas(&areas);
  if (changed) return SecondReading::kFileChanged;
  if (result == TAB_ERR_CHECKSUM) return SecondReading::kShortFile;
  if (result != TAB_OK) return SecondReading::kReadFailed;
  return closed ? SecondReading::kDigested : SecondReading::kCloseFailed;
}

uint16_t SecondReadingStatus(SecondReading reading) {
  switch (reading) {
    case SecondReading::kDigested: return TAB_OK;
    case SecondReading::kNoMemory: return TAB_ERR_MEMORY;
    case SecondReading::kCannotOpen: return TAB_ERR_FILE_OPEN;
    // Bytes that were not read never enter a digest.
    case SecondReading::kShortFile:
    case SecondReading::kFileChanged: return TAB_ERR_CHECKSUM;
    case SecondReading::kReadFailed:
    case SecondReading::kCloseFailed: break;
  }
  return TAB_ERR_READ;
}

void VerifyDictionaryFile(const DictionaryStore* store, const DictionaryFile& file, uint32_t n,
                          VerificationRecord* verification, const FileSeen* first) {
  *verification = VerificationRecord{};
  verification->byte_count = n;
  verification->label = FindChecksumLabel(store);
  // The second reading runs whatever the count, so that its own faults give
  // their codes; past the limit it digests the count's low 16 bits, which
  // cover less than the rows in front of the Checksum row, and the file is
  // refused whatever the comparison would say.
  verification->reading = ComputeDictionaryDigest(file, n & kMaxDigestedBytes, verification->digest, first);
  if (verification->reading != SecondReading::kDigested) return;
  verification->too_large = PastDigestLimit(n);
  if (verification->too_large) return;
  verification->match = MatchChecksum(verification->label, verification->digest, kDigestSize);
}

uint16_t VerificationStatus(const VerificationRecord& verification) {
  if (verification.reading != SecondReading::kDigested) return SecondReadingStatus(verification.reading);
  if (verification.too_large) return TAB_ERR_CHECKSUM;
  return verification.match == ChecksumMatch::kMatches ? TAB_OK : TAB_ERR_CHECKSUM;
}

}  // namespace kortab
