// Replacing a file on a POSIX system (replace.h). Permissions go over to a
// replaced file through the libraries that the system's own copying tools
// use: libacl for the mode and the POSIX ACL (perm_copy_fd), libattr for the
// extended attributes, the SELinux label among them (attr_copy_fd).
#include "kortab/replace.h"

#include "kortab/posix_names.h"
#include "kortab/system.h"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kortab_cli::system {

using detail::kTemporaryAttempts;
using detail::kTemporarySuffix;
using detail::EndWithMessage;
using detail::TemporaryName;
using posix::GroupName;
using posix::Has;
using posix::Kind;
using posix::UserName;

namespace {

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

// A named temporary file is removed when the command is interrupted
// (SIGINT, SIGTERM, SIGHUP); the handler then lets the signal end the
// program as it would have. The name is set and cleared with those signals
// blocked, so the handler sees a whole name or none.
char g_named_temporary[PATH_MAX];
volatile std::sig_atomic_t g_has_named_temporary = 0;
constexpr int kRemovalSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The folders that an install created for the file, deepest last, removed
// after the temporary file when the command is interrupted before the file
// is in place (a folder that holds anything stays).
constexpr int kMaxCreatedFolders = 8;
char g_created_folders[kMaxCreatedFolders][PATH_MAX];
volatile std::sig_atomic_t g_created_folder_count = 0;

extern "C" void RemoveNamedTemporary(int signal_number) {
  if (g_has_named_temporary) unlink(g_named_temporary);
  for (int i = g_created_folder_count - 1; i >= 0; --i) rmdir(g_created_folders[i]);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);  // delivered once the handler returns
}

void InstallRemovalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : kRemovalSignals) {
    struct sigaction old {};
    if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // nohup stays
    struct sigaction action {};
    action.sa_handler = RemoveNamedTemporary;
    sigemptyset(&action.sa_mask);
    for (int other : kRemovalSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
}

struct BlockedSignals {
  sigset_t old;
  BlockedSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : kRemovalSignals) sigaddset(&blocked, signal_number);
    sigprocmask(SIG_BLOCK, &blocked, &old);
  }
  ~BlockedSignals() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

// Call with the signals blocked.
void RegisterNamedTemporary(const std::string& name) {
  std::snprintf(g_named_temporary, sizeof g_named_temporary, "%s", name.c_str());
  g_has_named_temporary = name.size() < sizeof g_named_temporary;
}

void ForgetNamedTemporary() {
  BlockedSignals blocked;
  g_has_named_temporary = 0;
}

}  // namespace

void RemoveFoldersIfInterrupted(const std::vector<std::string>& folders) {
  BlockedSignals blocked;
  InstallRemovalHandlers();
  int count = 0;
  for (const std::string& folder : folders) {
    if (count == kMaxCreatedFolders || folder.size() >= PATH_MAX) break;
    std::snprintf(g_created_folders[count], PATH_MAX, "%s", folder.c_str());
    ++count;
  }
  g_created_folder_count = count;
}

namespace {

// Whether `name` is one that a replacement of `base` gives its temporary file.
bool IsTemporaryName(const std::string& name, const std::string& base) {
  const std::string prefix = base + kTemporarySuffix;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Every regular file with a temporary name of `target` in its folder.
std::vector<std::string> TemporaryFiles(const std::string& target) {
  std::vector<std::string> found;
  const std::string folder = FolderOf(target);
  const std::string base = BaseName(target);
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return found;
  while (struct dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name, base)) continue;
    // Named as the target is: beside a bare name, a bare name.
    const std::string path =
        target.find('/') == std::string::npos ? name : (folder == "/" ? "" : folder) + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) found.push_back(path);
  }
  closedir(directory);
  std::sort(found.begin(), found.end());
  return found;
}

// Opens a leftover without following a link or waiting; -1 when it cannot.
int OpenLeftover(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Removes the leftovers that no running kortab holds: a writer holds its
// temporary file locked for as long as the file has its name.
void RemoveLeftovers(Replacement* replacement) {
  for (const std::string& path : TemporaryFiles(replacement->target)) {
    int descriptor = OpenLeftover(path);
    if (descriptor < 0) {
      replacement->notes.push_back(path + " is left over from an interrupted replacement and cannot be opened (" +
                                   ErrorText(errno) + "); it is left as it is");
      continue;
    }
    struct stat open_status, named;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      replacement->notes.push_back(path + " is being written by another kortab; it is left as it is");
    } else if (fstat(descriptor, &open_status) == 0 && lstat(path.c_str(), &named) == 0 &&
               open_status.st_dev == named.st_dev && open_status.st_ino == named.st_ino &&
               unlink(path.c_str()) == 0) {
      replacement->notes.push_back("removed " + path + ", left over from an interrupted replacement");
    } else {
      replacement->notes.push_back(path + " is left over from an interrupted replacement and cannot be removed (" +
                                   ErrorText(errno) + ")");
    }
    close(descriptor);
  }
}

