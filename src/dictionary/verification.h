// The loader's end-of-file step for the dictionary file: the file is opened a
// second time, its first N bytes are digested and the store's Checksum label
// must carry that digest. What the step finds is a record, which the loader
// turns into its status and a maintainer's check into its finding.
#pragma once

#include <cstdint>
#include <cstring>

#include "dictionary/file_source.h"
#include "dictionary/store.h"
#include "dictionary/text_format.h"
#include "integrity/checksum.h"
#include "platform/platform.h"

namespace kortab {

// The digest's count: the bytes of every row whose code is not "Checksum",
// line ends included, in file order; the second reading digests that many
// bytes of the file. The count is kept 32 bits wide, but the Checksum row
// vouches for 65,535 bytes at most: a file with more in front of it cannot
// verify, whatever its digest.
constexpr uint32_t kMaxDigestedBytes = 65535;

struct DigestCount {
  uint32_t bytes;
};

// Counts in a line of `characters` characters, its line end included, whose
// code field is `code`: null for a line without a tab, which has no code and
// counts like any other row. A Checksum row is not counted: false then.
inline bool CountLine(DigestCount* count, const char* code, uint16_t characters) {
  if (code != nullptr && IsChecksumCode(code)) return false;
  count->bytes += characters;
  return true;
}

// Whether `bytes` in front of the Checksum row are more than it vouches for.
constexpr bool PastDigestLimit(uint32_t bytes) { return bytes > kMaxDigestedBytes; }

// How the second reading of the file went.
enum class SecondReading : uint16_t {
  kDigested,     // the first N bytes were digested and the file closed
  kNoMemory,     // the working areas could not be had; the file was not opened
  kCannotOpen,   // the file could not be opened again
  kReadFailed,   // the stream failed while it was read
  kShortFile,    // it holds fewer than N bytes now: it changed since the first reading
  kCloseFailed,  // digested, but the close failed: what was read may not be what is there
  kFileChanged,  // with what the first reading saw: the file is not the one it read, or its
                 // bytes are not the same
};

// What the first reading saw of the file: its identity when it opened it, and
// every byte it took (their number and content hash); and its stream, still
// open, which the second reading reads again from the start when the search
// now finds another file in that file's place.
struct FileSeen {
  platform::FileIdentity identity;
  uint64_t bytes;
  uint64_t content;
  platform::Stream* stream;
};

// What the verification of a file found.
struct VerificationRecord {
  uint32_t byte_count;                // N, the bytes in front of the Checksum row as counted
  SecondReading reading;
  unsigned char digest[kDigestSize];  // kDigested: the SHA-1 of the bytes digested
  bool too_large;                     // kDigested, but N is past 65,535: the file cannot verify
  ChecksumMatch match;                // kDigested and not too large: the label against the digest
  const char* label;                  // the store's first Checksum label, null when none
};

// The second reading on its own: opens `file` anew (a searched file as the
// search finds it now) and digests its first `n` bytes into `digest` (kDigestSize bytes). The areas
// are taken before the file is opened, so a want of memory leaves the file
// unopened. With `first`, the digest is of the file the first reading saw.
// When the opening finds that file, it must be as it was, and unwritten to
// the end of the reading. When it finds another file there (one renamed
// into its place since), that one is closed unread, and the first reading's
// own stream is read again from its start: it still holds the file whose
// rows were stored, which must be unwritten since. Either way the bytes must
// be the first reading's own; kFileChanged otherwise.
SecondReading ComputeDictionaryDigest(const DictionaryFile& file, uint32_t n, unsigned char* digest,
                                      const FileSeen* first = nullptr);

// The code of a second reading: TAB_OK when it digested, otherwise
// TAB_ERR_MEMORY, TAB_ERR_FILE_OPEN, TAB_ERR_READ (a read or the close failed)
// or TAB_ERR_CHECKSUM (fewer bytes than were asked for, or the file changed).
uint16_t SecondReadingStatus(SecondReading reading);

// The verification of a file read to its end with `n` bytes in front of its
// Checksum row, against the Checksum label of `store`; `file` as for
// ComputeDictionaryDigest.
void VerifyDictionaryFile(const DictionaryStore* store, const DictionaryFile& file, uint32_t n,
                          VerificationRecord* verification, const FileSeen* first = nullptr);

// TAB_OK when the file verified, otherwise the code to fall back with (or
// TAB_ERR_MEMORY).
uint16_t VerificationStatus(const VerificationRecord& verification);

}  // namespace kortab
