// A dictionary file as the maintainer's commands read and seal it: the most
// bytes they read of a file whole, the reading itself, through the platform's
// one opener of names in UTF-8, and the digest that seals a file's body, taken
// as the library's verification takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "maintenance/limits.h"

namespace kortab {

// The most bytes a file read whole may have: more than any file the library
// can accept. Such a file has at most 65,535 bytes of rows other than Checksum
// rows (past that count it is refused); its Checksum rows, which the digest
// skips but the store keeps, each take at least 13 bytes ("Checksum" and the
// five NULs) of at most 64 pool blocks of 30,720 bytes, and each is at most
// 521 characters long. (A source for build holds fewer bytes still: at most
// three UTF-8 bytes a character, for rows that fit in front of one Checksum row.)
inline constexpr std::size_t kSmallestChecksumRecord = sizeof limits::kChecksumCode - 1 + limits::kRecordFields;
inline constexpr std::size_t kLargestReadFile =
    limits::kMaxDigestedBytes +
    (limits::kMaxPoolBlocks * limits::kPoolBlockSize / kSmallestChecksumRecord + 1) * limits::kMaxLineLength;

// How reading a file named in UTF-8 went.
enum class FileReadFault : uint16_t {
  kNone,
  kCannotOpen,  // the system would not open it: `error`
  kNotRegular,  // a folder, a pipe or a device, which is never read
  kReadError,   // a read failed: `error`, 0 when the C runtime gave none
  kTooLarge,    // more than kLargestReadFile bytes
};

struct FileRead {
  FileReadFault fault;
  int error;  // the C runtime's error number
};

// The whole of the file at `path` (UTF-8), opened as every name in UTF-8 is
// (platform::OpenNamedStream), when it has at most kLargestReadFile bytes;
// `bytes` stays empty otherwise.
FileRead ReadWholeFile(const char* path, std::string* bytes);

// Why the file at `path` cannot be read: its opening, or the read of its
// first byte; kNone when that byte reads or the file is empty.
FileRead ProbeFileRead(const char* path);

// The digest of the first `size` bytes of the file at `path` (UTF-8), read as
// the verification reads the library's file: what the Checksum row that seals
// those bytes carries. TAB_OK, TAB_ERR_FILE_OPEN, TAB_ERR_READ (a read error
// or a failed close), TAB_ERR_CHECKSUM (fewer bytes than `size`) or
// TAB_ERR_MEMORY.
uint16_t DigestFileBody(const char* path, uint32_t size, unsigned char digest[limits::kDigestSize]);

}  // namespace kortab
