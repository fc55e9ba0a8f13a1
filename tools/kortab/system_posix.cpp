// The client's view of a POSIX system: arguments and file names as they
// come, a closed pipe as a failed write, and the safe replacement of a file
// through a temporary file and rename.
#include "kortab/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace kortab_cli::system {

using detail::kTemporaryAttempts;
using detail::Say;
using detail::TemporaryName;

std::vector<std::string> NarrowArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

void PrepareStandardStreams() {
  // A reader that closes the pipe early (head, say) ends the output as it
  // ends every other tool's: by the signal's default action, quietly. A
  // parent that ignored the signal is not followed in that.
  std::signal(SIGPIPE, SIG_DFL);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool FolderExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

namespace {

std::string WhyNotRegular(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return ErrorText(EISDIR);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  return "";
}

}  // namespace

std::string WhyNotRegularFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? WhyNotRegular(status) : "";
}

std::string WhyNotRegularFile(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 ? WhyNotRegular(status) : ErrorText(errno);
}

std::string LibraryPathToUtf8(const std::string& path) {
  // The platform turns the library's backslashes into slashes before it
  // touches the file system; the name is shown as it opens.
  std::string shown = path;
  for (char& c : shown) {
    if (c == '\\') c = '/';
  }
  return shown;
}

namespace {

std::string Reason(int error) { return ErrorText(error); }

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

std::string Folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ReplaceOutcome BeginReplacement(const std::string& path, bool force, Replacement* replacement,
                                std::string* message) {
  *replacement = Replacement{};
  replacement->target = path;
  replacement->descriptor = -1;

  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The link stays; the file it leads to is what gets replaced.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
      return Say(message, ReplaceOutcome::kFailed,
                 "cannot follow the symbolic link " + path + ": " + Reason(errno));
    }
    replacement->target = resolved;
  }

  struct stat status;
  if (stat(replacement->target.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      return Say(message, ReplaceOutcome::kFailed, "cannot look at " + replacement->target + ": " + Reason(errno));
    }
  } else {
    if (!S_ISREG(status.st_mode)) {
      return Say(message, ReplaceOutcome::kFailed, replacement->target + " is not a regular file");
    }
    replacement->target_exists = true;
    replacement->mode = static_cast<unsigned>(status.st_mode & 07777);
    replacement->owner = static_cast<unsigned>(status.st_uid);
    replacement->group = static_cast<unsigned>(status.st_gid);
    replacement->device = static_cast<unsigned long long>(status.st_dev);
    replacement->inode = static_cast<unsigned long long>(status.st_ino);
    // Read-only for everyone, or for the user running kortab.
    replacement->target_read_only = (status.st_mode & 0222) == 0 || access(replacement->target.c_str(), W_OK) != 0;
    if (replacement->target_read_only && !force) {
      return Say(message, ReplaceOutcome::kRefused,
                 replacement->target + " is read-only (mode " + Octal(replacement->mode) +
                     "), so it is left as it is; --force replaces it all the same");
    }
    if (status.st_nlink > 1 && !force) {
      return Say(message, ReplaceOutcome::kRefused,
                 replacement->target + " has " + std::to_string(status.st_nlink) +
                     " hard links; replacing it would leave the other names with the old text, so it is left "
                     "as it is; --force replaces this name alone");
    }
  }

  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName(replacement->target, attempt);
    int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      replacement->temporary = name;
      replacement->descriptor = descriptor;
      return ReplaceOutcome::kDone;
    }
    if (errno != EEXIST) {
      return Say(message, ReplaceOutcome::kFailed,
                 "cannot create a temporary file in " + Folder(replacement->target) + ": " + Reason(errno));
    }
  }
  return Say(message, ReplaceOutcome::kFailed,
             "cannot create a temporary file beside " + replacement->target + ": every name tried is taken");
}

ReplaceOutcome WriteReplacement(Replacement* replacement, std::string_view bytes, std::string* message) {
  while (!bytes.empty()) {
    ssize_t written = write(static_cast<int>(replacement->descriptor), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      return Say(message, ReplaceOutcome::kFailed,
                 "cannot write " + replacement->temporary + ": " + Reason(written < 0 ? errno : EIO));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ReplaceOutcome::kDone;
}

ReplaceOutcome FinishReplacement(Replacement* replacement, bool force, std::string* message) {
  const int descriptor = static_cast<int>(replacement->descriptor);
  unsigned mode;
  if (replacement->target_exists) {
    mode = replacement->mode;
    // Owner and group first: changing them may clear the set-ID bits.
    struct stat own;
    if (fstat(descriptor, &own) == 0 &&
        (own.st_uid != replacement->owner || own.st_gid != replacement->group) &&
        fchown(descriptor, replacement->owner, replacement->group) != 0 && !force) {
      return Say(message, ReplaceOutcome::kRefused,
                 "cannot give the new " + replacement->target + " the owner and group of the old one (" +
                     std::to_string(replacement->owner) + ":" + std::to_string(replacement->group) +
                     "): " + Reason(errno) +
                     "; it is left as it is; run kortab as a user who may, or --force replaces it with yours");
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666u & ~static_cast<unsigned>(mask);
  }
  if (fchmod(descriptor, static_cast<mode_t>(mode)) != 0 && !force) {
    return Say(message, ReplaceOutcome::kRefused,
               "cannot give the new " + replacement->target + " the mode " + Octal(mode) + ": " + Reason(errno) +
                   "; it is left as it is");
  }
  if (fsync(descriptor) != 0) {
    return Say(message, ReplaceOutcome::kFailed, "cannot flush " + replacement->temporary + " to disk: " + Reason(errno));
  }
  replacement->descriptor = -1;
  if (close(descriptor) != 0) {
    return Say(message, ReplaceOutcome::kFailed, "cannot write " + replacement->temporary + ": " + Reason(errno));
  }
  return ReplaceOutcome::kDone;
}

ReplaceOutcome CommitReplacement(Replacement* replacement, bool force, std::string* message) {
  // The check of the new file takes a while; what was found at the start must
  // still hold when the rename replaces the file.
  struct stat status;
  const bool exists = stat(replacement->target.c_str(), &status) == 0;
  const bool same = exists == replacement->target_exists &&
                    (!exists || (static_cast<unsigned long long>(status.st_dev) == replacement->device &&
                                 static_cast<unsigned long long>(status.st_ino) == replacement->inode &&
                                 status.st_nlink == 1));
  if (!same && !force) {
    return Say(message, ReplaceOutcome::kRefused,
               replacement->target + " changed while it was being replaced (another file, or another hard "
                                     "link); it is left as it is");
  }
  if (rename(replacement->temporary.c_str(), replacement->target.c_str()) != 0) {
    return Say(message, ReplaceOutcome::kFailed,
               "cannot put " + replacement->temporary + " in place of " + replacement->target + ": " + Reason(errno));
  }
  replacement->temporary.clear();
  // The rename itself reaches the disk with the folder.
  int folder = open(Folder(replacement->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return ReplaceOutcome::kDone;
}

void AbandonReplacement(Replacement* replacement) {
  if (replacement->descriptor >= 0) close(static_cast<int>(replacement->descriptor));
  replacement->descriptor = -1;
  if (!replacement->temporary.empty()) unlink(replacement->temporary.c_str());
  replacement->temporary.clear();
}

}  // namespace kortab_cli::system
