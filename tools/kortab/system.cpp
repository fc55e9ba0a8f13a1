// What the client's view of the operating system says the same way on every
// system; the rest is in system_posix.cpp and system_windows.cpp, one of
// which the build takes.
#include "kortab/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kortab_cli::system {

std::string ErrorText(int error_number) { return std::strerror(error_number); }

std::string WhyCannotRead(const std::string& path) {
  errno = 0;
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return ErrorText(errno != 0 ? errno : ENOENT);
  std::string reason = WhyNotRegularFile(file);
  errno = 0;
  if (reason.empty() && std::fgetc(file) == EOF && std::ferror(file)) reason = ErrorText(errno != 0 ? errno : EIO);
  std::fclose(file);
  return reason;
}

namespace detail {

std::string TemporaryName(const std::string& target, int attempt) {
  std::string name = target + kTemporarySuffix;
  if (attempt > 0) name += std::to_string(attempt);
  return name;
}

ReplaceOutcome Say(std::string* message, ReplaceOutcome outcome, std::string text) {
  *message = std::move(text);
  return outcome;
}

}  // namespace detail

}  // namespace kortab_cli::system
