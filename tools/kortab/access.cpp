/*
 * Asks the system layer about each existing folder above a file, then about the file itself.
 * Examine turns each answer into sentences appended to one shared AccessFindings, so they follow
 * the order of the walk. ListOf joins the names within a sentence.
 */
#include "kortab/access.h"

#include "kortab/system.h"

namespace kortab_cli {

std::string ListOf(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // For three names the separators are ", " and then " and "; for two, only " and ".
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

namespace {

// A folder whose writers do not matter still matters to whether the file can
// be reached.
void Examine(const std::string& path, system::PathRole role, bool writers_matter, const AccessRules& rules,
             AccessFindings* findings) {
  bool known = false;
  const system::Access access = system::AccessOf(path, role, &known);
  // An unknown answer adds no finding, so empty findings do not prove that access is restricted.
  if (!known) return;
  const bool folder = role != system::PathRole::kFile;
  const std::string what = folder ? "the folder " + path : path;
  std::vector<std::string> writers = access.writers;
  if (rules.owner_must_be_administrator && !access.owner_is_administrator) {
    // Goes into the local copy, in front, so the sentence names the owner first.
    writers.insert(writers.begin(), "its owner " + access.owner);
  }
  if (writers_matter && !writers.empty()) findings->writable.push_back(what + " can be written by " + ListOf(writers));
  if (!access.denied.empty()) {
    findings->unreadable.push_back(what + (folder ? " cannot be passed through by " : " cannot be read by ") +
                                   ListOf(access.denied));
  }
}

}  // namespace

AccessFindings ExamineAccess(const std::string& file, const AccessRules& rules) {
  AccessFindings findings;
  const std::vector<std::string> folders = system::FoldersAbove(file);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // The last folder listed counts as the file's own; its writers matter under either rule.
    const bool own = i + 1 == folders.size();
    const system::PathRole role = own ? system::PathRole::kFileFolder : system::PathRole::kFolderAbove;
    if (system::FolderExists(folders[i])) Examine(folders[i], role, rules.every_folder || own, rules, &findings);
  }
  if (system::SpecialFileKind(file).empty()) Examine(file, system::PathRole::kFile, true, rules, &findings);
  return findings;
}

}  // namespace kortab_cli
