#include "maintenance/file_bytes.h"

#include "dictionary/verification.h"
#include "kortab.h"

namespace kortab {

uint16_t DigestFileBody(const char* path, uint32_t size, unsigned char digest[kDigestSize]) {
  // The verification's own second reading, on the file at `path`.
  return SecondReadingStatus(ComputeDictionaryDigest(path, size, digest));
}

}  // namespace kortab
