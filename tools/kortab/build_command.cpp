// kortab build SOURCE -o FILE: the dictionary file from its editable source,
// in Windows-1252 with every declared length computed, CR LF line ends and
// the Checksum row appended. FILE is replaced only once the library's check
// accepts the file written (and, with --strict, raises no warning); the
// check's findings are placed at the source's lines. 0 built, 1 refused,
// 2 usage error, 3 SOURCE cannot be read or FILE written.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kortab/client_view.h"
#include "kortab/account.h"
#include "kortab/command_line.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "kortab/system.h"
#include "maintenance/check.h"
#include "maintenance/refusals.h"
#include "maintenance/compose.h"
#include "maintenance/source.h"

namespace kortab_cli {

namespace {

struct BuildOptions {
  std::string source;
  std::string output;
  bool strict = false;
  bool force = false;
};

// The source line of line `line` of the built file.
uint32_t SourceLine(const std::vector<kortab::DictionaryRow>& rows, uint32_t line) {
  if (line >= 1 && line <= rows.size()) return rows[line - 1].line;
  return rows.empty() ? 1 : rows.back().line;
}

// A finding's text with each "line N" of the built file told as the source's line.
std::string WithSourceLines(const std::vector<kortab::DictionaryRow>& rows, const std::string& text) {
  std::string out;
  constexpr char kWord[] = "line ";
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(kWord, at)) != std::string::npos;) {
    std::size_t digits = found + sizeof kWord - 1;
    std::size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    out += text.substr(at, digits - at);
    if (end > digits) {
      out += std::to_string(SourceLine(rows, static_cast<uint32_t>(std::stoul(text.substr(digits, end - digits)))));
    }
    at = end;
  }
  return out + text.substr(at);
}

// A row whose dictionary line would be too long for the library's reader,
// with the column of the character that passes the limit.
bool RefuseLongLines(const std::string& path, const std::vector<kortab::DictionaryRow>& rows, Account* account) {
  for (const kortab::DictionaryRow& row : rows) {
    const std::size_t length = kortab::ComposeDictionaryLine(row).size();
    if (length <= kortab::limits::kMaxLineLength) continue;
    account->SourceError(path, row.line,
                         static_cast<uint32_t>(kortab::SourceColumnOfLineByte(row, kortab::limits::kMaxLineLength)),
                         "the row's dictionary line would be " + std::to_string(length) +
                             " characters with its declared length and line end; the library reads at most 521");
    return true;
  }
  return false;
}

// What a message calls the output: its path, or standard output for "-".
std::string Shown(const std::string& output) {
  return output == kStandardOutput ? "standard output" : output;
}

