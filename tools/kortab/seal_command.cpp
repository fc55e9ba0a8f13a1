// kortab seal FILE: writes or replaces the file's last row, the Checksum row,
// so that the file verifies; every byte in front of it stays as it was.
// 0 sealed (or already verifying), 1 refused for a reason sealing cannot mend,
// 3 the file cannot be read or replaced.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check/dictionary_check.h"
#include "dictionary/char_source.h"
#include "dictionary/line_reader.h"
#include "integrity/checksum.h"
#include "kortab.h"
#include "kortab/command_line.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "kortab/system.h"
#include "platform/platform.h"

namespace kortab_cli {

namespace {

using kortab::CheckFault;
using kortab::DictionaryCheck;

// A file that can verify has at most 65,535 bytes in front of its Checksum row
// and a last line of at most 521; anything larger cannot be sealed.
constexpr std::size_t kLargestSealable = kortab::kMaxDigestedBytes + kortab::kMaxLineLength;

enum class ReadOutcome { kRead, kCannotOpen, kCannotRead, kTooLarge };

// The whole file, unless it holds more than `limit` bytes.
ReadOutcome ReadWholeFile(const char* path, std::size_t limit, std::string* bytes) {
  kortab::platform::Stream* stream = kortab::platform::OpenNamedStream(path, "rb");
  if (stream == nullptr) return ReadOutcome::kCannotOpen;
  char buffer[kortab::kDigestChunkSize];
  ReadOutcome outcome = ReadOutcome::kRead;
  for (;;) {
    std::size_t read = kortab::platform::ReadStreamBlock(stream, buffer, sizeof buffer);
    bytes->append(buffer, read);
    if (kortab::platform::StreamHasError(stream)) {
      outcome = ReadOutcome::kCannotRead;
      break;
    }
    if (bytes->size() > limit) {
      outcome = ReadOutcome::kTooLarge;
      break;
    }
    if (read < sizeof buffer) break;
  }
  kortab::platform::CloseStream(stream);
  return outcome;
}

struct LineSpan {
  std::size_t start;
  std::size_t end;      // just past its line feed
  bool checksum_row;    // its code field is "Checksum"
};

// The text's lines as the library's line reader cuts them; false at a line
// too long for it. `rest` becomes where the unfinished last line starts.
bool CutLines(const std::string& text, std::vector<LineSpan>* lines, std::size_t* rest) {
  // A text in memory reads like the built-in one.
  kortab::CharSource source{kortab::SourceSelection::kBuiltInSource, nullptr,
                            reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0};
  char record[kortab::kLineRecordSize];
  uint16_t length = 0;
  uint32_t counted = 0;
  *rest = 0;
  for (;;) {
    const uint32_t counted_before = counted;
    const std::size_t start = source.position;
    uint16_t result = kortab::ReadDictionaryLine(&source, record, &length, &counted);
    if (result != TAB_OK) return result == TAB_END_OF_DATA;
    lines->push_back(LineSpan{start, source.position, counted == counted_before});
    *rest = source.position;
  }
}

std::string FileLineEnd(const std::string& text, const std::vector<LineSpan>& lines) {
  if (!lines.empty() && lines[0].end - lines[0].start >= 2 && text[lines[0].end - 2] == '\r') {
    return "\r\n";
  }
  return "\n";
}

// Where the new file is written before it takes the old one's place: beside
// it, so that the rename stays on one file system.
std::string TemporaryPath(const std::string& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = target + ".sealing";
    if (attempt > 0) candidate += std::to_string(attempt);
    std::FILE* existing = system::OpenFile(candidate, "rb");
    if (existing == nullptr) return candidate;
    std::fclose(existing);
  }
  return "";
}

bool WriteFile(const std::string& path, const char* mode, const std::string& bytes) {
  std::FILE* file = system::OpenFile(path, mode);
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// The SHA-1 of the file's first `count` bytes, through the verification's own digest.
bool DigestFilePrefix(const std::string& path, std::size_t count, unsigned char* digest) {
  kortab::platform::Stream* stream = kortab::platform::OpenNamedStream(path.c_str(), "rb");
  if (stream == nullptr) return false;
  uint16_t result = kortab::DigestStreamPrefix(stream, static_cast<uint32_t>(count), digest);
  return kortab::platform::CloseStream(stream) == 0 && result == TAB_OK;
}

int Seal(const std::string& path_text, bool raw) {
  const char* path = path_text.c_str();
  // The library's verdict on the file as it stands decides whether there is
  // anything to do, and names the fault when sealing cannot mend it.
  DictionaryCheck before;
  kortab::CheckDictionaryFile(path, &before);
  if (!kortab::IsFaultOfFile(before.fault)) return ReportCannotExamine(path, before);
  if (before.fault == CheckFault::kNone) {
    Print("%s: already verifies; left unchanged\n", path);
    return kExitOk;
  }

  std::string text;
  switch (ReadWholeFile(path, kLargestSealable, &text)) {
    case ReadOutcome::kCannotOpen:
      Diagnose("cannot open " + path_text + ": " + system::WhyCannotRead(path_text));
      return kExitFailure;
    case ReadOutcome::kCannotRead:
      Diagnose("cannot read " + path_text + ": " + system::WhyCannotRead(path_text));
      return kExitFailure;
    case ReadOutcome::kTooLarge:
      if (!MendedBySealing(before.fault)) {
        PrintRefusal(path, "not sealed, the library would still refuse it", before, raw);
      } else {
        Print("%s: not sealed: too large to verify: more than 65,535 bytes would stand in front "
                    "of its Checksum row\n",
                    path);
      }
      return kExitNotFound;
    case ReadOutcome::kRead:
      break;
  }

  std::vector<LineSpan> lines;
  std::size_t rest = 0;
  if (!CutLines(text, &lines, &rest)) {
    // A line too long for the reader: the check has named it, or an earlier fault.
    PrintRefusal(path, "not sealed, the library would still refuse it", before, raw);
    return kExitNotFound;
  }

  // The body is everything that stays in front of the new Checksum row.
  const std::string line_end = FileLineEnd(text, lines);
  std::string body;
  const char* change = nullptr;
  std::size_t body_lines = lines.size();
  if (rest < text.size()) {
    std::vector<LineSpan> last;
    std::size_t last_rest = 0;
    const std::string unfinished = text.substr(rest) + "\n";
    if (CutLines(unfinished, &last, &last_rest) && last.size() == 1 && last[0].checksum_row) {
      body = text.substr(0, rest);
      change = "replaced the Checksum row, which had no line end";
    } else {
      // The library drops an unfinished last line; it now becomes a row.
      body = text + (text.back() == '\r' ? "\n" : line_end);
      ++body_lines;
      change = "added a line end to the last line, which had none, so that it is read as a row, "
               "and appended the Checksum row";
    }
  } else if (!lines.empty() && lines.back().checksum_row) {
    body = text.substr(0, lines.back().start);
    --body_lines;
    change = "replaced the Checksum row";
  } else {
    body = text;
    change = "appended the Checksum row";
  }

  // Another Checksum row in front would be the one the library compares.
  for (std::size_t i = 0; i < lines.size() && lines[i].end <= body.size(); ++i) {
    if (lines[i].checksum_row) {
      Print("%s: not sealed: line %lu is a Checksum row but not the last line; the library "
                  "compares the first Checksum row, so remove that line first\n",
                  path, static_cast<unsigned long>(i + 1));
      return kExitNotFound;
    }
  }

  const std::string target = system::ResolveLink(path);
  const std::string temporary = TemporaryPath(target);
  unsigned char digest[kortab::kDigestSize];
  if (temporary.empty() || !WriteFile(temporary, "wb", body) ||
      !DigestFilePrefix(temporary, body.size(), digest) ||
      !WriteFile(temporary, "ab",
                 std::string("G999\tChecksum\t\t\t48\t") + kLabelPrefix + HexDigest(digest) + line_end)) {
    if (!temporary.empty()) std::remove(temporary.c_str());
    Diagnose("cannot write " + (temporary.empty() ? std::string("a temporary file") : temporary) +
             " beside " + path_text);
    return kExitFailure;
  }

  // The sealed file must pass the library's own check before it replaces anything.
  DictionaryCheck after;
  kortab::CheckDictionaryFile(temporary.c_str(), &after);
  if (after.fault != CheckFault::kNone) {
    std::remove(temporary.c_str());
    if (!kortab::IsFaultOfFile(after.fault)) return ReportCannotExamine(temporary.c_str(), after);
    PrintRefusal(path, "not sealed, the library would still refuse it", after, raw);
    return kExitNotFound;
  }
  if (!system::PutInPlace(temporary, target)) {
    std::remove(temporary.c_str());
    Diagnose("cannot replace " + path_text);
    return kExitFailure;
  }

  Print("%s: sealed: line %lu carries %s%s, the digest of the %lu bytes in front of it\n", path,
              static_cast<unsigned long>(body_lines + 1), kLabelPrefix, HexDigest(digest).c_str(),
              static_cast<unsigned long>(body.size()));
  Print("  %s (line end %s)\n", change, line_end == "\r\n" ? "CR LF" : "LF");
  return kExitOk;
}

}  // namespace

void AddSealCommand(CommandLine* line) {
  auto file = std::make_shared<std::string>();
  CLI::App* command =
      AddCommand(line, "seal", "FILE", "write or replace FILE's Checksum row so that it verifies",
                 [line, file] {
                   if (!line->options.file.empty()) {
                     return UsageError("--file is for the queries; seal names its file itself");
                   }
                   if (line->options.json) return UsageError("--json is not available for seal");
                   return Seal(*file, line->options.raw);
                 });
  command->add_option("FILE", *file)->required();
}

}  // namespace kortab_cli
