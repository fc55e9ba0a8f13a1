// How the maintainer's commands tell why the library refuses a file, or why a
// file could not be looked at: shared by check and seal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maintenance/check.h"
#include "maintenance/refusals.h"

namespace kortab_cli {

// The reason the library refuses the file, as lines of plain text in UTF-8.
std::vector<std::string> DescribeRefusal(const kortab::DictionaryCheck& check, bool raw);

// A check that could not look at the file: says why on stderr; exit status 3.
int ReportCannotExamine(const std::string& path, const kortab::DictionaryCheck& check);

// One finding of the check: FILE:LINE: error|warning: MESSAGE [rule].
struct Finding {
  uint32_t line;
  bool error;
  std::string rule;
  std::string message;  // UTF-8
};

// The finding of the library's refusal: its line, rule and reason.
Finding RefusalFinding(const kortab::DictionaryCheck& check);

// Adds to `findings` the warnings for a dictionary text, and sorts them all
// into line order (a refusal first on its line). Returns how many it added.
std::size_t AddWarnings(const std::string& bytes, std::vector<Finding>* findings);

// The finding as one line, without its line feed.
std::string FormatFinding(const std::string& path, const Finding& finding);

}  // namespace kortab_cli
