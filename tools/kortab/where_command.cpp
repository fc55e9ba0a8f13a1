// kortab where: each place the library looks for its dictionary file, in its
// order, what is there, and which source a client started now gets, and
// whether an ordinary user's client gets the same (exit 1 when not). The
// places come from the library's own search (maintenance/check.h), run by the
// core linked into this program; the source comes from the installed library
// itself, through its exports.
#include "kortab/access.h"
#include "kortab/client_view.h"
#include "kortab/command_line.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/queried_dictionary.h"
#include "kortab/refusal.h"
#include "kortab/system.h"
#include "maintenance/check.h"

namespace kortab_cli {

namespace {

using kortab::LibrarySearchStep;

struct Place {
  Json json;
  std::string line;  // for the text output
};

// What lies at the file name the search ends with, as the library would judge it.
Place ExamineFile(const std::string& path) {
  Place place;
  place.json = {{"kind", "file"}, {"path", path}};
  kortab::DictionaryCheck check{};
  if (system::SpecialFileKind(path).empty()) kortab::CheckDictionaryFile(path.c_str(), &check);
  const std::string kind = system::SpecialFileKind(path);
  if (!kind.empty()) {
    // Never opened for reading here, as the library never does.
    place.json["found"] = true;
    place.json["accepted"] = false;
    place.json["status"] = TAB_ERR_FILE_OPEN;
    place.json["reason"] = "it is " + kind + ", not a regular file";
    place.line = "file " + path + ": cannot be opened: it is " + kind + ", not a regular file (status 2)";
  } else if (check.fault == kortab::CheckFault::kCannotOpen && system::SameFile(path, path)) {
    // It is there, but this user may not open it, as the library run by this
    // user could not.
    const std::string reason = WhyCannotRead(path);
    place.json["found"] = true;
    place.json["accepted"] = false;
    place.json["status"] = check.status;
    place.json["reason"] = reason;
    place.line = "file " + path + ": a file, which this user cannot open" + (reason.empty() ? "" : " (" + reason + ")") +
                 " (status " + std::to_string(check.status) + ")";
  } else if (check.fault == kortab::CheckFault::kCannotOpen) {
    const std::string reason = WhyCannotRead(path);
    place.json["found"] = false;
    place.json["reason"] = reason;
    place.line = "file " + path + ": no file" + (reason.empty() ? "" : " (" + reason + ")");
  } else if (!kortab::IsFaultOfFile(check.fault)) {
    const std::string reason = WhyCannotRead(path);
    place.json["found"] = true;
    place.json["accepted"] = false;
    place.json["status"] = check.status;
    place.json["reason"] = reason.empty() ? "a read error" : reason;
    place.line = "file " + path + ": cannot be read (" + place.json["reason"].get<std::string>() + ")";
  } else if (check.fault == kortab::CheckFault::kNone) {
    place.json["found"] = true;
    place.json["accepted"] = true;
    place.json["status"] = check.status;
    place.line = "file " + path + ": accepted";
    // What the library loads, but serves wrongly, as check says it.
    std::vector<Finding> findings;
    std::string bytes, why;
    const FindingCounts counts = ReadFileBytes(path, &bytes, &why) ? AddJudgement(bytes, &findings) : FindingCounts{};
    place.json["errors"] = counts.errors;
    if (counts.errors > 0) {
      place.line += " by the library, but with " + DescribeCounts(FindingCounts{counts.errors, 0}) + " (" +
                    RulesOf(findings, kortab::FindingKind::kError) + "): " + kErrorConsequence +
                    "; kortab check names them";
    }
  } else {
    const Finding refusal = RefusalFinding(check);
    place.json["found"] = true;
    place.json["accepted"] = false;
    place.json["status"] = check.status;
    place.json["rule"] = refusal.rule;
    place.json["reason"] = refusal.message;
    place.line = "file " + path + ": refused (status " + std::to_string(check.status) +
                 "): " + refusal.message + " [" + refusal.rule + "]";
  }
  return place;
}

// An event's text in UTF-8; a text that the library could not hold is shown
// cut, with "…" and its whole length.
std::string Shown(const kortab::LibrarySearchEvent& event, bool* cut) {
  std::string text = system::LibraryPathToUtf8(event.text);
  *cut = event.length > event.text.size();
  if (*cut) text += "\u2026 (" + std::to_string(event.length) + " characters)";
  return text;
}

// The Windows folder, the library's last resort: whether it is usable (WINDIR
// set and absolute), as the library judged, and whether the folder is there,
// looked at for this report only.
Place WindowsFolder(const std::string& text, bool usable, bool cut) {
  Place place;
  const bool found = usable && !cut && system::FolderExists(text);
  place.json = {{"kind", "folder"}, {"role", "windows"}, {"path", text}, {"usable", usable}, {"found", found}};
  if (text.empty()) {
    place.line = "Windows folder: WINDIR is not set";
  } else if (!usable) {
    place.line = "Windows folder: WINDIR (" + text + ") is not an absolute folder, so it is not used";
  } else if (cut) {
    place.line = "Windows folder (WINDIR) " + text + ": longer than the library's 255 characters";
  } else {
    place.line = "Windows folder (WINDIR) " + text + (found ? ": found" : ": no folder");
  }
  return place;
}

// What a client would not see as root does: who cannot read the file, who
// besides its owner can write it or its folder, and the temporary files that
// interrupted replacements left beside it.
std::vector<std::string> Warnings(const std::string& file) {
  std::vector<std::string> warnings;
  const AccessFindings access = ExamineAccess(file, AccessRules{false, false});
  for (const std::string& sentence : access.unreadable) {
    warnings.push_back(sentence + ": a client run by them gets the built-in dictionary (status 2)");
  }
  if (!access.unreadable.empty() && system::RunsAsAdministrator()) {
    warnings.push_back(std::string(system::kAdministratorName) +
                       " reads files that other users cannot: what this command shows as " +
                       system::kAdministratorName + " is not what every client gets");
  }
  for (const std::string& sentence : access.writable) {
    warnings.push_back(sentence + ": whoever can write it sets every client's answers");
  }
  for (const std::string& note : LeftoverNotes(file)) warnings.push_back(note);
  return warnings;
}

int Where(const GlobalOptions& options) {
  const std::vector<kortab::LibrarySearchEvent> search = kortab::TraceDictionarySearch();

  Json base = nullptr;
  std::vector<Place> places;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
  for (const kortab::LibrarySearchEvent& event : search) {
    bool cut = false;
    const std::string text = Shown(event, &cut);
    switch (event.step) {
      case LibrarySearchStep::kCommonFolder:
        base = {{"path", text}, {"from", "folder service"}};
        notes.push_back("common application-data folder: " + text);
        break;
      case LibrarySearchStep::kFallbackFolder:
        base = {{"path", text}, {"from", "fallback"}};
        notes.push_back("common application-data folder: " + text +
                        " (the system names none; the fallback for its version)");
        break;
      case LibrarySearchStep::kCoffreFolder:
        places.push_back(Place{{{"kind", "folder"}, {"role", "coffre"}, {"path", text}, {"found", event.found}},
                               "coffre folder " + text + (event.found ? ": found" : ": no folder")});
        break;
      case LibrarySearchStep::kWindowsFolder:
        places.push_back(WindowsFolder(text, event.found, cut));
        break;
      case LibrarySearchStep::kFileName:
        places.push_back(ExamineFile(text));
        warnings = Warnings(text);
        break;
      case LibrarySearchStep::kTooLong:
        places.push_back(Place{{{"kind", "name"}, {"found", false}, {"reason", "a name is too long"}},
                               "a folder or file name is longer than 255 characters: no file is opened"});
        break;
    }
  }

  // What a client started now gets: the installed library's own load.
  Dictionary installed;
  uint16_t status = 0, table_count = 0;
  OutputText version, checksum;
  uint16_t result = VersionTables(installed, &status, version.bytes, checksum.bytes, &table_count);
  if (result != TAB_OK) return ReportQueryFailure(result, "G999", "");
  const std::string source = std::string(DescribeSource(status));

  // What an ordinary user's client gets, which may not be what this command gets.
  ClientView caller;
  caller.status = status;
  caller.file = status == TAB_OK && !places.empty() ? places.back().json.value("path", "") : "";
  const ClientView clients = ViewOfClients();
  const bool clients_differ = !SameSource(caller, clients);
  if (clients.coffre_exists && !clients.coffre_listed) {
    warnings.push_back("the coffre folder " + clients.coffre + " cannot be listed by " + system::kClientsName +
                       ": their clients go on to " +
                       (clients.file.empty() ? std::string("no file (WINDIR is not usable)") : clients.file) +
                       " and get " + Describe(clients));
  }
  const std::string hidden = HiddenWindowsFile(clients);
  if (!hidden.empty()) {
    warnings.push_back("the coffre folder " + clients.coffre +
                       " holds no dictionary file, and an existing coffre folder ends the search: it hides " +
                       hidden + ", and clients get the built-in dictionary; install a file there, or remove the "
                       "empty folders");
  }
  if (clients_differ) {
    warnings.push_back("a client run by " + std::string(system::kClientsName) + " gets " + Describe(clients) +
                       ", not " + Describe(caller));
  }

  if (options.json) {
    Json list = Json::array();
    for (const Place& place : places) list.push_back(place.json);
    PrintJson({{"folder", base},
               {"places", list},
               {"warnings", warnings},
               {"source", {{"status", status}, {"description", source}, {"version", ToUtf8(version.bytes)}}},
               {"clients",
                {{"status", clients.status},
                 {"file", clients.file},
                 {"coffre_listed", clients.coffre_listed},
                 {"same_as_this", !clients_differ}}}});
  } else {
    for (const std::string& note : notes) Print("%s\n", note.c_str());
    for (std::size_t i = 0; i < places.size(); ++i) {
      Print("%lu. %s\n", static_cast<unsigned long>(i + 1), places[i].line.c_str());
    }
    Print("a client started now gets: %s%s (status %u)\n", source.c_str(),
          status == TAB_OK && !places.empty() ? (" " + places.back().json.value("path", "")).c_str() : "",
          static_cast<unsigned>(status));
    for (const std::string& warning : warnings) Print("warning: %s\n", warning.c_str());
  }
  return status == TAB_OK && !clients_differ ? kExitOk : kExitNotFound;
}

}  // namespace

void AddWhereCommand(CommandLine* line) {
  AddCommand(line, "where", "",
             "where the library looks for its dictionary file, what it finds, and which source "
             "a client gets",
             [line] { return Where(line->options); },
             RefusedOptions{kRefuseFile, "shows the installed dictionary"});
}

}  // namespace kortab_cli
