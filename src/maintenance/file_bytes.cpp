/*
 * Reads a dictionary file whole, probes its first byte, or digests its leading bytes. The first
 * two share Open, which turns a failed opening into a fault, and they close the stream themselves
 * once it has opened. The digest goes through the verification's own code, given the path.
 */
#include "maintenance/file_bytes.h"

#include <cerrno>

#include "dictionary/store.h"
#include "dictionary/text_format.h"
#include "dictionary/verification.h"
#include "integrity/checksum.h"
#include "kortab.h"
#include "platform/platform.h"

namespace kortab {

namespace {

// Opens the file for reading; kNone with the stream, or why not.
FileRead Open(const char* path, platform::Stream** stream) {
  bool not_regular = false;
  // Cleared so that a refusal that sets no errno reports 0, not a stale number.
  errno = 0;
  *stream = platform::OpenNamedStream(path, "rb", &not_regular);
  if (*stream != nullptr) return FileRead{FileReadFault::kNone, 0};
  return FileRead{not_regular ? FileReadFault::kNotRegular : FileReadFault::kCannotOpen, errno};
}

}  // namespace

FileRead ReadWholeFile(const char* path, std::string* bytes) {
  bytes->clear();
  platform::Stream* stream = nullptr;
  FileRead read = Open(path, &stream);
  if (read.fault != FileReadFault::kNone) return read;
  char buffer[8192];
  std::size_t count = 0;
  // At exactly kLargestReadFile bytes one more read is made: 0 means the file fits, anything more
  // marks it too large.
  while (bytes->size() <= kLargestReadFile &&
         (count = platform::ReadStreamBlock(stream, buffer, sizeof buffer)) > 0) {
    bytes->append(buffer, count);
  }
  const bool failed = platform::StreamHasError(stream);
  // Saved before the close, which may overwrite errno.
  const int error = errno;
  platform::CloseStream(stream);
  if (failed) {
    read = FileRead{FileReadFault::kReadError, error};
  } else if (bytes->size() > kLargestReadFile) {
    read = FileRead{FileReadFault::kTooLarge, 0};
  }
  if (read.fault != FileReadFault::kNone) bytes->clear();
  return read;
}

FileRead ProbeFileRead(const char* path) {
  platform::Stream* stream = nullptr;
  FileRead read = Open(path, &stream);
  if (read.fault != FileReadFault::kNone) return read;
  errno = 0;
  // A negative result alone may be the end of an empty file, which is no fault.
  if (platform::ReadStreamByte(stream) < 0 && platform::StreamHasError(stream)) {
    read = FileRead{FileReadFault::kReadError, errno};
  }
  platform::CloseStream(stream);
  return read;
}

uint16_t DigestFileBody(const char* path, uint32_t size, unsigned char digest[kDigestSize]) {
  // The verification's own second reading, on the file at `path`.
  return SecondReadingStatus(ComputeDictionaryDigest(FileAtPath(path), size, digest));
}

}  // namespace kortab
