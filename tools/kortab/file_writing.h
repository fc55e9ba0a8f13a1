// Reading and writing the maintainer's files. A write goes through a safe
// replacement (system.h); a dictionary file gets its Checksum row from the
// verification's own digest of the bytes written; and nothing takes the old
// file's place before the caller has examined the finished file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kortab_cli {

// Why `path` is not read at all: a folder, a pipe, a device or anything but
// a regular file, told without opening it (a pipe would make the client
// wait). Empty for a regular file, or when nothing is there.
std::string WhySpecialFile(const std::string& path);

// Says so on standard error (and in the error document with --json) and gives
// exit status 3 for such a file; kExitOk for any other.
int RefuseSpecialFile(const std::string& path);

// What an interrupted replacement of `path` left beside it, one sentence
// each ("X is left over from an interrupted replacement; ...").
std::vector<std::string> LeftoverNotes(const std::string& path);

// The whole of a regular file, when it is no larger than any file the
// library could accept; false with what failed, the path and why in `why`.
// Read through the core's one opener of names in UTF-8 (maintenance/file_bytes.h).
bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* why);

// The name that stands for standard input where a command reads one file.
inline constexpr char kStandardInput[] = "-";

// ReadFileBytes, but for "-" the whole of standard input, up to the same size.
bool ReadInputBytes(const std::string& path, std::string* bytes, std::string* why);

// `bytes` in a temporary file of the system's temporary folder, created
// exclusively, handed to `use` and then removed: for a command that judges
// standard input as the library would judge a file. False when it could not
// be written (said on standard error); otherwise `use`'s answer.
bool WithTemporaryFile(std::string_view bytes, const std::function<bool(const std::string& temporary)>& use);

// The system's reason why `path` cannot be read as a file: it cannot be
// opened, it is no regular file, or its first byte does not read. Empty when
// it reads.
std::string WhyCannotRead(const std::string& path);

enum class WriteOutcome {
  kWritten,
  kNotAccepted,  // the examination said no; it has said why
  kRefused,      // read-only, other hard links, or a permission or attribute would be lost
  kFailed,       // the system failed
};

// Looks at the finished temporary file; false keeps the target as it was.
using Examine = std::function<bool(const std::string& temporary)>;

// How a file is written: whether --force was given, and the mode of a file
// that did not exist (negative: what the umask allows).
struct WriteOptions {
  bool force;
  int new_mode;
};

// Puts `bytes` in `path`'s place (creating it when missing). Refusals and
// failures are said on standard error.
WriteOutcome WriteFileSafely(const std::string& path, std::string_view bytes, bool force, const Examine& examine);
WriteOutcome WriteFileSafely(const std::string& path, std::string_view bytes, const WriteOptions& options,
                             const Examine& examine);

// The same for `body` followed by the Checksum row that seals it, ended by
// `line_end`; `digest` (20 bytes) receives the digest that row carries.
WriteOutcome WriteSealedFile(const std::string& path, const std::string& body, std::string_view line_end,
                             bool force, const Examine& examine, unsigned char* digest);
WriteOutcome WriteSealedFile(const std::string& path, const std::string& body, std::string_view line_end,
                             const WriteOptions& options, const Examine& examine, unsigned char* digest);

// The same sealed text in a temporary file of the system's temporary folder,
// examined and then removed: for a file that goes to standard output, or is
// only judged. kWritten when `examine` accepted it.
WriteOutcome WriteSealedTemporary(const std::string& body, std::string_view line_end, const Examine& examine,
                                  unsigned char* digest);

// 0 written, 1 not accepted or refused, 3 the system failed.
int WriteExitStatus(WriteOutcome outcome);

}  // namespace kortab_cli
