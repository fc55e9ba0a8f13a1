// kortab check [--strict] FILE: whether the library would accept FILE as its
// dictionary, and what it would serve wrongly. One line a finding,
//   FILE:LINE: error: TEXT [rule]     what the library refuses
//   FILE:LINE: warning: TEXT [rule]   what it accepts but serves wrongly or surprisingly
// then a line that sums up. 0 accepted (with or without warnings, unless
// --strict), 1 refused, 2 usage error, 3 FILE cannot be read.
#include "kortab/command_line.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "maintenance/check.h"

namespace kortab_cli {

namespace {

using kortab::CheckFault;
using kortab::DictionaryCheck;

std::string Plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

int Check(const GlobalOptions& options, bool strict, const std::string& path) {
  DictionaryCheck check;
  kortab::CheckDictionaryFile(path.c_str(), &check);
  if (!kortab::IsFaultOfFile(check.fault)) return ReportCannotExamine(path, check);

  std::vector<Finding> findings;
  if (check.fault != CheckFault::kNone) findings.push_back(RefusalFinding(check));
  // The warnings need the file whole; one that cannot be read so has none.
  std::string bytes, why;
  const std::size_t warnings = ReadFileBytes(path, &bytes, &why) ? AddWarnings(bytes, &findings) : 0;

  const bool refused = check.fault != CheckFault::kNone;
  const bool accepted = !refused && !(strict && warnings > 0);
  std::string summary;
  if (refused) {
    summary = "refused (status " + std::to_string(check.status) + ")" +
              (warnings > 0 ? ", with " + Plural(warnings, "warning") : "");
  } else if (!accepted) {
    summary = "refused under --strict: " + Plural(warnings, "warning");
  } else {
    summary = std::string("accepted") + (warnings > 0 ? " with " + Plural(warnings, "warning") : "") +
              ": the Checksum row (line " + std::to_string(check.checksum_line) +
              ") carries the SHA-1 of the " + std::to_string(check.digested_bytes) +
              " bytes in front of it";
  }

  if (options.json) {
    Json list = Json::array();
    for (const Finding& finding : findings) {
      list.push_back({{"line", finding.line},
                      {"severity", finding.error ? "error" : "warning"},
                      {"rule", finding.rule},
                      {"message", finding.message}});
    }
    PrintJson({{"file", path},
               {"accepted", accepted},
               {"status", check.status},
               {"strict", strict},
               {"errors", refused ? 1 : 0},
               {"warnings", warnings},
               {"findings", list},
               {"summary", summary}});
  } else {
    for (const Finding& finding : findings) {
      Print("%s\n", FormatFinding(path, finding).c_str());
    }
    Print("%s: %s\n", path.c_str(), summary.c_str());
  }
  return accepted ? kExitOk : kExitNotFound;
}

}  // namespace

void AddCheckCommand(CommandLine* line) {
  auto file = std::make_shared<std::string>();
  auto strict = std::make_shared<bool>(false);
  CLI::App* command =
      AddCommand(line, "check", "[--strict] FILE",
                 "whether the library would accept FILE, and what it would serve wrongly",
                 [line, file, strict] { return Check(line->options, *strict, *file); },
                 RefusedOptions{kRefuseFile, "names its file itself"});
  command->add_flag("--strict", *strict);
  command->add_option("FILE", *file)->required();
  DescribeCommandOption(line, command, "--strict", "refuse a file that raises any warning");
}

}  // namespace kortab_cli
