// What the client's POSIX files share: the names of a file's kind, of users
// and groups, and a look into a POSIX ACL's permissions. POSIX only.
#pragma once

#include <sys/acl.h>
#include <sys/types.h>

#include <string>

namespace kortab_cli::system::posix {

// What a mode that is no regular file's names: "a folder", "a named pipe (FIFO)", ...
std::string Kind(mode_t mode);

// A user's or a group's name, or its number when the system has no name for it.
std::string UserName(uid_t user);
std::string GroupName(gid_t group);

// Whether an ACL entry's permissions hold `permission`.
bool Has(acl_permset_t permissions, acl_perm_t permission);

}  // namespace kortab_cli::system::posix