// What libacl and libattr say when something cannot be carried over.
struct Collector {
  error_context context;  // first, so that the libraries' pointer is the collector's
  std::vector<std::string>* texts;
};

extern "C" void CollectError(error_context* context, const char* format, ...) {
  const int error = errno;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  reinterpret_cast<Collector*>(context)->texts->push_back(std::string(text) + ": " + std::strerror(error));
}

// The permission bits that the old file actually granted: with an ACL the
// group's come from its group entry, limited by the mask, never from the mask
// alone. A forced replacement that cannot keep the ACL stays within them.
mode_t GrantedBits(int descriptor, mode_t mode) {
  acl_t acl = acl_get_fd(descriptor);
  if (acl == nullptr) return mode & 0777;
  mode_t group = 0, mask = 07;
  bool extended = false;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t permissions;
    if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0) continue;
    const mode_t bits = static_cast<mode_t>((Has(permissions, ACL_READ) ? 4 : 0) |
                                            (Has(permissions, ACL_WRITE) ? 2 : 0) |
                                            (Has(permissions, ACL_EXECUTE) ? 1 : 0));
    if (tag == ACL_GROUP_OBJ) group = bits;
    if (tag == ACL_MASK) {
      mask = bits;
      extended = true;
    }
  }
  acl_free(acl);
  if (!extended) return mode & 0777;
  return (mode & 0707) | ((group & mask) << 3);
}

}  // namespace

std::vector<Leftover> FindLeftovers(const std::string& target) {
  std::vector<Leftover> leftovers;
  for (const std::string& path : TemporaryFiles(target)) {
    int descriptor = OpenLeftover(path);
    bool in_use = false;
    if (descriptor >= 0) {
      in_use = flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      close(descriptor);
    }
    leftovers.push_back(Leftover{path, in_use});
  }
  return leftovers;
}

