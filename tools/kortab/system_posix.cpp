// The client's view of a POSIX system (system.h): who may read and write a
// file comes from its mode and its POSIX ACL (libacl).
#include "kortab/system.h"
#include "kortab/posix_names.h"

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

bool FolderExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

namespace posix {

std::string Kind(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace posix

using posix::Kind;

std::string SpecialFileKind(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? Kind(status.st_mode) : "";
}

std::string WhyNotRegularFile(const std::string& path) {
  const std::string kind = SpecialFileKind(path);
  return "it is " + (kind.empty() ? std::string("not a regular file") : kind + ", not a regular file");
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

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char kAdministratorName[] = "root";

bool RunsAsAdministrator() { return geteuid() == 0; }

namespace {

void AddOnce(std::vector<std::string>* list, const std::string& text) {
  if (std::find(list->begin(), list->end(), text) == list->end()) list->push_back(text);
}


}  // namespace

namespace posix {

std::string UserName(uid_t user) {
  struct passwd* entry = getpwuid(user);
  return entry != nullptr ? entry->pw_name : std::to_string(user);
}

std::string GroupName(gid_t group) {
  struct group* entry = getgrgid(group);
  return entry != nullptr ? entry->gr_name : std::to_string(group);
}

bool Has(acl_permset_t permissions, acl_perm_t permission) { return acl_get_perm(permissions, permission) == 1; }

}  // namespace posix

using posix::GroupName;
using posix::Has;
using posix::UserName;

// Writing a folder means one thing here, whatever its place: adding,
// removing or renaming what it holds.
Access AccessOf(const std::string& path, PathRole, bool* known) {
  Access access{};
  struct stat status;
  *known = stat(path.c_str(), &status) == 0;
  if (!*known) return access;
  access.owner = UserName(status.st_uid);
  access.owner_is_administrator = status.st_uid == 0;
  const bool folder = S_ISDIR(status.st_mode);
  // What "reading" asks of it: a file is read, a folder on the way is passed through.
  const acl_perm_t need = folder ? ACL_EXECUTE : ACL_READ;
  const mode_t need_bits = folder ? 01 : 04;

  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl != nullptr && acl_equiv_mode(acl, nullptr) == 1) {
    // An extended ACL: every entry but the owner's and other's is limited by the mask.
    bool mask_write = true, mask_need = true;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
      acl_tag_t tag;
      acl_permset_t permissions;
      if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK && acl_get_permset(entry, &permissions) == 0) {
        mask_write = Has(permissions, ACL_WRITE);
        mask_need = Has(permissions, need);
      }
    }
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
      acl_tag_t tag;
      acl_permset_t permissions;
      if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0) continue;
      const bool write = Has(permissions, ACL_WRITE);
      const bool can = Has(permissions, need);
      std::string who;
      if (tag == ACL_USER || tag == ACL_GROUP) {
        void* qualifier = acl_get_qualifier(entry);
        if (qualifier == nullptr) continue;
        who = tag == ACL_USER ? "user " + UserName(*static_cast<uid_t*>(qualifier))
                              : "group " + GroupName(*static_cast<gid_t*>(qualifier));
        acl_free(qualifier);
      } else if (tag == ACL_GROUP_OBJ) {
        who = "group " + GroupName(status.st_gid);
      }
      if (tag == ACL_USER || tag == ACL_GROUP || tag == ACL_GROUP_OBJ) {
        if (write && mask_write && who != "user root") AddOnce(&access.writers, who);
        if (!(can && mask_need)) AddOnce(&access.denied, who);
      } else if (tag == ACL_OTHER) {
        if (write) AddOnce(&access.writers, "every user");
        if (!can) AddOnce(&access.denied, "every other user");
      } else if (tag == ACL_USER_OBJ && !can && status.st_uid != 0) {
        AddOnce(&access.denied, "its owner " + access.owner);
      }
    }
  } else {
    const mode_t mode = status.st_mode;
    if (mode & S_IWGRP) AddOnce(&access.writers, "group " + GroupName(status.st_gid));
    if (mode & S_IWOTH) AddOnce(&access.writers, "every user");
    if (!(mode & (need_bits << 6)) && status.st_uid != 0) AddOnce(&access.denied, "its owner " + access.owner);
    if (!(mode & (need_bits << 3))) AddOnce(&access.denied, "group " + GroupName(status.st_gid));
    if (!(mode & need_bits)) AddOnce(&access.denied, "every other user");
  }
  if (acl != nullptr) acl_free(acl);
  // Anyone may add a file to a folder with the sticky bit; a file there
  // cannot be trusted to be the one that was put there. Every user is named
  // once, with the reason.
  if (folder && (status.st_mode & S_ISVTX)) {
    constexpr char kSticky[] = "every user (the folder has the sticky bit)";
    auto plain = std::find(access.writers.begin(), access.writers.end(), "every user");
    if (plain != access.writers.end()) {
      *plain = kSticky;
    } else {
      AddOnce(&access.writers, kSticky);
    }
  }
  return access;
}

const char kSharedFolderDescription[] = "mode 0755, owned by root";
const char kNewFileDescription[] = "mode 0644, readable by every user";

bool CreateSharedFolder(const std::string& path, std::string* why) {
  // Made with its final mode under a known umask: a client never finds it
  // closed, even if kortab is killed before the next step.
  const mode_t old_mask = umask(022);
  const int made = mkdir(path.c_str(), 0755);
  const int error = errno;
  umask(old_mask);
  if (made != 0) {
    *why = "cannot create the folder " + path + ": " + ErrorText(error);
    return false;
  }
  // Then root's, whatever group the parent hands down, through the folder
  // itself, never through its name.
  const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0 || fchown(folder, 0, 0) != 0 || fchmod(folder, 0755) != 0) {
    *why = "cannot give the folder " + path + " to root with mode 0755: " + ErrorText(errno);
    if (folder >= 0) close(folder);
    rmdir(path.c_str());
    return false;
  }
  close(folder);
  return true;
}

bool WidenSharedFolder(const std::string& path, std::string* why) {
  const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status;
  if (folder < 0 || fstat(folder, &status) != 0) {
    *why = "cannot open the folder " + path + ": " + ErrorText(errno);
    if (folder >= 0) close(folder);
    return false;
  }
  bool widened = false;
  if (status.st_uid != 0) {
    *why = "the folder " + path + " is " + UserName(status.st_uid) + "'s, not root's";
  } else if (fchmod(folder, 0755) != 0) {
    *why = "cannot give the folder " + path + " the mode 0755: " + ErrorText(errno);
  } else {
    widened = true;
  }
  close(folder);
  return widened;
}

bool CanWidenSharedFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == 0 && geteuid() == 0;
}

bool RemoveEmptyFolder(const std::string& path, std::string* why) {
  if (rmdir(path.c_str()) == 0) return true;
  *why = "cannot remove the folder " + path + ": " + ErrorText(errno);
  return false;
}

const char kClientsName[] = "every other user";

bool ClientsMay(const std::string& path, ClientNeed need) {
  // The other class's bits: with a POSIX ACL its "other" entry, which is
  // never limited by the mask.
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  return (status.st_mode & (need == ClientNeed::kPass ? S_IXOTH : S_IROTH)) != 0;
}

}  // namespace kortab_cli::system
