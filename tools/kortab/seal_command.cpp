// kortab seal FILE [--force]: writes or replaces the file's last row, the
// Checksum row, so that the file verifies; every byte in front of it stays as
// it was. The file is replaced safely (system.h) and keeps its mode, owner
// and group. 0 sealed (or already verifying), 1 refused (for a reason sealing
// cannot mend, or because the file is read-only, has other hard links or
// would lose its owner, group or mode), 3 the file cannot be read or replaced.
#include <memory>
#include <string>

#include "kortab/command_line.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "maintenance/check.h"
#include "maintenance/compose.h"

namespace kortab_cli {

namespace {

using kortab::CheckFault;
using kortab::DictionaryCheck;
using kortab::SealChange;

// A file that can verify has at most 65,535 bytes in front of its Checksum row
// and a last line of at most 521; anything larger cannot be sealed.
constexpr std::size_t kLargestSealable = kortab::kMaxDigestedBytes + kortab::kMaxLineLength;

constexpr char kStillRefused[] = "not sealed, the library would still refuse it";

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

int Seal(const std::string& path, bool raw, bool force) {
  // The library's verdict on the file as it stands decides whether there is
  // anything to do, and names the fault when sealing cannot mend it.
  DictionaryCheck before;
  kortab::CheckDictionaryFile(path.c_str(), &before);
  if (!kortab::IsFaultOfFile(before.fault)) return ReportCannotExamine(path, before);
  if (before.fault == CheckFault::kNone) {
    Print("%s: already verifies; left unchanged\n", path.c_str());
    return kExitOk;
  }

  std::string text, why;
  if (!ReadFileBytes(path, &text, &why)) {
    Diagnose(why);
    return kExitFailure;
  }
  if (text.size() > kLargestSealable) {
    if (!MendedBySealing(before.fault)) {
      PrintRefusal(path, kStillRefused, before, raw);
    } else {
      Diagnose(path + ": not sealed: too large to verify: more than 65,535 bytes would stand in front of its "
                      "Checksum row");
    }
    return kExitNotFound;
  }

  kortab::SealBody seal;
  if (!kortab::ComposeSealBody(text, &seal)) {
    if (seal.fault == kortab::SealFault::kEarlyChecksum) {
      Diagnose(path + ": not sealed: line " + std::to_string(seal.line) +
               " is a Checksum row but not the last line; the library compares the first Checksum row, so "
               "remove that line first");
    } else {
      // A line too long for the reader: the check has named it, or an earlier fault.
      PrintRefusal(path, kStillRefused, before, raw);
    }
    return kExitNotFound;
  }

  // The sealed file must pass the library's own check before it replaces anything.
  auto examine = [&](const std::string& temporary) {
    DictionaryCheck after;
    kortab::CheckDictionaryFile(temporary.c_str(), &after);
    if (after.fault == CheckFault::kNone) return true;
    if (!kortab::IsFaultOfFile(after.fault)) {
      ReportCannotExamine(temporary, after);
    } else {
      PrintRefusal(path, kStillRefused, after, raw);
    }
    return false;
  };
  unsigned char digest[kortab::kDigestSize];
  const WriteOutcome outcome = WriteSealedFile(path, seal.body, seal.line_end, force, examine, digest);
  if (outcome != WriteOutcome::kWritten) return WriteExitStatus(outcome);

  Print("%s: sealed: line %lu carries %s%s, the digest of the %lu bytes in front of it\n", path.c_str(),
        static_cast<unsigned long>(seal.body_lines + 1), kortab::kChecksumLabelPrefix,
        kortab::HexDigest(digest).c_str(), static_cast<unsigned long>(seal.body.size()));
  Print("  %s (line end %s)\n", DescribeChange(seal.change), seal.line_end == "\r\n" ? "CR LF" : "LF");
  if (seal.dropped_returns > 0) {
    Print("  left out the %lu carriage return%s after the last line end, which the library does not read\n",
          static_cast<unsigned long>(seal.dropped_returns), seal.dropped_returns == 1 ? "" : "s");
  }
  return kExitOk;
}

}  // namespace

void AddSealCommand(CommandLine* line) {
  auto file = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  CLI::App* command =
      AddCommand(line, "seal", "FILE [--force]", "write or replace FILE's Checksum row so that it verifies",
                 [line, file, force] { return Seal(*file, line->options.raw, *force); },
                 RefusedOptions{kRefuseFile | kRefuseJson, "names its file itself"});
  command->add_option("FILE", *file)->required();
  command->add_flag("--force", *force);
  DescribeCommandOption(line, command, "--force", kForceHelp);
}

}  // namespace kortab_cli
