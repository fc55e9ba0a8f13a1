// What the library accepts in a dictionary text but serves wrongly, or in a way
// that surprises: the warnings of the maintainer's check, each under a stable
// rule name. The text is cut into lines and fields by the library's own line
// reader, and tables are found as the queries find them (the first run of a
// name, listed by NOM_TABLE), so that a finding describes what clients see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kortab {

struct RuleFinding {
  uint32_t line;        // from 1
  const char* rule;     // the rule's stable name, e.g. "duplicate-row"
  std::string message;  // in the dictionary's encoding (Windows-1252); control bytes as \xHH
};

// The warnings for a dictionary text, each under a rule of the table of
// refusals (maintenance/refusals.h), in line order. A text that the line
// reader stops in (a line over 521 characters) is looked at up to that line.
std::vector<RuleFinding> FindWarnings(const unsigned char* text, std::size_t size);

}  // namespace kortab