ReplaceOutcome BeginReplacement(const std::string& path, bool force, Replacement* replacement,
                                std::string* message) {
  const int new_mode = replacement->new_mode;
  *replacement = Replacement{};
  replacement->new_mode = new_mode;
  replacement->target = path;
  replacement->descriptor = -1;
  replacement->target_descriptor = -1;

  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The link stays; the file it leads to is what gets replaced.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
      return EndWithMessage(message, ReplaceOutcome::kFailed,
                 "cannot follow the symbolic link " + path + ": " + ErrorText(errno));
    }
    replacement->target = resolved;
  }

  struct stat status;
  if (stat(replacement->target.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      return EndWithMessage(message, ReplaceOutcome::kFailed, "cannot look at " + replacement->target + ": " + ErrorText(errno));
    }
  } else {
    if (!S_ISREG(status.st_mode)) {
      return EndWithMessage(message, ReplaceOutcome::kFailed,
                 replacement->target + " is " + Kind(status.st_mode) + ", not a regular file");
    }
    replacement->target_exists = true;
    replacement->mode = static_cast<unsigned>(status.st_mode & 07777);
    replacement->owner = static_cast<unsigned>(status.st_uid);
    replacement->group = static_cast<unsigned>(status.st_gid);
    replacement->device = static_cast<unsigned long long>(status.st_dev);
    replacement->inode = static_cast<unsigned long long>(status.st_ino);
    // Read-only for everyone, or for the user running kortab. On a read-only
    // mount nothing replaces it, --force included.
    const bool writable = access(replacement->target.c_str(), W_OK) == 0;
    if (!writable && errno == EROFS) {
      return EndWithMessage(message, ReplaceOutcome::kFailed,
                 replacement->target + " is on a read-only file system, so it cannot be replaced; it is left as it is");
    }
    replacement->target_read_only = (status.st_mode & 0222) == 0 || !writable;
    if (replacement->target_read_only && !force) {
      return EndWithMessage(message, ReplaceOutcome::kRefused,
                 replacement->target + " is read-only (mode " + Octal(replacement->mode) +
                     "), so it is left as it is; --force replaces it all the same");
    }
    if (status.st_nlink > 1 && !force) {
      return EndWithMessage(message, ReplaceOutcome::kRefused,
                 replacement->target + " has " + std::to_string(status.st_nlink) +
                     " hard links; replacing it would leave the other names with the old text, so it is left "
                     "as it is; --force replaces this name alone");
    }
    // The old file, open, is where its ACL and attributes are read from.
    replacement->target_descriptor =
        open(replacement->target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (replacement->target_descriptor < 0) {
      return EndWithMessage(message, ReplaceOutcome::kFailed,
                 "cannot open " + replacement->target + " to read its permissions: " + ErrorText(errno));
    }
  }

  RemoveLeftovers(replacement);
  InstallRemovalHandlers();

  // Unnamed, in the target's folder: nothing is left behind whenever the
  // command ends, until it is complete and gets its name.
  const std::string folder = FolderOf(replacement->target);
  int descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    const std::string name = "/proc/self/fd/" + std::to_string(descriptor);
    // Its name is given through /proc; without /proc, a named temporary.
    if (access(name.c_str(), F_OK) == 0 && flock(descriptor, LOCK_EX) == 0) {
      replacement->temporary = name;
      replacement->named = false;
      replacement->descriptor = descriptor;
      return ReplaceOutcome::kDone;
    }
    close(descriptor);
  }

  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName(replacement->target, attempt);
    BlockedSignals blocked;
    descriptor = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      RegisterNamedTemporary(name);
      // Held while it has its name: the next replacement leaves it alone.
      flock(descriptor, LOCK_EX);
      replacement->temporary = name;
      replacement->named = true;
      replacement->descriptor = descriptor;
      return ReplaceOutcome::kDone;
    }
    if (errno != EEXIST) {
      const int error = errno;
      close(static_cast<int>(replacement->target_descriptor));
      replacement->target_descriptor = -1;
      return EndWithMessage(message, ReplaceOutcome::kFailed,
                 "cannot create a temporary file in " + folder + ": " + ErrorText(error));
    }
  }
  close(static_cast<int>(replacement->target_descriptor));
  replacement->target_descriptor = -1;
  return EndWithMessage(message, ReplaceOutcome::kFailed,
             "cannot create a temporary file beside " + replacement->target + ": every name tried is taken");
}

ReplaceOutcome WriteReplacement(Replacement* replacement, std::string_view bytes, std::string* message) {
  while (!bytes.empty()) {
    ssize_t written = write(static_cast<int>(replacement->descriptor), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      return EndWithMessage(message, ReplaceOutcome::kFailed,
                 "cannot write the new " + replacement->target + ": " + ErrorText(written < 0 ? errno : EIO));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ReplaceOutcome::kDone;
}

namespace {

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : "; ") + text;
  return joined;
}

// Carries the old file's owner, group, mode, ACL and extended attributes over
// to the temporary file; what could not be carried over goes to `lost`.
void CarryOver(Replacement* replacement, std::vector<std::string>* lost) {
  const int descriptor = static_cast<int>(replacement->descriptor);
  const int old = static_cast<int>(replacement->target_descriptor);
  // Owner and group first: changing them clears the set-ID bits.
  struct stat own;
  if (fstat(descriptor, &own) == 0 && (own.st_uid != replacement->owner || own.st_gid != replacement->group) &&
      fchown(descriptor, replacement->owner, replacement->group) != 0) {
    lost->push_back("its owner and group " + UserName(replacement->owner) + ":" + GroupName(replacement->group) +
                    " (" + ErrorText(errno) + "; run kortab as a user who may give them)");
  }
  // Only what the old file holds can be lost. Its own file system says what
  // it can hold: where that holds no ACL (ramfs, vfat) the old file has none
  // beyond its mode bits, and where it holds no attributes it has none. What
  // it does hold, the copies below carry over, or say what they could not.
  std::vector<std::string> texts;
  Collector collector{{CollectError, nullptr, nullptr}, &texts};
  const char* shown = "the new file";
  if (perm_copy_fd(replacement->target.c_str(), old, shown, descriptor, &collector.context) != 0 && texts.empty()) {
    texts.push_back("its mode and ACL: " + ErrorText(errno));
  }
  std::size_t before = texts.size();
  if (attr_copy_fd(replacement->target.c_str(), old, shown, descriptor, nullptr, &collector.context) != 0 &&
      texts.size() == before) {
    texts.push_back("its extended attributes: " + ErrorText(errno));
  }
  for (const std::string& text : texts) lost->push_back(text);
  // The set-ID and sticky bits, which an ACL does not carry.
  struct stat now;
  if (fstat(descriptor, &now) == 0 && (now.st_mode & 07000) != (replacement->mode & 07000) &&
      fchmod(descriptor, static_cast<mode_t>(replacement->mode)) != 0) {
    lost->push_back("its mode " + Octal(replacement->mode) + " (" + ErrorText(errno) + ")");
  }
}

}  // namespace

