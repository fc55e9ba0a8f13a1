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

std::string Place(const std::string& path, uint32_t line, uint32_t column = 0) {
  std::string place = path + ":" + std::to_string(line);
  if (column > 0) place += ":" + std::to_string(column);
  return place;
}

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
bool RefuseLongLines(const std::string& path, const std::vector<kortab::DictionaryRow>& rows) {
  for (const kortab::DictionaryRow& row : rows) {
    const std::size_t length = kortab::ComposeDictionaryLine(row).size();
    if (length <= kortab::limits::kMaxLineLength) continue;
    Annotate(Place(path, row.line, kortab::SourceColumnOfLineByte(row, kortab::limits::kMaxLineLength)) +
             ": error: the row's dictionary line would be " + std::to_string(length) +
             " characters with its declared length and line end; the library reads at most 521");
    return true;
  }
  return false;
}

// What a message calls the output: its path, or standard output for "-".
std::string Shown(const std::string& output) {
  return output == kStandardOutput ? "standard output" : output;
}

int Build(const BuildOptions& options) {
  std::string text, why;
  if (!ReadFileBytes(options.source, &text, &why)) {
    Diagnose(why);
    return kExitFailure;
  }
  const bool to_stdout = options.output == kStandardOutput;
  if (!to_stdout && system::SameFile(options.source, options.output)) {
    Diagnose(options.output + " is " + options.source + " itself; build writes the dictionary file elsewhere");
    return kExitUsage;
  }
  std::vector<kortab::DictionaryRow> rows;
  kortab::SourceError error;
  if (!kortab::ParseSource(text, &rows, &error)) {
    Annotate(Place(options.source, error.line, error.column) + ": error: " + kortab::DescribeSourceError(error));
    return kExitNotFound;
  }
  if (RefuseLongLines(options.source, rows)) return kExitNotFound;

  // The file written must pass the library's own check, and under --strict
  // raise no warning, before it replaces anything. The findings are placed at
  // the source lines of the rows at fault.
  std::size_t warnings = 0;
  auto examine = [&](const std::string& temporary) {
    kortab::DictionaryCheck check;
    kortab::CheckDictionaryFile(temporary.c_str(), &check);
    if (!kortab::IsFaultOfFile(check.fault)) {
      ReportCannotExamine(temporary, check);
      return false;
    }
    std::vector<Finding> findings;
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
    warnings = AddWarnings(built, &findings);
    for (Finding& finding : findings) {
      finding.line = SourceLine(rows, finding.line);
      finding.message = WithSourceLines(rows, finding.message);
      Annotate(FormatFinding(options.source, finding));
    }
    if (check.fault != kortab::CheckFault::kNone) {
      Diagnose(Shown(options.output) + " left as it was: the library would refuse the file built (status " +
               std::to_string(check.status) + ")");
      return false;
    }
    if (options.strict && warnings > 0) {
      Diagnose(Shown(options.output) + " left as it was: --strict and " + std::to_string(warnings) +
               (warnings == 1 ? " warning" : " warnings"));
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
      (warnings == 0 ? "" : "; " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings"));
  if (to_stdout) {
    PrintBytes(built);
    // The file first: a reader that stops early ends the program before the summary.
    std::fflush(stdout);
    Diagnose("standard output: " + summary);
  } else {
    Print("%s: %s\n", options.output.c_str(), summary.c_str());
    WarnIfClientsCannotRead(options.output);
  }
  return kExitOk;
}

}  // namespace

void AddBuildCommand(CommandLine* line) {
  auto options = std::make_shared<BuildOptions>();
  CLI::App* command = AddCommand(line, "build", "SOURCE -o FILE [--strict] [--force]",
                                 "the dictionary file FILE from its editable source, sealed",
                                 [options] { return Build(*options); },
                                 RefusedOptions{kRefuseFile | kRefuseJson | kRefuseRaw, "names its files itself"});
  command->add_option("SOURCE", options->source)->required();
  command->add_option("-o,--output", options->output)->required();
  command->add_flag("--strict", options->strict);
  command->add_flag("--force", options->force);
  DescribeCommandOption(line, command, "-o, --output FILE", "the dictionary file written (- for standard output)");
  DescribeCommandOption(line, command, "--strict", "refuse, and leave FILE as it was, when the file built raises any warning");
  DescribeCommandOption(line, command, "--force", kForceHelp);
}

}  // namespace kortab_cli
