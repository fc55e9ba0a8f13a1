// kortab install FILE [--strict] [--force] [--dry-run] [--allow-unreadable]:
// puts FILE where the library reads its dictionary, found by the library's
// own search, once check accepts it; creates the folders that are missing,
// refuses a place that others than root (Administrators and SYSTEM) could
// write or that some user could not read, and, even under --force, a file
// that no ordinary user's client could read; replaces the file atomically
// keeping its permissions, then asks the library which source a client
// started now gets. A failure leaves what clients get as it was: the folders
// this run created are removed. 0 installed and served, 1 refused or not what
// a client gets, 2 usage error, 3 FILE cannot be read or the file written.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "maintenance/check.h"
#include "maintenance/refusals.h"
#include "kortab/access.h"
#include "kortab/client_view.h"
#include "kortab/account.h"
#include "kortab/command_line.h"
#include "kortab/queried_dictionary.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "kortab/replace.h"
#include "kortab/system.h"

namespace kortab_cli {

namespace {

using kortab::LibrarySearchStep;

struct InstallOptions {
  std::string file;
  bool strict = false;
  bool force = false;
  bool dry_run = false;
  bool allow_unreadable = false;
};

// The name that the library's search gives its file in the coffre folder.
constexpr char kFileName[] = "DICO-FR.KOR";

// The mode of a file that install creates: readable by every user, whatever the umask.
constexpr int kNewFileMode = 0644;

std::string Plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// What check says of FILE, as check says it; whether it is accepted. An
// error refuses unless --force, which says what it overrides.
bool CheckCandidate(const std::string& path, const InstallOptions& options, kortab::DictionaryCheck* check,
                    int* exit_status, Account* account) {
  kortab::CheckDictionaryFile(path.c_str(), check);
  if (!kortab::IsFaultOfFile(check->fault)) {
    *exit_status = ReportCannotExamine(path, *check);
    return false;
  }
  std::vector<Finding> findings;
  const bool refused = check->fault != kortab::CheckFault::kNone;
  if (refused) findings.push_back(RefusalFinding(*check));
  std::string bytes, why;
  if (!ReadFileBytes(path, &bytes, &why)) {
    Diagnose(why);
    *exit_status = kExitFailure;
    return false;
  }
  const FindingCounts counts = AddJudgement(bytes, &findings);
  account->Findings(path, findings);
  *exit_status = kExitNotFound;
  if (refused) {
    Diagnose(path + " is not installed: check refuses it (status " + std::to_string(check->status) + ")");
    return false;
  }
  if (counts.errors > 0) {
    const std::string errors =
        Plural(counts.errors, "error") + " (" + RulesOf(findings, kortab::FindingKind::kError) + "): " + kErrorConsequence;
    if (!options.force) {
      Diagnose(path + " is not installed: " + errors + "; --force installs it all the same");
      account->Append("refusals", errors);
      return false;
    }
    Diagnose("--force: installing " + path + " although " + errors);
    account->Append("overridden", errors);
  }
  if (options.strict && counts.warnings > 0) {
    Diagnose(path + " is not installed: --strict and " + Plural(counts.warnings, "warning"));
    return false;
  }
  const std::string judged = DescribeCounts(counts);
  account->Line(path + ": accepted" + (judged.empty() ? "" : " with " + judged));
  return true;
}

// Where the library reads its file: the coffre folder under the folder that
// its search starts from, whether or not that folder exists yet (when it does
// not, the search goes on to the Windows folder, which install never uses).
// `base` is the folder the search starts from.
bool Destination(std::string* base, std::string* folder, std::string* file) {
  const std::vector<kortab::LibrarySearchEvent> search = kortab::TraceDictionarySearch();
  for (const kortab::LibrarySearchEvent& event : search) {
    if (event.step == LibrarySearchStep::kCommonFolder || event.step == LibrarySearchStep::kFallbackFolder) {
      *base = system::LibraryPathToUtf8(event.text);
    }
    if (event.step != LibrarySearchStep::kCoffreFolder) continue;
    if (event.length >= kortab::limits::kFileNameSize) break;
    const std::string coffre = event.text;
    *folder = system::LibraryPathToUtf8(coffre);
    *file = system::LibraryPathToUtf8(coffre + "\\" + kFileName);
    return true;
  }
  Diagnose("the library's search names no coffre folder (a folder name is longer than 255 characters); "
           "kortab where shows the search");
  return false;
}

// The folders that install creates when they are missing: those below the
// folder the search starts from, down to the coffre folder. Root side first.
std::vector<std::string> OwnFolders(const std::string& base, const std::string& file) {
  std::vector<std::string> own;
  for (const std::string& folder : system::FoldersAbove(file)) {
    if (folder.size() > base.size() && folder.compare(0, base.size(), base) == 0) own.push_back(folder);
  }
  return own;
}

// What a client needs of a folder on the way: to pass through it, and to list
// the coffre folder, whose listing is what ends the library's search there.
bool OpenToClients(const std::string& folder, const std::string& coffre) {
  return system::ClientsMay(folder, system::ClientNeed::kPass) &&
         (folder != coffre || system::ClientsMay(folder, system::ClientNeed::kList));
}

// Why an ordinary user's client could not read the file once installed, one
// sentence a place, leaving out the folders that install opens (`repaired`);
// empty when it could. A replaced file keeps its permissions; a new one is
// readable by every user.
std::vector<std::string> ClosedToClients(const std::string& file, const std::string& coffre,
                                         const std::vector<std::string>& repaired) {
  std::vector<std::string> closed;
  for (const std::string& folder : system::FoldersAbove(file)) {
    if (!system::FolderExists(folder) || std::find(repaired.begin(), repaired.end(), folder) != repaired.end()) {
      continue;
    }
    if (!system::ClientsMay(folder, system::ClientNeed::kPass)) {
      closed.push_back("the folder " + folder + " cannot be passed through by " + system::kClientsName);
    } else if (folder == coffre && !system::ClientsMay(folder, system::ClientNeed::kList)) {
      closed.push_back("the folder " + folder + " cannot be listed by " + system::kClientsName);
    }
  }
  if (system::SameFile(file, file) && !system::ClientsMay(file, system::ClientNeed::kRead)) {
    closed.push_back(file + " cannot be read by " + system::kClientsName);
  }
  return closed;
}

// Whether anything is there by that name.
bool Exists(const std::string& path) { return system::SameFile(path, path); }

// The folders on the way to `file` that do not exist yet, root side first.
bool MissingFolders(const std::string& file, std::vector<std::string>* missing) {
  for (const std::string& folder : system::FoldersAbove(file)) {
    if (system::FolderExists(folder)) continue;
    if (Exists(folder)) {
      const std::string kind = system::SpecialFileKind(folder);
      Diagnose("cannot install under " + folder + ": it is " + (kind.empty() ? "a file" : kind) + ", not a folder");
      return false;
    }
    missing->push_back(folder);
  }
  return true;
}

// What a client started now gets, from the library itself: this process has
// made no query yet, so its first one loads the dictionary afresh, as a
// client's would. 0 when it is the file installed, with status 0.
int AskTheLibrary(const std::string& installed, const kortab::DictionaryCheck& check, Account* account) {
  Dictionary library;
  uint16_t status = 0, table_count = 0;
  OutputText version, checksum;
  const uint16_t result = VersionTables(library, &status, version.bytes, checksum.bytes, &table_count);
  if (result != TAB_OK) return ReportQueryFailure(result, "G999", "");
  // The file that the library's search names now.
  const std::vector<kortab::LibrarySearchEvent> search = kortab::TraceDictionarySearch();
  std::string read;
  for (const kortab::LibrarySearchEvent& event : search) {
    if (event.step == LibrarySearchStep::kFileName) read = system::LibraryPathToUtf8(event.text);
  }
  const bool located = !read.empty();
  const bool same_place = located && (read == installed || system::SameFile(read, installed));
  const bool same_file = same_place && std::string(checksum.bytes) == check.checksum_label;
  account->Line(std::string("a client started now gets: ") + DescribeSource(status) +
                (status == TAB_OK && located ? " " + read : "") + " (status " + std::to_string(status) +
                "), version " + ToUtf8(version.bytes));
  account->Set("client", Json{{"source", DescribeSource(status)},
                              {"file", status == TAB_OK && located ? Json(read) : Json(nullptr)},
                              {"status", status},
                              {"version", ToUtf8(version.bytes)},
                              {"checksum", ToUtf8(checksum.bytes)},
                              {"installed_file", status == TAB_OK && same_file}});
  if (status == TAB_OK && same_file) {
    // This process may read what an ordinary user's client cannot.
    ClientView installed_view;
    installed_view.status = status;
    installed_view.file = read;
    const ClientView clients = ViewOfClients();
    account->Set("clients", Json{{"status", clients.status},
                                 {"file", clients.file.empty() ? Json(nullptr) : Json(clients.file)},
                                 {"installed_file", SameSource(installed_view, clients)}});
    if (SameSource(installed_view, clients)) return kExitOk;
    Diagnose("a client run by " + std::string(system::kClientsName) + " gets " + Describe(clients) +
             ", not the file installed; kortab where says why");
    return kExitNotFound;
  }
  if (status != TAB_OK) {
    Diagnose("clients do not get the file installed: the library answers from its built-in dictionary (status " +
             std::to_string(status) + "); kortab where says why");
  } else {
    Diagnose("clients do not get the file installed: the library reads " + read +
             (same_place ? ", whose Checksum row is not the one installed" : ""));
  }
  return kExitNotFound;
}

// Removes the folders that this run created, deepest first, saying so.
void RemoveCreated(const std::vector<std::string>& created) {
  for (auto folder = created.rbegin(); folder != created.rend(); ++folder) {
    std::string why;
    if (system::RemoveEmptyFolder(*folder, &why)) {
      Diagnose("removed the folder " + *folder + ", which this install created");
    } else {
      Diagnose(why);
    }
  }
}

// After a failure: what a client gets now, against what it got before.
void SayWhatClientsGet(const ClientView& before) {
  const ClientView after = ViewOfClients();
  if (SameSource(before, after)) {
    Diagnose("a client started now still gets " + Describe(after));
  } else {
    Diagnose("what clients get has changed: a client started now gets " + Describe(after) + ", where it got " +
             Describe(before));
  }
}

int Install(const InstallOptions& options, Account* account) {
  account->Set("file", options.file);
  account->Set("dry_run", options.dry_run);
  account->Set("installed", false);
  if (int refused = RefuseSpecialFile(options.file)) return refused;
  kortab::DictionaryCheck check;
  int exit_status = kExitOk;
  if (!CheckCandidate(options.file, options, &check, &exit_status, account)) return exit_status;

  std::string base, folder, destination;
  if (!Destination(&base, &folder, &destination)) return kExitFailure;
  account->Set("destination", destination);
  const bool already = system::SameFile(options.file, destination);
  std::vector<std::string> missing;
  if (!MissingFolders(destination, &missing)) return kExitFailure;
  const std::string kind = system::SpecialFileKind(destination);
  if (!kind.empty()) {
    Diagnose("cannot install " + destination + ": it is " + kind + ", not a regular file; remove it first");
    return kExitFailure;
  }
  const bool replaces = Exists(destination);

  // A folder of install's own that an earlier run left closed to clients
  // (killed between creating it and opening it) is opened again, when it is
  // root's; one that is not root's is named below as closed.
  std::vector<std::string> repairs;
  for (const std::string& own : OwnFolders(base, destination)) {
    if (system::FolderExists(own) && !OpenToClients(own, folder) && system::CanWidenSharedFolder(own)) {
      repairs.push_back(own);
    }
  }

  // A file that no ordinary user's client could read serves none of them:
  // --force does not cover it.
  const std::vector<std::string> closed = ClosedToClients(destination, folder, repairs);
  if (!closed.empty()) {
    for (const std::string& sentence : closed) {
      Diagnose(sentence + ", so no client run by an ordinary user could read the file installed");
      account->Append(options.allow_unreadable ? "overridden" : "refusals", sentence);
    }
    if (!options.allow_unreadable) {
      Diagnose(options.file + " is not installed" + (options.dry_run ? " (dry run)" : "") +
               ", even under --force; --allow-unreadable installs it all the same");
      return kExitNotFound;
    }
    Diagnose("--allow-unreadable: installing all the same");
  }

  // Whoever can write the file or a folder above it sets every client's
  // answers; whoever cannot read it gets the built-in dictionary.
  const AccessFindings access = ExamineAccess(destination, AccessRules{true, true});
  std::vector<std::string> objections;
  for (const std::string& sentence : access.writable) {
    objections.push_back(sentence + ", and whoever can write there sets every client's answers");
  }
  for (const std::string& sentence : access.unreadable) {
    // The folders that install opens again will be closed no longer.
    const bool reopened = std::any_of(repairs.begin(), repairs.end(), [&](const std::string& own) {
      return sentence.compare(0, own.size() + 12, "the folder " + own + " ") == 0;
    });
    if (!reopened) objections.push_back(sentence + ", and a client run by them would get the built-in dictionary");
  }
  if (!objections.empty()) {
    for (const std::string& objection : objections) {
      Diagnose(objection);
      account->Append(options.force ? "overridden" : "refusals", objection);
    }
    if (!options.force) {
      Diagnose(options.file + " is not installed" + (options.dry_run ? " (dry run)" : "") +
               "; --force installs it all the same");
      return kExitNotFound;
    }
    Diagnose("--force: installing all the same");
  }

  if (options.dry_run) {
    for (const std::string& created : missing) {
      account->Line("would create the folder " + created + " (" + system::kSharedFolderDescription + ")");
    }
    for (const std::string& repair : repairs) {
      account->Line("would open the folder " + repair + " to clients again (" + system::kSharedFolderDescription + ")");
    }
    if (already) {
      account->Line("would leave " + destination + " as it is: it is the installed file");
    } else if (replaces) {
      account->Line("would replace " + destination + " with " + options.file + ", keeping its permissions");
    } else {
      account->Line("would install " + options.file + " as " + destination + " (" + system::kNewFileDescription + ")");
    }
    return kExitOk;
  }

  // What a client gets before anything changes: a failure must leave it so.
  const ClientView before = ViewOfClients();
  std::string bytes, why;
  if (!already && !ReadFileBytes(options.file, &bytes, &why)) {
    Diagnose(why);
    return kExitFailure;
  }
  std::vector<std::string> created;
  auto fail = [&](int status) {
    system::RemoveFoldersIfInterrupted({});
    RemoveCreated(created);
    SayWhatClientsGet(before);
    return status;
  };
  for (const std::string& missing_folder : missing) {
    // Named for removal before it exists, so that no interruption falls between.
    std::vector<std::string> to_remove = created;
    to_remove.push_back(missing_folder);
    system::RemoveFoldersIfInterrupted(to_remove);
    if (!system::CreateSharedFolder(missing_folder, &why)) {
      Diagnose(why);
      return fail(kExitFailure);
    }
    created.push_back(missing_folder);
    account->Line("created the folder " + missing_folder + " (" + system::kSharedFolderDescription + ")");
    account->Append("created_folders", missing_folder);
  }
  // The folders above the coffre folder are opened first; the coffre folder,
  // whose listing ends every client's search, once it holds the file.
  auto open_again = [&](bool coffre) {
    for (const std::string& repair : repairs) {
      if ((repair == folder) != coffre) continue;
      if (!system::WidenSharedFolder(repair, &why)) {
        Diagnose(why);
        return false;
      }
      account->Line("opened the folder " + repair + " to clients again (" + system::kSharedFolderDescription + ")");
      account->Append("reopened_folders", repair);
    }
    return true;
  };
  if (!open_again(false)) return fail(kExitFailure);
  if (already) {
    account->Line(destination + " is the installed file already");
    account->Set("installed", true);
  } else {
    // The copy in place must be what was checked.
    auto examine = [&](const std::string& temporary) {
      kortab::DictionaryCheck copy;
      kortab::CheckDictionaryFile(temporary.c_str(), &copy);
      if (copy.fault == kortab::CheckFault::kNone && std::string(copy.checksum_label) == check.checksum_label) {
        return true;
      }
      Diagnose("the copy of " + options.file + " is not what was checked; " + destination + " is left as it was");
      return false;
    };
    const WriteOutcome outcome =
        WriteFileSafely(destination, bytes, WriteOptions{options.force, kNewFileMode}, examine);
    if (outcome != WriteOutcome::kWritten) return fail(WriteExitStatus(outcome));
    account->Line("installed " + options.file + " as " + destination);
    account->Set("installed", true);
  }
  system::RemoveFoldersIfInterrupted({});
  if (!open_again(true)) return kExitFailure;
  return AskTheLibrary(destination, check, account);
}

// Install, with "-" read from standard input into a temporary file first.
int InstallInput(const InstallOptions& options, Account* account) {
  if (options.file != kStandardInput) return Install(options, account);
  std::string bytes, why;
  if (!ReadInputBytes(options.file, &bytes, &why)) {
    Diagnose(why);
    return kExitFailure;
  }
  int status = kExitFailure;
  WithTemporaryFile(bytes, [&](const std::string& temporary) {
    InstallOptions from_input = options;
    from_input.file = temporary;
    status = Install(from_input, account);
    return true;
  });
  return status;
}

}  // namespace

void AddInstallCommand(CommandLine* line) {
  auto options = std::make_shared<InstallOptions>();
  CLI::App* command =
      AddCommand(line, "install", "FILE [--strict] [--force] [--dry-run] [--allow-unreadable]",
                 "put FILE (- for standard input) where the library reads its dictionary, once check accepts it",
                 [line, options] {
                   Account account(line->options.json);
                   return account.Finish(InstallInput(*options, &account));
                 },
                 RefusedOptions{kRefuseFile | kRefuseRaw, "names its file itself"});
  command->add_option("FILE", options->file)->required();
  command->add_flag("--strict", options->strict);
  command->add_flag("--force", options->force);
  command->add_flag("--dry-run", options->dry_run);
  command->add_flag("--allow-unreadable", options->allow_unreadable);
  DescribeCommandOption(line, command, "--strict",
                        "refuse, as check --strict does, a file that raises any warning (an error refuses without it)");
  DescribeCommandOption(line, command, "--force",
                        "install a file with errors, or where others than root can write, or some user cannot read, "
                        "and replace as seal --force does");
  DescribeCommandOption(line, command, "--dry-run", "say what install would do, and do nothing");
  DescribeCommandOption(line, command, "--allow-unreadable",
                        "install a file that no client run by an ordinary user could read, which --force does "
                        "not cover");
}

}  // namespace kortab_cli
