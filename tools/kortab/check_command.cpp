// kortab check FILE: whether the library would accept FILE as its dictionary,
// and if not, why. 0 accepted, 1 refused, 2 usage error, 3 FILE cannot be read.
#include "check/dictionary_check.h"
#include "kortab/command_line.h"
#include "kortab/output.h"
#include "kortab/refusal.h"

namespace kortab_cli {

namespace {

using kortab::CheckFault;
using kortab::DictionaryCheck;

int Check(const GlobalOptions& options, const std::string& path) {
  DictionaryCheck check;
  kortab::CheckDictionaryFile(path.c_str(), &check);
  if (!kortab::IsFaultOfFile(check.fault)) return ReportCannotExamine(path, check);
  if (check.fault != CheckFault::kNone) {
    PrintRefusal(path, "refused", check, options.raw);
    if (MendedBySealing(check.fault)) Print("  kortab seal %s writes the Checksum row\n", path.c_str());
    return kExitNotFound;
  }
  Print("%s: accepted: the Checksum row (line %lu) carries the SHA-1 of the %lu bytes in front of it\n",
        path.c_str(), static_cast<unsigned long>(check.checksum_line),
        static_cast<unsigned long>(check.digested_bytes));
  return kExitOk;
}

}  // namespace

void AddCheckCommand(CommandLine* line) {
  auto file = std::make_shared<std::string>();
  CLI::App* command = AddCommand(line, "check", "FILE",
                                 "whether the library would accept FILE, and if not, why",
                                 [line, file] {
                   if (line->options.json) return UsageError("--json is not available for check");
                   return Check(line->options, *file);
                 });
  command->add_option("FILE", *file)->required();
}

}  // namespace kortab_cli
