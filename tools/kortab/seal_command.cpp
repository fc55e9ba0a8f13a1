// kortab seal FILE [--strict] [--force]: writes or replaces the file's last
// row, the Checksum row, so that the file verifies; every byte in front of it
// stays as it was. It seals only a file that check accepts once sealed: an
// empty file, one without rows, a source, one cut short inside its last line,
// or one that the library would still refuse are left alone, since the
// library's fallback to its built-in dictionary is what protects clients
// from them. Findings are printed; an error refuses, and under --strict a
// warning does too. --force seals all the same and says what it overrode. The file is replaced safely
// (system.h) and keeps its permissions. 0 sealed (or already verifying),
// 1 refused, 3 the file cannot be read or replaced.
#include <memory>
#include <string>
#include <vector>

#include "kortab/client_view.h"
#include "kortab/account.h"
#include "kortab/command_line.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "maintenance/check.h"
#include "maintenance/compose.h"
#include "maintenance/source.h"

namespace kortab_cli {

namespace {

using kortab::CheckFault;
using kortab::MendedBySealing;
using kortab::DictionaryCheck;
using kortab::SealChange;

// A file that can verify has at most 65,535 bytes in front of its Checksum row
// and a last line of at most 521; anything larger cannot be sealed.
constexpr std::size_t kLargestSealable = kortab::limits::kMaxDigestedBytes + kortab::limits::kMaxLineLength;

struct SealOptions {
  std::string file;
  bool strict = false;
  bool force = false;
};

const char* DescribeChange(SealChange change) {
  switch (change) {
    case SealChange::kReplaced: return "replaced the Checksum row";
    case SealChange::kReplacedUnterminated: return "replaced the Checksum row, which had no line end";
    case SealChange::kTerminated:
      return "added a line end to the last line, which had none, so that it is read as a row, and appended the "
             "Checksum row";
    case SealChange::kAppended: break;
  }
  return "appended the Checksum row";
}

std::string Plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The last line of `text`, the one without a line end, as a message shows it.
std::string LastLine(const std::string& text) {
  const std::size_t start = text.find_last_of('\n');
  std::string line = text.substr(start == std::string::npos ? 0 : start + 1);
  constexpr std::size_t kShown = 60;
  if (line.size() > kShown) line = line.substr(line.size() - kShown);
  for (char& c : line) {
    if (c == '\t') c = ' ';
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return ToUtf8(line);
}

// What sealing would hide in the file as it stands: each reason a line.
std::vector<std::string> DamageSealingHides(const std::string& text, const kortab::SealBody& seal) {
  std::vector<std::string> reasons;
  if (text.empty()) {
    reasons.push_back("the file is empty; sealed, it would give clients a dictionary of nothing but its "
                      "Checksum row, in place of the built-in one");
    return reasons;
  }
  if (kortab::IsSourceText(text)) {
    reasons.push_back("its first line names the source format (kortab export's output): the library would read "
                      "every label as empty; kortab build makes the dictionary file from a source");
  }
  // Past a line too long the library reads nothing more: the rows and the
  // last line are not known, and the refusal says why.
  if (seal.fault == kortab::SealFault::kLineTooLong) return reasons;
  if (seal.body_lines == 0) {
    reasons.push_back("it holds no row besides a Checksum row; sealed, clients would get a dictionary without "
                      "tables in place of the built-in one");
  }
  if (seal.change == SealChange::kTerminated) {
    reasons.push_back("its last line (line " + std::to_string(seal.body_lines) +
                      ", ending \"" + LastLine(text) +
                      "\") has no line end: the file looks cut short, and sealed, clients would get that line as a "
                      "row");
  }
  return reasons;
}

// Says on stderr why the file is not sealed, or with --force what the seal
// goes past; the document lists them as "refusals" or "overridden".
void SayOverridden(const std::string& path, const std::vector<std::string>& reasons, bool force, Account* account) {
  for (const std::string& reason : reasons) {
    Diagnose(path + (force ? ": sealed with --force although " : ": not sealed: ") + reason);
    account->Append(force ? "overridden" : "refusals", reason);
  }
}

// The library's refusal of the file, as lines for SayOverridden.
std::vector<std::string> StillRefused(const DictionaryCheck& check) {
  std::vector<std::string> lines = DescribeRefusal(check, false);
  std::string reason = "the library would still refuse it (status " + std::to_string(check.status) + "): " + lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) reason += "; " + lines[i];
  return {reason + "; clients get the built-in dictionary"};
}

int Seal(const SealOptions& options, Account* account) {
  const std::string& path = options.file;
  account->Set("file", path);
  account->Set("sealed", false);
  if (path == kStandardInput) {
    return UsageError("seal replaces its FILE in place, so it cannot seal standard input");
  }
  if (int refused = RefuseSpecialFile(path)) return refused;
  // The library's verdict on the file as it stands decides whether there is
  // anything to do, and names the fault when sealing cannot mend it.
  DictionaryCheck before;
  kortab::CheckDictionaryFile(path.c_str(), &before);
  if (!kortab::IsFaultOfFile(before.fault)) return ReportCannotExamine(path, before);

  std::string text, why;
  if (!ReadFileBytes(path, &text, &why)) {
    Diagnose(why);
    return kExitFailure;
  }
  if (before.fault == CheckFault::kNone) {
    std::vector<Finding> findings;
    const FindingCounts counts = AddJudgement(text, &findings);
    account->Findings(path, findings);
    account->Line(path + ": already verifies; left unchanged");
    account->Set("checksum", before.checksum_label);
    SayIfClientsCannotRead(path, account);
    if (counts.errors > 0) {
      const std::string errors = Plural(counts.errors, "error") + " (" +
                                 RulesOf(findings, kortab::FindingKind::kError) + "): " + kErrorConsequence;
      if (!options.force) {
        Diagnose(path + ": refused: " + errors);
        account->Append("refusals", errors);
        return kExitNotFound;
      }
      Diagnose(path + ": accepted with --force although " + errors);
      account->Append("overridden", errors);
    }
    if (options.strict && counts.warnings > 0) {
      Diagnose(path + ": refused under --strict: " + Plural(counts.warnings, "warning"));
      return kExitNotFound;
    }
    return kExitOk;
  }

  kortab::SealBody seal;
  const bool composed = kortab::ComposeSealBody(text, &seal);
  std::vector<std::string> reasons = DamageSealingHides(text, seal);
  bool said_refused = true;
  if (text.size() > kLargestSealable && MendedBySealing(before.fault)) {
    reasons.push_back("it is too large to verify: more than 65,535 bytes would stand in front of its Checksum row");
  } else if (!MendedBySealing(before.fault) || (!composed && seal.fault == kortab::SealFault::kLineTooLong)) {
    for (const std::string& reason : StillRefused(before)) reasons.push_back(reason);
  } else if (!composed) {
    reasons.push_back("line " + std::to_string(seal.line) +
                      " is a Checksum row but not the last line; the library compares the first Checksum row, so "
                      "remove that line first");
  } else {
    said_refused = false;
  }
  SayOverridden(path, reasons, options.force, account);
  if (!reasons.empty() && !options.force) return kExitNotFound;
  bool overridden = !reasons.empty();

  // The sealed file must pass the library's own check, and under --strict
  // raise no warning, before it replaces anything; its warnings are printed.
  auto examine = [&](const std::string& temporary) {
    DictionaryCheck after;
    kortab::CheckDictionaryFile(temporary.c_str(), &after);
    if (!kortab::IsFaultOfFile(after.fault)) {
      ReportCannotExamine(temporary, after);
      return false;
    }
    std::string sealed, reason;
    if (!ReadFileBytes(temporary, &sealed, &reason)) {
      Diagnose(reason);
      return false;
    }
    std::vector<Finding> findings;
    const FindingCounts counts = AddJudgement(sealed, &findings);
    account->Findings(path, findings);
    account->Set("status", after.status);
    std::vector<std::string> refusals;
    // What was said already is not said twice.
    if (after.fault != CheckFault::kNone && !said_refused) refusals = StillRefused(after);
    if (counts.errors > 0) {
      refusals.push_back(Plural(counts.errors, "error") + " (" + RulesOf(findings, kortab::FindingKind::kError) +
                         "): " + kErrorConsequence);
    }
    if (options.strict && counts.warnings > 0) refusals.push_back("--strict and " + Plural(counts.warnings, "warning"));
    SayOverridden(path, refusals, options.force, account);
    overridden = overridden || !refusals.empty();
    return refusals.empty() || options.force;
  };
  unsigned char digest[kortab::limits::kDigestSize];
  const WriteOutcome outcome = WriteSealedFile(path, seal.body, seal.line_end, options.force, examine, digest);
  if (outcome != WriteOutcome::kWritten) return WriteExitStatus(outcome);

  const std::string checksum = kortab::limits::kChecksumLabelPrefix + kortab::HexDigest(digest);
  account->Set("sealed", true);
  account->Set("line", seal.body_lines + 1);
  account->Set("checksum", checksum);
  account->Set("digested_bytes", seal.body.size());
  account->Set("change", DescribeChange(seal.change));
  account->Set("line_end", seal.line_end == "\r\n" ? "CR LF" : "LF");
  account->Set("dropped_returns", seal.dropped_returns);
  account->Line(path + ": sealed: line " + std::to_string(seal.body_lines + 1) + " carries " + checksum +
                ", the digest of the " + std::to_string(seal.body.size()) + " bytes in front of it");
  account->Line("  " + std::string(DescribeChange(seal.change)) + " (line end " +
                (seal.line_end == "\r\n" ? "CR LF" : "LF") + ")");
  if (seal.dropped_returns > 0) {
    account->Line("  left out the " + Plural(seal.dropped_returns, "carriage return") +
                  " after the last line end, which the library does not read");
  }
  if (overridden) account->Line("  sealed with --force, past what the messages above say");
  SayIfClientsCannotRead(path, account);
  return kExitOk;
}

}  // namespace

void AddSealCommand(CommandLine* line) {
  auto options = std::make_shared<SealOptions>();
  CLI::App* command =
      AddCommand(line, "seal", "FILE [--strict] [--force]",
                 "write or replace FILE's Checksum row so that it verifies, unless it looks damaged",
                 [line, options] {
                   Account account(line->options.json);
                   return account.Finish(Seal(*options, &account));
                 },
                 RefusedOptions{kRefuseFile | kRefuseRaw, "names its file itself"});
  command->add_option("FILE", options->file)->required();
  command->add_flag("--strict", options->strict);
  command->add_flag("--force", options->force);
  DescribeCommandOption(line, command, "--strict",
                        "refuse, and leave FILE as it was, when the sealed file raises any warning (an error "
                        "refuses without it)");
  DescribeCommandOption(line, command, "--force",
                        "seal a file with errors, one that looks damaged or that the library would still refuse, and " +
                            std::string(kForceHelp));
}

}  // namespace kortab_cli
