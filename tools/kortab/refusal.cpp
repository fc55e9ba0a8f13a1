/*
 * Turns the outcome of a dictionary check into words, for people and for JSON. DescribeRefusal
 * gives the reason and its hints as separate lines; RefusalFinding joins them into one Finding
 * with a line number, kind and rule. AddJudgement adds the findings of the further rules to the
 * same list, and FormatFinding, FindingJson, DescribeCounts and RulesOf present that list. Checks
 * that failed for a cause outside the file's contents go to ReportCannotExamine instead.
 */
#include "kortab/refusal.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>

#include "maintenance/compose.h"
#include "maintenance/rules.h"

#include "kortab/command_line.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"

namespace kortab_cli {

namespace {

using kortab::CheckFault;
using kortab::MendedBySealing;
using kortab::DictionaryCheck;

// Two hexadecimal digits for each byte of the digest.
constexpr std::size_t kDigestDigits = 2 * kortab::limits::kDigestSize;

// The format may hold up to two conversions, each %lu, because both arguments are passed as
// unsigned long; a surplus argument is ignored. Results longer than 255 characters are cut.
std::string Format(const char* format, unsigned long a, unsigned long b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Folds the letters a to z by hand, so the answer does not depend on the locale. Other bytes must
// match exactly.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// What is wrong with the digest the Checksum row carries, beyond its differing.
std::vector<std::string> DigestHints(const DictionaryCheck& check, const std::string& expected) {
  std::vector<std::string> hints;
  const std::string label = check.checksum_label;
  // Drops the label's prefix, so "SHA-1 : AB12" leaves "AB12". A label no longer than the prefix
  // leaves an empty text, which then matches neither digit hint below.
  const std::string digits = label.size() > kortab::limits::kChecksumLabelPrefixLength ? label.substr(kortab::limits::kChecksumLabelPrefixLength) : "";
  // This hint is independent of the next two, so a misplaced row with lowercase digits gets both.
  if (check.checksum_line != check.lines) {
    hints.push_back(Format("line %lu is a Checksum row but not the last line (of %lu); the library "
                           "compares the first Checksum row, and it must be the last line",
                           check.checksum_line, check.lines));
  }
  // The right digest followed by extra characters: a label with 43 characters after the prefix,
  // the first 40 correct, is said to have 3 more. The uppercase hint is tried only if this one
  // does not apply.
  if (digits.size() > kDigestDigits && digits.compare(0, kDigestDigits, expected) == 0) {
    hints.push_back(Format("the label does not end after the 40 digits (%lu more characters)",
                           static_cast<unsigned long>(digits.size() - kDigestDigits)));
  } else if (digits != expected && SameIgnoringCase(digits, expected)) {
    hints.push_back("the digits are right but must be uppercase");
  }
  return hints;
}

// The reason the library refuses the file, as lines of plain text; the first
// line follows "refused (status N): ".
}  // namespace

// The first element is the reason itself; those after it are supporting lines, so callers can rely
// on at least one element. With raw, the label found in the file is shown in its own bytes instead
// of UTF-8.
std::vector<std::string> DescribeRefusal(const DictionaryCheck& check, bool raw) {
  std::vector<std::string> lines;
  const unsigned long line = check.line;
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a CheckFault is added.
  switch (check.fault) {
    case CheckFault::kLineTooLong:
      // Beyond kLongestMeasuredLine the message gives that bound instead of a length. The two
      // branches after it differ in whether the length includes a line end.
      if (check.line_length > kortab::kLongestMeasuredLine) {
        lines.push_back(Format("line %lu is more than %lu characters long; the library reads lines of at "
                               "most 521 characters",
                               line, static_cast<unsigned long>(kortab::kLongestMeasuredLine)));
      } else if (check.line_end_missing) {
        lines.push_back(Format("line %lu is %lu characters long and has no line end; the library "
                               "reads lines of at most 521 characters",
                               line, check.line_length));
      } else {
        lines.push_back(Format("line %lu is %lu characters long with its line end; the library "
                               "reads lines of at most 521 characters",
                               line, check.line_length));
      }
      break;
    case CheckFault::kTooFewTabs:
      lines.push_back(Format("line %lu has fewer than four tabs; every row needs its table, code, "
                             "key2, key3 and declared label length, each ended by a tab",
                             line));
      break;
    case CheckFault::kTooManyTables:
      // The count goes by changes of name, not by distinct names: rows of tables A, B, A open
      // three tables. The number shown is the first one over the limit.
      lines.push_back(Format("line %lu opens table %lu; the library holds at most 999 (a table opens "
                             "wherever a line's table name differs from the line before)",
                             line, kortab::limits::kMaxTables + 1));
      break;
    case CheckFault::kTooManyRows:
      // The suffix in 1ul makes the sum an unsigned long, so 65,535 becomes 65,536 whatever
      // narrower type the limit has.
      lines.push_back(Format("line %lu would be row %lu of its table; a table holds at most 65,535 rows",
                             line, kortab::limits::kMaxRowCount + 1ul));
      break;
    case CheckFault::kPoolFull:
      lines.push_back(Format("line %lu does not fit in the library's %lu text blocks of 30,720 bytes",
                             line, kortab::limits::kMaxPoolBlocks));
      break;
    case CheckFault::kTooLarge:
      lines.push_back(Format("too large to verify: line %lu brings the bytes in front of the Checksum "
                             "row to %lu, more than the 65,535 that the library verifies",
                             line, check.digested_bytes));
      break;
    case CheckFault::kNoChecksumRow:
      lines.push_back("no Checksum row; the last line must be the row G999 Checksum with the label "
                      "\"SHA-1 : \" and the 40 uppercase digits of the digest");
      // Explains a puzzling case: the Checksum row may be there to see in an editor, yet without
      // its line feed it does not count as a row.
      if (check.unterminated_last_line) {
        lines.push_back("the file's last line has no line feed at its end, so the library does not "
                        "read it as a row");
      }
      break;
    case CheckFault::kShortChecksumLabel:
    case CheckFault::kDigestMismatch: {
      // Both faults share the lines that follow, so a label that is too short also gets the
      // expected digest beside what was found.
      const std::string expected = kortab::HexDigest(check.digest);
      if (check.fault == CheckFault::kShortChecksumLabel) {
        lines.push_back(Format("the Checksum row (line %lu) has a label shorter than eight characters",
                               check.checksum_line));
      } else if (check.checksum_line == check.lines) {
        lines.push_back(Format("the Checksum row (line %lu) does not carry the SHA-1 of the %lu bytes "
                               "in front of it",
                               check.checksum_line, check.digested_bytes));
      } else {
        // With rows after the Checksum row, "the bytes in front of it" would be untrue, as the
        // digest covers those later rows too.
        lines.push_back(Format("the Checksum row (line %lu) does not carry the SHA-1 of the first %lu "
                               "bytes, those of every row but the Checksum rows",
                               check.checksum_line, check.digested_bytes));
      }
      lines.push_back("expected: \"" + std::string(kortab::limits::kChecksumLabelPrefix) + expected + "\"");
      // The padding makes this prefix ten characters long, like "expected: ", so the quotes line
      // up. RefusalFinding looks for exactly this prefix; change both together.
      lines.push_back("found:    \"" + ForDisplay(check.checksum_label, raw) + "\"");
      for (const std::string& hint : DigestHints(check, expected)) lines.push_back(hint);
      break;
    }
    // Not refusals: the library accepts the file, or it could not be examined.
    case CheckFault::kNone:
    case CheckFault::kCannotOpen:
    case CheckFault::kReadError:
    case CheckFault::kFileChanged:
    case CheckFault::kOutOfMemory:
      lines.push_back("the library would refuse it");
      break;
  }
  return lines;
}



// Expects a fault for which IsFaultOfFile is false, as OpenDictionary ensures; faults of the
// contents would be reported as a read error. Each path returns kExitFailure.
int ReportCannotExamine(const std::string& path, const DictionaryCheck& check) {
  switch (check.fault) {
    case CheckFault::kCannotOpen: {
      // The reason is looked up after the failure and can come back empty, for instance if the
      // obstacle has gone by then; the message then ends at the path.
      const std::string reason = WhyCannotRead(path);
      Diagnose("cannot open " + path + (reason.empty() ? "" : ": " + reason));
      break;
    }
    case CheckFault::kFileChanged:
      Diagnose(path + " changed while it was being read; try again once it is written");
      break;
    case CheckFault::kOutOfMemory:
      Diagnose("out of memory while checking " + path);
      break;
    case CheckFault::kNone:
    case CheckFault::kLineTooLong:
    case CheckFault::kTooFewTabs:
    case CheckFault::kTooManyTables:
    case CheckFault::kTooManyRows:
    case CheckFault::kPoolFull:
    case CheckFault::kTooLarge:
    case CheckFault::kNoChecksumRow:
    case CheckFault::kShortChecksumLabel:
    case CheckFault::kDigestMismatch:
    case CheckFault::kReadError: {
      const std::string reason = WhyCannotRead(path);
      Diagnose("cannot read " + path + ": " + (reason.empty() ? "a read error" : reason));
      break;
    }
  }
  return kExitFailure;
}

namespace {

// The line that a refusal points at.
uint32_t RefusalLine(const DictionaryCheck& check) {
  switch (check.fault) {
    case CheckFault::kNoChecksumRow:
      // An unterminated last line is not included in check.lines, hence the extra one: 12 lines
      // and an unterminated one give 13. An empty file gives 0, raised to 1 because editors count
      // from 1.
      return std::max<uint32_t>(1, check.lines + (check.unterminated_last_line ? 1 : 0));
    case CheckFault::kShortChecksumLabel:
    case CheckFault::kDigestMismatch:
      // The row whose label was compared, even when other rows follow it.
      return check.checksum_line;
    case CheckFault::kNone:
    case CheckFault::kLineTooLong:
    case CheckFault::kTooFewTabs:
    case CheckFault::kTooManyTables:
    case CheckFault::kTooManyRows:
    case CheckFault::kPoolFull:
    case CheckFault::kTooLarge:
    case CheckFault::kCannotOpen:
    case CheckFault::kReadError:
    case CheckFault::kFileChanged:
    case CheckFault::kOutOfMemory:
      break;
  }
  return check.line;
}

}  // namespace

// Joins the lines with "; " because a finding must fit on one line. It always asks for the UTF-8
// form, as the message may go into a JSON document.
Finding RefusalFinding(const DictionaryCheck& check) {
  std::string message;
  // Taken by value because the prefix may be edited below.
  for (std::string part : DescribeRefusal(check, false)) {
    // The lines line up their quotes when printed one under the other.
    if (part.rfind("found:    ", 0) == 0) part.replace(0, 10, "found: ");
    message += (message.empty() ? "" : "; ") + part;
  }
  // Sealing is suggested only for faults it can mend; too many tables, say, would remain after it.
  if (MendedBySealing(check.fault)) message += "; kortab seal writes the Checksum row";
  return Finding{RefusalLine(check), kortab::RefusalOf(check.fault).kind, kortab::RefusalRule(check.fault), message};
}

// Appends to the caller's list and returns counts of the new findings only; those already in the
// list are not counted.
FindingCounts AddJudgement(const std::string& bytes, std::vector<Finding>* findings) {
  FindingCounts counts;
  for (const kortab::RuleFinding& found :
       kortab::FindWarnings(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
    const kortab::RefusalRow* row = kortab::JudgementRule(found.rule);
    // A rule without a row in the judgement table is treated as an error, the stricter kind.
    const kortab::FindingKind kind = row != nullptr ? row->kind : kortab::FindingKind::kError;
    // Converted here because the other messages in the list are UTF-8 already.
    findings->push_back(Finding{found.line, kind, found.rule, ToUtf8(found.message)});
    // The conditional yields the counter itself, so exactly one of the two goes up.
    ++(kind == kortab::FindingKind::kError ? counts.errors : counts.warnings);
  }
  // Sorts the whole list, earlier entries included. Being stable, it keeps findings on the same
  // line in the order they were added.
  std::stable_sort(findings->begin(), findings->end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return counts;
}

namespace {

const char* KindName(kortab::FindingKind kind) {
  return kind == kortab::FindingKind::kError ? "error" : "warning";
}

// Adds a plain "s" for any count but one: "1 error", "3 errors". A noun with an irregular plural
// would not work.
std::string Counted(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string FormatFinding(const std::string& path, const Finding& finding) {
  return path + ":" + std::to_string(finding.line) + ": " + KindName(finding.kind) + ": " + finding.message +
         " [" + finding.rule + "]";
}

// Leaves out the path, so the enclosing document has to name the file.
Json FindingJson(const Finding& finding) {
  return Json{{"line", finding.line},
              {"severity", KindName(finding.kind)},
              {"rule", finding.rule},
              {"message", finding.message}};
}

// Two errors and one warning give "2 errors and 1 warning". A kind with no findings is left out,
// and with none at all the text is empty.
std::string DescribeCounts(const FindingCounts& counts) {
  std::string text;
  if (counts.errors > 0) text = Counted(counts.errors, "error");
  if (counts.warnings > 0) text += (text.empty() ? "" : " and ") + Counted(counts.warnings, "warning");
  return text;
}

// Lists each rule once, in order of first appearance: findings of rules b, a, b give "b, a". The
// result is empty when no finding has the kind.
std::string RulesOf(const std::vector<Finding>& findings, kortab::FindingKind kind) {
  std::vector<std::string> rules;
  for (const Finding& finding : findings) {
    if (finding.kind == kind && std::find(rules.begin(), rules.end(), finding.rule) == rules.end()) {
      rules.push_back(finding.rule);
    }
  }
  std::string text;
  for (const std::string& rule : rules) text += (text.empty() ? "" : ", ") + rule;
  return text;
}

}  // namespace kortab_cli
