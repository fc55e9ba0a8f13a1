// kortab install FILE [--strict] [--force] [--dry-run]: puts FILE where the
// library reads its dictionary, found by the library's own search, once
// check accepts it; creates the folders that are missing, refuses a place
// that others than root (Administrators and SYSTEM) could write or that some
// user could not read, replaces the file atomically keeping its permissions,
// then asks the library which source a client started now gets. 0 installed
// and served, 1 refused or not what a client gets, 2 usage error, 3 FILE
// cannot be read or the file written.
#include <memory>
#include <string>
#include <vector>

#include "maintenance/check.h"
#include "maintenance/refusals.h"
#include "kortab/access.h"
#include "kortab/account.h"
#include "kortab/command_line.h"
#include "kortab/queried_dictionary.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "kortab/system.h"

namespace kortab_cli {

namespace {

using kortab::LibrarySearchStep;

struct InstallOptions {
  std::string file;
  bool strict = false;
  bool force = false;
  bool dry_run = false;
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
bool Destination(std::string* folder, std::string* file) {
  const std::vector<kortab::LibrarySearchEvent> search = kortab::TraceDictionarySearch();
  for (const kortab::LibrarySearchEvent& event : search) {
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
  if (status == TAB_OK && same_file) return kExitOk;
  if (status != TAB_OK) {
    Diagnose("clients do not get the file installed: the library answers from its built-in dictionary (status " +
             std::to_string(status) + "); kortab where says why");
  } else {
    Diagnose("clients do not get the file installed: the library reads " + read +
             (same_place ? ", whose Checksum row is not the one installed" : ""));
  }
  return kExitNotFound;
}

int Install(const InstallOptions& options, Account* account) {
  account->Set("file", options.file);
  account->Set("dry_run", options.dry_run);
  account->Set("installed", false);
  if (int refused = RefuseSpecialFile(options.file)) return refused;
  kortab::DictionaryCheck check;
  int exit_status = kExitOk;
  if (!CheckCandidate(options.file, options, &check, &exit_status, account)) return exit_status;

  std::string folder, destination;
  if (!Destination(&folder, &destination)) return kExitFailure;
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

  // Whoever can write the file or a folder above it sets every client's
  // answers; whoever cannot read it gets the built-in dictionary.
  const AccessFindings access = ExamineAccess(destination, AccessRules{true, true});
  std::vector<std::string> objections;
  for (const std::string& sentence : access.writable) {
    objections.push_back(sentence + ", and whoever can write there sets every client's answers");
  }
  for (const std::string& sentence : access.unreadable) {
    objections.push_back(sentence + ", and a client run by them would get the built-in dictionary");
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
    if (already) {
      account->Line("would leave " + destination + " as it is: it is the installed file");
    } else if (replaces) {
      account->Line("would replace " + destination + " with " + options.file + ", keeping its permissions");
    } else {
      account->Line("would install " + options.file + " as " + destination + " (" + system::kNewFileDescription + ")");
    }
    return kExitOk;
  }

  for (const std::string& created : missing) {
    std::string why;
    if (!system::CreateSharedFolder(created, &why)) {
      Diagnose(why);
      return kExitFailure;
    }
    account->Line("created the folder " + created + " (" + system::kSharedFolderDescription + ")");
    account->Append("created_folders", created);
  }
  if (already) {
    account->Line(destination + " is the installed file already");
    account->Set("installed", true);
  } else {
    std::string bytes, why;
    if (!ReadFileBytes(options.file, &bytes, &why)) {
      Diagnose(why);
      return kExitFailure;
    }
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
    if (outcome != WriteOutcome::kWritten) return WriteExitStatus(outcome);
    account->Line("installed " + options.file + " as " + destination);
    account->Set("installed", true);
  }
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
      AddCommand(line, "install", "FILE [--strict] [--force] [--dry-run]",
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
  DescribeCommandOption(line, command, "--strict",
                        "refuse, as check --strict does, a file that raises any warning (an error refuses without it)");
  DescribeCommandOption(line, command, "--force",
                        "install a file with errors, or where others than root can write, or some user cannot read, "
                        "and replace as seal --force does");
  DescribeCommandOption(line, command, "--dry-run", "say what install would do, and do nothing");
}

}  // namespace kortab_cli
