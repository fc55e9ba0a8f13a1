#include "maintenance/file_bytes.h"

#include "dictionary/verification.h"
#include "kortab.h"
#include "platform/platform.h"

namespace kortab {

uint16_t DigestFileBody(const char* path, uint32_t size, unsigned char digest[kDigestSize]) {
  platform::Stream* stream = platform::OpenNamedStream(path, "rb");
  if (stream == nullptr) return TAB_ERR_FILE_OPEN;
  uint16_t result = DigestStreamPrefix(stream, size, digest);
  if (platform::CloseStream(stream) != 0 && result == TAB_OK) result = TAB_ERR_READ;
  return result;
}

}  // namespace kortab