ReplaceOutcome FinishReplacement(Replacement* replacement, bool force, std::string* message) {
  const int descriptor = static_cast<int>(replacement->descriptor);
  if (replacement->target_exists) {
    std::vector<std::string> lost;
    CarryOver(replacement, &lost);
    if (!lost.empty() && !force) {
      return EndWithMessage(message, ReplaceOutcome::kRefused,
                 replacement->target + " is left as it is: the new file would lose " + Joined(lost) +
                     "; --force replaces it all the same, with what can be kept");
    }
    if (!lost.empty()) {
      // Never more open than the old file was.
      struct stat now;
      const mode_t granted = GrantedBits(static_cast<int>(replacement->target_descriptor),
                                         static_cast<mode_t>(replacement->mode));
      if (fstat(descriptor, &now) == 0 && (now.st_mode & 0777 & ~granted) != 0) {
        fchmod(descriptor, (now.st_mode & 0777 & granted) | (now.st_mode & 07000 & replacement->mode));
      }
      replacement->notes.push_back("--force: " + replacement->target + " replaced without " + Joined(lost));
    }
  } else {
    mode_t mode;
    if (replacement->new_mode >= 0) {
      mode = static_cast<mode_t>(replacement->new_mode);
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    if (fchmod(descriptor, mode) != 0 && !force) {
      return EndWithMessage(message, ReplaceOutcome::kRefused,
                 "cannot give the new " + replacement->target + " the mode " + Octal(mode) + ": " +
                     ErrorText(errno) + "; it is left as it is");
    }
  }
  if (fsync(descriptor) != 0) {
    return EndWithMessage(message, ReplaceOutcome::kFailed,
               "cannot flush the new " + replacement->target + " to disk: " + ErrorText(errno));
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
    return EndWithMessage(message, ReplaceOutcome::kRefused,
               replacement->target + " changed while it was being replaced (another file, or another hard "
                                     "link); it is left as it is");
  }
  {
    // From the name given to the rename, no signal comes between.
    BlockedSignals blocked;
    if (!replacement->named) {
      // The complete, flushed file gets a name beside the target, then the
      // target's: a name cannot be given over an existing one.
      std::string name;
      int error = EEXIST;
      for (int attempt = 0; attempt < kTemporaryAttempts && error == EEXIST; ++attempt) {
        name = TemporaryName(replacement->target, attempt);
        error = linkat(AT_FDCWD, replacement->temporary.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                    ? 0
                    : errno;
      }
      if (error != 0) {
        return EndWithMessage(message, ReplaceOutcome::kFailed,
                   "cannot give the new " + replacement->target + " a name in its folder: " + ErrorText(error));
      }
      RegisterNamedTemporary(name);
      replacement->temporary = name;
      replacement->named = true;
    }
    if (rename(replacement->temporary.c_str(), replacement->target.c_str()) != 0) {
      return EndWithMessage(message, ReplaceOutcome::kFailed,
                 "cannot put " + replacement->temporary + " in place of " + replacement->target + ": " +
                     ErrorText(errno));
    }
    g_has_named_temporary = 0;
  }
  replacement->temporary.clear();
  replacement->named = false;
  close(static_cast<int>(replacement->descriptor));
  replacement->descriptor = -1;
  if (replacement->target_descriptor >= 0) close(static_cast<int>(replacement->target_descriptor));
  replacement->target_descriptor = -1;
  // The rename itself reaches the disk with the folder.
  int folder = open(FolderOf(replacement->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return ReplaceOutcome::kDone;
}

void AbandonReplacement(Replacement* replacement) {
  if (replacement->named && !replacement->temporary.empty()) {
    unlink(replacement->temporary.c_str());
    ForgetNamedTemporary();
  }
  replacement->temporary.clear();
  replacement->named = false;
  if (replacement->descriptor >= 0) close(static_cast<int>(replacement->descriptor));
  replacement->descriptor = -1;
  if (replacement->target_descriptor >= 0) close(static_cast<int>(replacement->target_descriptor));
  replacement->target_descriptor = -1;
}

}  // namespace kortab_cli::system