int Build(const BuildOptions& options, Account* account) {
  account->Set("source", options.source);
  account->Set("output", options.output);
  account->Set("written", false);
  if (options.output == kStandardOutput && account->json()) {
    return UsageError("--json is not available for build -o -, whose standard output is the file");
  }
  std::string text, why;
  if (!ReadInputBytes(options.source, &text, &why)) {
    Diagnose(why);
    return kExitFailure;
  }
  const bool to_stdout = options.output == kStandardOutput;
  if (to_stdout) FindingsToStandardError();
  if (!to_stdout && options.source != kStandardInput && system::SameFile(options.source, options.output)) {
    Diagnose(options.output + " is " + options.source + " itself; build writes the dictionary file elsewhere");
    return kExitUsage;
  }
  std::vector<kortab::DictionaryRow> rows;
  kortab::SourceError error;
  if (!kortab::ParseSource(text, &rows, &error)) {
    account->SourceError(options.source, error.line, error.column, kortab::DescribeSourceError(error));
    return kExitNotFound;
  }
  if (RefuseLongLines(options.source, rows, account)) return kExitNotFound;

  // The file written must pass the library's own check, and under --strict
  // raise no warning, before it replaces anything. The findings are placed at
  // the source lines of the rows at fault.
  FindingCounts counts;
  std::vector<Finding> findings;
  auto examine = [&](const std::string& temporary) {
    kortab::DictionaryCheck check;
    kortab::CheckDictionaryFile(temporary.c_str(), &check);
    if (!kortab::IsFaultOfFile(check.fault)) {
      ReportCannotExamine(temporary, check);
      return false;
    }
    if (check.fault != kortab::CheckFault::kNone) {
      Finding refusal = RefusalFinding(check);
      // Its text counts the built file's lines, which the source's do not match.
      if (check.fault == kortab::CheckFault::kTooLarge) {
        refusal.message = "this row brings the bytes in front of the Checksum row to " +
                          std::to_string(check.digested_bytes) + ", more than the 65,535 that the library verifies";
      }
      findings.push_back(refusal);
    }
    std::string built, reason;
    if (!ReadFileBytes(temporary, &built, &reason)) {
      Diagnose(reason);
      return false;
    }
    counts = AddJudgement(built, &findings);
    for (Finding& finding : findings) {
      finding.line = SourceLine(rows, finding.line);
      finding.message = WithSourceLines(rows, finding.message);
    }
    account->Findings(options.source, findings);
    account->Set("status", check.status);
    if (check.fault != kortab::CheckFault::kNone) {
      Diagnose(Shown(options.output) + " left as it was: the library would refuse the file built (status " +
               std::to_string(check.status) + ")");
      return false;
    }
    if (counts.errors > 0) {
      const std::string errors = DescribeCounts(FindingCounts{counts.errors, 0}) + " (" +
                                 RulesOf(findings, kortab::FindingKind::kError) + "): " + kErrorConsequence;
      if (!options.force) {
        Diagnose(Shown(options.output) + " left as it was: " + errors + "; --force writes it all the same");
        account->Append("refusals", errors);
        return false;
      }
      Diagnose("--force: writing " + Shown(options.output) + " although " + errors);
      account->Append("overridden", errors);
    }
    if (options.strict && counts.warnings > 0) {
      Diagnose(Shown(options.output) + " left as it was: --strict and " + std::to_string(counts.warnings) +
               (counts.warnings == 1 ? " warning" : " warnings"));
      return false;
    }
    return true;
  };
  unsigned char digest[kortab::limits::kDigestSize];
  const std::string body = kortab::ComposeDictionaryBody(rows);
  std::string built;
  // For standard output the file is built and examined where no one reads
  // it, and only an accepted file is printed.
  auto examine_and_keep = [&](const std::string& temporary) {
    if (!examine(temporary)) return false;
    std::string reason;
    if (ReadFileBytes(temporary, &built, &reason)) return true;
    Diagnose(reason);
    return false;
  };
  const WriteOutcome outcome = to_stdout ? WriteSealedTemporary(body, "\r\n", examine_and_keep, digest)
                                         : WriteSealedFile(options.output, body, "\r\n", options.force, examine, digest);
  if (outcome != WriteOutcome::kWritten) return WriteExitStatus(outcome);
  const std::string summary =
      "built from " + options.source + ": " + std::to_string(rows.size()) + " rows and the Checksum row, " +
      kortab::limits::kChecksumLabelPrefix + kortab::HexDigest(digest) +
      (counts.errors + counts.warnings == 0 ? "" : "; " + DescribeCounts(counts));
  account->Set("written", true);
  account->Set("rows", rows.size());
  account->Set("checksum", kortab::limits::kChecksumLabelPrefix + kortab::HexDigest(digest));
  if (to_stdout) {
    PrintBytes(built);
    // The file first: a reader that stops early ends the program before the summary.
    std::fflush(stdout);
    Diagnose("standard output: " + summary);
  } else {
    account->Line(options.output + ": " + summary);
    SayIfClientsCannotRead(options.output, account);
  }
  return kExitOk;
}

}  // namespace

void AddBuildCommand(CommandLine* line) {
  auto options = std::make_shared<BuildOptions>();
  CLI::App* command = AddCommand(line, "build", "SOURCE -o FILE [--strict] [--force]",
                                 "the dictionary file FILE from its editable source (- for standard input), sealed",
                                 [line, options] {
                                   Account account(line->options.json);
                                   return account.Finish(Build(*options, &account));
                                 },
                                 RefusedOptions{kRefuseFile | kRefuseRaw, "names its files itself"});
  command->add_option("SOURCE", options->source)->required();
  command->add_option("-o,--output", options->output)->required();
  command->add_flag("--strict", options->strict);
  command->add_flag("--force", options->force);
  DescribeCommandOption(line, command, "-o, --output FILE", "the dictionary file written (- for standard output)");
  DescribeCommandOption(line, command, "--strict",
                        "refuse, and leave FILE as it was, when the file built raises any warning (an error "
                        "refuses without it)");
  DescribeCommandOption(line, command, "--force", "write a file with errors, and " + std::string(kForceHelp));
}

}  // namespace kortab_cli
