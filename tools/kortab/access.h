// Who can write the dictionary file and the folders that lead to it, and who
// cannot read it: whoever can write it sets every client's answers (its
// Checksum row carries no key), and a client that cannot read it gets the
// built-in dictionary. Shared by where and install.
#pragma once

#include <string>
#include <vector>

namespace kortab_cli {

struct AccessFindings {
  std::vector<std::string> writable;    // one sentence each: who, besides its owner, can write what
  std::vector<std::string> unreadable;  // one sentence each: who cannot read the file, or reach it
};

struct AccessRules {
  // Every folder from the root down (install), or the file's own folder only (where).
  bool every_folder;
  // Whether an owner other than root (Administrators or SYSTEM) counts as a writer.
  bool owner_must_be_administrator;
};

// Looks at `file` (when it exists) and its folders as the rules ask.
AccessFindings ExamineAccess(const std::string& file, const AccessRules& rules);

// "a, b and c".
std::string ListOf(const std::vector<std::string>& names);

}  // namespace kortab_cli
