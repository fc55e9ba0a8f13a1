// Reading and writing the maintainer's files. A write goes through a safe
// replacement (system.h); a dictionary file gets its Checksum row from the
// verification's own digest of the bytes written; and nothing takes the old
// file's place before the caller has examined the finished file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kortab_cli {

// The whole of a regular file, when it is no larger than any file the
// library could accept; false with what failed, the path and why in `why`.
bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* why);

enum class WriteOutcome {
  kWritten,
  kNotAccepted,  // the examination said no; it has said why
  kRefused,      // read-only, other hard links, or the owner, group or mode would be lost
  kFailed,       // the system failed
};

// Looks at the finished temporary file; false keeps the target as it was.
using Examine = std::function<bool(const std::string& temporary)>;

// Puts `bytes` in `path`'s place (creating it when missing). Refusals and
// failures are said on standard error.
WriteOutcome WriteFileSafely(const std::string& path, std::string_view bytes, bool force, const Examine& examine);

// The same for `body` followed by the Checksum row that seals it, ended by
// `line_end`; `digest` (20 bytes) receives the digest that row carries.
WriteOutcome WriteSealedFile(const std::string& path, const std::string& body, std::string_view line_end,
                             bool force, const Examine& examine, unsigned char* digest);

// The same sealed text in a temporary file of the system's temporary folder,
// examined and then removed: for a file that goes to standard output, or is
// only judged. kWritten when `examine` accepted it.
WriteOutcome WriteSealedTemporary(const std::string& body, std::string_view line_end, const Examine& examine,
                                  unsigned char* digest);

// 0 written, 1 not accepted or refused, 3 the system failed.
int WriteExitStatus(WriteOutcome outcome);

}  // namespace kortab_cli
