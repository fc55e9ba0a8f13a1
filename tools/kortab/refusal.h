// How the maintainer's commands tell why the library refuses a file, or why a
// file could not be looked at: shared by check and seal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maintenance/check.h"
#include "maintenance/refusals.h"
#include "kortab/output.h"

namespace kortab_cli {

// The reason the library refuses the file, as lines of plain text in UTF-8.
std::vector<std::string> DescribeRefusal(const kortab::DictionaryCheck& check, bool raw);

// A check that could not look at the file: says why on stderr; exit status 3.
int ReportCannotExamine(const std::string& path, const kortab::DictionaryCheck& check);

// One finding of the check: FILE:LINE: error|warning: MESSAGE [rule]. Its
// kind is the one the table of refusals gives its rule.
struct Finding {
  uint32_t line;
  kortab::FindingKind kind;
  std::string rule;
  std::string message;  // UTF-8
};

// How many findings of each kind.
struct FindingCounts {
  std::size_t errors = 0;
  std::size_t warnings = 0;
};

// The finding of the library's refusal: its line, rule and reason.
Finding RefusalFinding(const kortab::DictionaryCheck& check);

// Adds to `findings` the check's judgement of a dictionary text that the
// library accepts, and sorts them all into line order (a refusal first on its
// line). Returns how many of each kind it added.
FindingCounts AddJudgement(const std::string& bytes, std::vector<Finding>* findings);

// The finding as one line, without its line feed.
std::string FormatFinding(const std::string& path, const Finding& finding);

// The finding as a member of a JSON list: line, severity, rule, message.
nlohmann::ordered_json FindingJson(const Finding& finding);

// "2 errors" or "1 error and 3 warnings", the counts that are not 0; empty
// when both are.
std::string DescribeCounts(const FindingCounts& counts);

// The rule names of the findings of `kind`, each once, in order: "bom, split-table".
std::string RulesOf(const std::vector<Finding>& findings, kortab::FindingKind kind);

// What an error in a file the library accepts means for clients, after
// "N errors: ".
inline constexpr char kErrorConsequence[] =
    "clients would get wrong, missing or unreachable answers for what the file says";

}  // namespace kortab_cli
