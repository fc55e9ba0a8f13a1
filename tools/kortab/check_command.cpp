// kortab check [--strict] FILE...: whether the library would accept each FILE
// as its dictionary, and what it would serve wrongly. One line a finding,
//   FILE:LINE: error: TEXT [rule]     what the library refuses, or what clients
//                                     would get wrong, miss or never reach
//   FILE:LINE: warning: TEXT [rule]   anything else it serves surprisingly
// then a line that sums up, file after file. 0 accepted (with or without
// warnings, unless --strict), 1 refused or any error, 2 usage error, 3 FILE
// cannot be read; for several files the worst of theirs.
#include <string>
#include <vector>

#include "kortab/client_view.h"
#include "kortab/command_line.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "kortab/system.h"
#include "maintenance/check.h"
#include "maintenance/refusals.h"

namespace kortab_cli {

namespace {

using kortab::CheckFault;
using kortab::DictionaryCheck;

std::string Plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Checks one file, `path` as the findings name it and `opened` as it is
// opened: its findings and summary printed, or with --json its document put
// in `document`. The file's exit status.
int Check(const GlobalOptions& options, bool strict, const std::string& path, const std::string& opened,
          Json* document) {
  if (int refused = RefuseSpecialFile(opened)) {
    *document = Json{{"file", path}, {"error", LastMessage()}, {"exit", refused}};
    return refused;
  }
  DictionaryCheck check;
  kortab::CheckDictionaryFile(opened.c_str(), &check);
  if (!kortab::IsFaultOfFile(check.fault)) {
    const int status = ReportCannotExamine(opened, check);
    *document = Json{{"file", path}, {"error", LastMessage()}, {"exit", status}};
    return status;
  }

  std::vector<Finding> findings;
  if (check.fault != CheckFault::kNone) findings.push_back(RefusalFinding(check));
  // The judgement needs the file whole; one that cannot be read so has none.
  std::string bytes, why;
  const FindingCounts judged = ReadFileBytes(opened, &bytes, &why) ? AddJudgement(bytes, &findings) : FindingCounts{};

  const bool refused = check.fault != CheckFault::kNone;
  const std::size_t warnings = judged.warnings;
  const bool accepted = !refused && judged.errors == 0 && !(strict && warnings > 0);
  std::string summary;
  if (refused) {
    summary = "refused (status " + std::to_string(check.status) + ")" +
              (judged.errors + warnings > 0 ? ", with " + DescribeCounts(judged) : "");
  } else if (judged.errors > 0) {
    summary = "refused: " + DescribeCounts(judged) + "; the library would load it, but " + kErrorConsequence;
  } else if (!accepted) {
    summary = "refused under --strict: " + Plural(warnings, "warning");
  } else {
    summary = std::string("accepted") + (warnings > 0 ? " with " + Plural(warnings, "warning") : "") +
              ": the Checksum row (line " + std::to_string(check.checksum_line) +
              ") carries the SHA-1 of the " + std::to_string(check.digested_bytes) +
              " bytes in front of it";
  }

  const std::vector<std::string> leftovers = path == kStandardInput ? std::vector<std::string>{} : LeftoverNotes(path);
  std::vector<std::string> notes = leftovers;
  // The Windows folder's file serves no client while an empty coffre folder ends the search.
  if (path != kStandardInput) {
    const ClientView clients = ViewOfClients();
    const std::string hidden = HiddenWindowsFile(clients);
    if (!hidden.empty() && system::SameFile(hidden, path)) {
      notes.push_back("the coffre folder " + clients.coffre +
                      " holds no dictionary file and hides this one: clients get the built-in dictionary; "
                      "install a file there, or remove the empty folders");
    }
  }
  if (options.json) {
    Json list = Json::array();
    for (const Finding& finding : findings) list.push_back(FindingJson(finding));
    *document = Json{{"file", path},
                     {"accepted", accepted},
                     {"loads", !refused},
                     {"status", check.status},
                     {"strict", strict},
                     {"errors", (refused ? 1 : 0) + judged.errors},
                     {"warnings", warnings},
                     {"findings", list},
                     {"leftovers", leftovers},
                     {"notes", notes},
                     {"summary", summary}};
  } else {
    for (const Finding& finding : findings) {
      Print("%s\n", FormatFinding(path, finding).c_str());
    }
    Print("%s: %s\n", path.c_str(), summary.c_str());
    for (const std::string& note : notes) Print("%s: note: %s\n", path.c_str(), note.c_str());
  }
  return accepted ? kExitOk : kExitNotFound;
}

// Every file in turn; the worst exit status. With --json, one file gives its
// own document and several give {"files": [DOCUMENT, ...], "exit": N}.
int CheckFiles(const GlobalOptions& options, bool strict, const std::vector<std::string>& paths) {
  int worst = kExitOk;
  Json documents = Json::array();
  for (const std::string& path : paths) {
    Json document;
    int status = kExitFailure;
    if (path != kStandardInput) {
      status = Check(options, strict, path, path, &document);
    } else {
      // Standard input is judged as a file holding what it gave.
      std::string bytes, why;
      if (!ReadInputBytes(path, &bytes, &why)) {
        Diagnose(why);
        document = Json{{"file", path}, {"error", LastMessage()}, {"exit", status}};
      } else if (!WithTemporaryFile(bytes, [&](const std::string& temporary) {
                   status = Check(options, strict, path, temporary, &document);
                   return true;
                 })) {
        document = Json{{"file", path}, {"error", LastMessage()}, {"exit", status}};
      }
    }
    if (status > worst) worst = status;
    documents.push_back(std::move(document));
  }
  if (options.json) {
    if (paths.size() > 1) {
      PrintJson(Json{{"files", documents}, {"exit", worst}});
    } else if (documents[0].contains("summary")) {
      PrintJson(documents[0]);  // a file that could not be read ends with the error document
    }
  }
  return worst;
}

}  // namespace

void AddCheckCommand(CommandLine* line) {
  auto files = std::make_shared<std::vector<std::string>>();
  auto strict = std::make_shared<bool>(false);
  CLI::App* command =
      AddCommand(line, "check", "[--strict] FILE...",
                 "whether the library would accept each FILE (- for standard input), and what it would serve "
                 "wrongly",
                 [line, files, strict] { return CheckFiles(line->options, *strict, *files); },
                 RefusedOptions{kRefuseFile, "names its files itself"});
  command->add_flag("--strict", *strict);
  command->add_option("FILE", *files)->required();
  DescribeCommandOption(line, command, "--strict", "refuse a file that raises any warning");
}

}  // namespace kortab_cli
