/*
 * Checks a dictionary file with the library's own verification, and seals one by giving it the
 * digest row that makes it pass. Both commands start from the same check, whose result carries the
 * fault, the line numbers and the digest that the messages are built from. Sealing then reads the
 * text, cuts it into lines, decides which bytes stay in front of the new row, and writes them to a
 * temporary file. That file is digested, completed and checked in turn, and takes the old file's
 * place last, so a failure before that step leaves the old file as it was.
 */
#include "kortab/maintenance.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/char_source.h"
#include "dictionary/line_reader.h"
#include "integrity/checksum.h"
#include "check/dictionary_check.h"
#include "kortab.h"
#include "kortab/output.h"
#include "platform/platform.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <filesystem>
#endif

namespace kortab_cli {

namespace {

using kortab::CheckFault;
using kortab::DictionaryCheck;

// The verification expects this text exactly, spaces included, in front of the digits.
constexpr char kLabelPrefix[] = "SHA-1 : ";
// sizeof counts the terminating NUL, so one is taken off: 8 characters remain.
constexpr std::size_t kLabelPrefixLength = sizeof kLabelPrefix - 1;
// Each digest byte takes two digits, so 20 bytes give 40; with the prefix that makes a label of 48
// characters.
constexpr std::size_t kDigestDigits = 2 * kortab::kDigestSize;
// A file that can verify has at most 65,535 bytes in front of its Checksum row
// and a last line of at most 521; anything larger cannot be sealed.
constexpr std::size_t kLargestSealable = kortab::kMaxDigestedBytes + kortab::kMaxLineLength;

// Writes the high half of each byte first, so 0x3F becomes "3F". The digits must be uppercase,
// because a lowercase digest does not verify.
std::string HexDigest(const unsigned char* digest) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint16_t k = 0; k < kortab::kDigestSize; ++k) {
    text.push_back(kDigits[digest[k] >> 4]);
    text.push_back(kDigits[digest[k] & 0x0F]);
  }
  return text;
}

// The format may hold %lu conversions and no others, since both values arrive as unsigned long. A
// format with one conversion leaves `b` unread, and a message is cut at 255 characters.
std::string Format(const char* format, unsigned long a, unsigned long b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Folds the letters a to z and no others, whatever the locale, which is enough for hexadecimal
// digits.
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
  // A label no longer than the prefix leaves `digits` empty, and then neither hint about the
  // digits applies. The size test also keeps substr from throwing on a short label.
  const std::string digits = label.size() > kLabelPrefixLength ? label.substr(kLabelPrefixLength) : "";
  if (check.checksum_line != check.lines) {
    hints.push_back(Format("line %lu is a Checksum row but not the last line (of %lu); the library "
                           "compares the first Checksum row, and it must be the last line",
                           check.checksum_line, check.lines));
  }
  // The first 40 digits must match in their exact case here. A label with the right digits and two
  // stray characters after them gets "2 more characters"; one whose digits differ in case alone
  // falls to the next test.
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
std::vector<std::string> DescribeRefusal(const DictionaryCheck& check, bool raw) {
  // At least one line is pushed for every fault, the default case included, because PrintRefusal
  // takes the first line without looking at the count.
  std::vector<std::string> lines;
  const unsigned long line = check.line;
  switch (check.fault) {
    case CheckFault::kLineTooLong:
      if (check.line_end_missing) {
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
      // The table named is the first that does not fit: with 999 tables held, the message speaks
      // of table 1000.
      lines.push_back(Format("line %lu opens table %lu; the library holds at most 999 (a table opens "
                             "wherever a line's table name differs from the line before)",
                             line, kortab::kMaxTables + 1));
      break;
    case CheckFault::kTooManyRows:
      lines.push_back(Format("line %lu would be row %lu of its table; a table holds at most 65,535 rows",
                             line, kortab::kMaxRowCount + 1ul));
      break;
    case CheckFault::kPoolFull:
      lines.push_back(Format("line %lu does not fit in the library's %lu text blocks of 30,720 bytes",
                             line, kortab::kMaxPoolBlocks));
      break;
    case CheckFault::kTooLarge:
      lines.push_back(Format("too large to verify: line %lu brings the bytes in front of the Checksum "
                             "row to %lu, more than the 65,535 that the library verifies",
                             line, check.digested_bytes));
      break;
    case CheckFault::kNoChecksumRow:
      lines.push_back("no Checksum row; the last line must be the row G999 Checksum with the label "
                      "\"SHA-1 : \" and the 40 uppercase digits of the digest");
      if (check.unterminated_last_line) {
        lines.push_back("the file's last line has no line feed at its end, so the library does not "
                        "read it as a row");
      }
      break;
    case CheckFault::kShortChecksumLabel:
    case CheckFault::kDigestMismatch: {
      // Both faults end with the same expected and found lines, so the digest is needed even when
      // the label is too short to hold one.
      const std::string expected = HexDigest(check.digest);
      if (check.fault == CheckFault::kShortChecksumLabel) {
        lines.push_back(Format("the Checksum row (line %lu) has a label shorter than eight characters",
                               check.checksum_line));
      } else if (check.checksum_line == check.lines) {
        lines.push_back(Format("the Checksum row (line %lu) does not carry the SHA-1 of the %lu bytes "
                               "in front of it",
                               check.checksum_line, check.digested_bytes));
      } else {
        lines.push_back(Format("the Checksum row (line %lu) does not carry the SHA-1 of the first %lu "
                               "bytes, those of every row but the Checksum rows",
                               check.checksum_line, check.digested_bytes));
      }
      lines.push_back("expected: \"" + std::string(kLabelPrefix) + expected + "\"");
      lines.push_back("found:    \"" + ForDisplay(check.checksum_label, raw) + "\"");
      for (const std::string& hint : DigestHints(check, expected)) lines.push_back(hint);
      break;
    }
    default:
      lines.push_back("the library would refuse it");
      break;
  }
  return lines;
}

// The verdict and its first reason share a line on standard output; further reasons follow,
// indented by two spaces.
void PrintRefusal(const char* path, const char* lead, const DictionaryCheck& check, bool raw) {
  std::vector<std::string> lines = DescribeRefusal(check, raw);
  std::printf("%s: %s (status %u): %s\n", path, lead, static_cast<unsigned>(check.status),
              lines[0].c_str());
  for (std::size_t i = 1; i < lines.size(); ++i) std::printf("  %s\n", lines[i].c_str());
}

// A check that could not look at the file: the message, and exit status 3.
int ReportCannotExamine(const char* path, const DictionaryCheck& check) {
  // These messages go to standard error, unlike a refusal, because they say nothing about the
  // content of the file.
  switch (check.fault) {
    case CheckFault::kCannotOpen:
      std::fprintf(stderr, "kortab: cannot open %s\n", path);
      break;
    case CheckFault::kFileChanged:
      std::fprintf(stderr, "kortab: %s changed while it was being read\n", path);
      break;
    case CheckFault::kOutOfMemory:
      std::fprintf(stderr, "kortab: out of memory while checking %s\n", path);
      break;
    default:
      std::fprintf(stderr, "kortab: cannot read %s\n", path);
      break;
  }
  return kExitCannotRead;
}

// These faults lie in the Checksum row alone, which sealing writes anew. Other faults do not stop
// SealCommand at the start; its check of the finished file refuses them.
bool MendedBySealing(CheckFault fault) {
  return fault == CheckFault::kNoChecksumRow || fault == CheckFault::kShortChecksumLabel ||
         fault == CheckFault::kDigestMismatch;
}

// --- seal ---

enum class ReadOutcome { kRead, kCannotOpen, kCannotRead, kTooLarge };

// The whole file, unless it holds more than `limit` bytes.
ReadOutcome ReadWholeFile(const char* path, std::size_t limit, std::string* bytes) {
  // Binary mode keeps each CR LF as two bytes; a translated text would give other offsets and
  // another digest.
  kortab::platform::Stream* stream = kortab::platform::OpenStream(path, "rb");
  if (stream == nullptr) return ReadOutcome::kCannotOpen;
  char buffer[kortab::kDigestChunkSize];
  ReadOutcome outcome = ReadOutcome::kRead;
  for (;;) {
    // A block shorter than the buffer ends the loop. A file whose size is an exact multiple of the
    // buffer needs one more read, which returns 0 bytes. The limit is tested after each block, so
    // memory holds at most one block beyond it.
    std::size_t read = kortab::platform::ReadStreamBlock(stream, buffer, sizeof buffer);
    bytes->append(buffer, read);
    // Tested before the size of the block, since a failed read can also return a short block and
    // would otherwise pass for the end of the file.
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

// Offsets into the text, with `end` exclusive, so each line starts where the one before it ends.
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
    // The reader adds the bytes of a row to `counted` unless it is a Checksum row. A total that
    // has not moved after a successful read therefore marks such a row.
    const uint32_t counted_before = counted;
    const std::size_t start = source.position;
    uint16_t result = kortab::ReadDictionaryLine(&source, record, &length, &counted);
    // The end of the data is the normal way out and gives true. Any other result gives false, and
    // `lines` then holds just the lines in front of the one that failed.
    if (result != TAB_OK) return result == TAB_END_OF_DATA;
    lines->push_back(LineSpan{start, source.position, counted == counted_before});
    *rest = source.position;
  }
}

// The first line decides for the whole file. In "A\r\n" the end is 3 and the byte at 1 is CR, so
// the answer is CR LF. The length test keeps the index inside the line when it is a lone line
// feed; a text without a complete line gets LF.
std::string FileLineEnd(const std::string& text, const std::vector<LineSpan>& lines) {
  if (!lines.empty() && lines[0].end - lines[0].start >= 2 && text[lines[0].end - 2] == '\r') {
    return "\r\n";
  }
  return "\n";
}

// Where the new file is written before it takes the old one's place: beside
// it, so that the rename stays on one file system.
std::string TemporaryPath(const std::string& target) {
  // The names tried are ".sealing", then ".sealing1" up to ".sealing99", skipping those where a
  // file opens. When all 100 are taken the result is empty, which the caller must test before
  // using it as a path.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = target + ".sealing";
    if (attempt > 0) candidate += std::to_string(attempt);
    std::FILE* existing = std::fopen(candidate.c_str(), "rb");
    if (existing == nullptr) return candidate;
    std::fclose(existing);
  }
  return "";
}

bool WriteFile(const std::string& path, const char* mode, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk no earlier than the close, so its result counts as well. It
  // stands first in the expression so that the file is closed even after a short write.
  return std::fclose(file) == 0 && written;
}

// The SHA-1 of the file's first `count` bytes, through the verification's own digest.
bool DigestFilePrefix(const std::string& path, std::size_t count, unsigned char* digest) {
  // The bytes are read back from the file instead of taken from memory, so the digest covers what
  // was really written.
  kortab::platform::Stream* stream = kortab::platform::OpenStream(path.c_str(), "rb");
  if (stream == nullptr) return false;
  uint16_t result = kortab::DigestStreamPrefix(stream, static_cast<uint32_t>(count), digest);
  // The close comes first so that it also runs when the digest failed.
  return kortab::platform::CloseStream(stream) == 0 && result == TAB_OK;
}

// The file that a path names, so that sealing through a link replaces the
// file rather than the link.
std::string ResolveTarget(const char* path) {
#ifdef _WIN32
  return path;
#else
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  // Follows a chain of links to the final file. If that fails, for instance because the link leads
  // nowhere, the path is used as given.
  std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? std::string(path) : target.string();
#endif
}

// Puts the sealed file in the old one's place in one step, keeping the old
// file's permissions.
bool ReplaceFile(const std::string& temporary, const std::string& target) {
#ifdef _WIN32
  // Without MOVEFILE_REPLACE_EXISTING the move would fail, since the target exists.
  return MoveFileExA(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  // The permissions are read and applied before the rename: afterwards the old file's mode is
  // gone, and the new file would stand under its final name with the mode it was created with.
  std::error_code error;
  std::filesystem::perms permissions = std::filesystem::status(target, error).permissions();
  if (!error) std::filesystem::permissions(temporary, permissions, error);
  return std::rename(temporary.c_str(), target.c_str()) == 0;
#endif
}

}  // namespace

int CheckCommand(const char* path, bool raw) {
  DictionaryCheck check;
  kortab::CheckDictionaryFile(path, &check);
  // An accepted file passes this test too, so what remains below is either a real refusal or an
  // acceptance.
  if (!kortab::IsFaultOfFile(check.fault)) return ReportCannotExamine(path, check);
  if (check.fault != CheckFault::kNone) {
    PrintRefusal(path, "refused", check, raw);
    // Offered for the faults of the Checksum row alone; for a bad row or an overlong line, sealing
    // would end in a refusal as well.
    if (MendedBySealing(check.fault)) std::printf("  kortab seal %s writes the Checksum row\n", path);
    return kExitRefused;
  }
  std::printf("%s: accepted: the Checksum row (line %lu) carries the SHA-1 of the %lu bytes in front "
              "of it\n",
              path, static_cast<unsigned long>(check.checksum_line),
              static_cast<unsigned long>(check.digested_bytes));
  return kExitAccepted;
}

// Returns kExitAccepted both for a file sealed now and for one that verified already, so running
// it twice is harmless: the second run stops at the first check.
int SealCommand(const char* path, bool raw) {
  // The library's verdict on the file as it stands decides whether there is
  // anything to do, and names the fault when sealing cannot mend it.
  DictionaryCheck before;
  kortab::CheckDictionaryFile(path, &before);
  if (!kortab::IsFaultOfFile(before.fault)) return ReportCannotExamine(path, before);
  if (before.fault == CheckFault::kNone) {
    std::printf("%s: already verifies; left unchanged\n", path);
    return kExitAccepted;
  }

  std::string text;
  // The check has closed the file by now and this opens it again, so failing to open or read it is
  // still possible here.
  switch (ReadWholeFile(path, kLargestSealable, &text)) {
    case ReadOutcome::kCannotOpen:
      std::fprintf(stderr, "kortab: cannot open %s\n", path);
      return kExitCannotRead;
    case ReadOutcome::kCannotRead:
      std::fprintf(stderr, "kortab: cannot read %s\n", path);
      return kExitCannotRead;
    case ReadOutcome::kTooLarge:
      // A fault that sealing cannot mend is reported in preference to the size, because it would
      // remain even in a shorter file.
      if (!MendedBySealing(before.fault)) {
        PrintRefusal(path, "not sealed, the library would still refuse it", before, raw);
      } else {
        std::printf("%s: not sealed: too large to verify: more than 65,535 bytes would stand in front "
                    "of its Checksum row\n",
                    path);
      }
      return kExitRefused;
    case ReadOutcome::kRead:
      break;
  }

  std::vector<LineSpan> lines;
  std::size_t rest = 0;
  if (!CutLines(text, &lines, &rest)) {
    // A line too long for the reader: the check has named it, or an earlier fault.
    PrintRefusal(path, "not sealed, the library would still refuse it", before, raw);
    return kExitRefused;
  }

  // The body is everything that stays in front of the new Checksum row.
  const std::string line_end = FileLineEnd(text, lines);
  std::string body;
  const char* change = nullptr;
  std::size_t body_lines = lines.size();
  // Bytes are left after the last line feed. If they form a Checksum row it is dropped, otherwise
  // they are kept and given a line end. A last line that stops at a CR gets just the LF it lacks,
  // since a full CR LF would leave two CRs.
  if (rest < text.size()) {
    std::vector<LineSpan> last;
    std::size_t last_rest = 0;
    // The reader does not deliver a line without a line feed, so one is added to a copy in order
    // to learn whether it is a Checksum row.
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
    // An empty file comes here too, with an empty body.
    body = text;
    change = "appended the Checksum row";
  }

  // Another Checksum row in front would be the one the library compares.
  for (std::size_t i = 0; i < lines.size() && lines[i].end <= body.size(); ++i) {
    // The loop ends where the body ends, so the row being replaced is not met here. With two
    // Checksum rows at the end of the file, the last is dropped and the one before it stops the
    // sealing.
    if (lines[i].checksum_row) {
      std::printf("%s: not sealed: line %lu is a Checksum row but not the last line; the library "
                  "compares the first Checksum row, so remove that line first\n",
                  path, static_cast<unsigned long>(i + 1));
      return kExitRefused;
    }
  }

  // Resolved before the temporary name is made, so that the temporary file lies beside the real
  // file and not beside a link in some other folder.
  const std::string target = ResolveTarget(path);
  const std::string temporary = TemporaryPath(target);
  unsigned char digest[kortab::kDigestSize];
  // The order matters: the body is written and closed, then digested from the disk, and the row is
  // appended last, so the digest covers the body alone. Each step runs only if the one before it
  // succeeded. The 48 is the declared length of the label, 8 characters of prefix and 40 digits.
  if (temporary.empty() || !WriteFile(temporary, "wb", body) ||
      !DigestFilePrefix(temporary, body.size(), digest) ||
      !WriteFile(temporary, "ab",
                 std::string("G999\tChecksum\t\t\t48\t") + kLabelPrefix + HexDigest(digest) + line_end)) {
    if (!temporary.empty()) std::remove(temporary.c_str());
    std::fprintf(stderr, "kortab: cannot write %s beside %s\n",
                 temporary.empty() ? "a temporary file" : temporary.c_str(), path);
    return kExitCannotRead;
  }

  // The sealed file must pass the library's own check before it replaces anything.
  DictionaryCheck after;
  kortab::CheckDictionaryFile(temporary.c_str(), &after);
  // This is where faults in the body itself stop the sealing, such as a row with too few tabs. The
  // temporary file is removed first, so neither return below leaves it behind.
  if (after.fault != CheckFault::kNone) {
    std::remove(temporary.c_str());
    // Names the temporary file, since that is the one that could not be examined; a refusal names
    // the user's file instead.
    if (!kortab::IsFaultOfFile(after.fault)) return ReportCannotExamine(temporary.c_str(), after);
    PrintRefusal(path, "not sealed, the library would still refuse it", after, raw);
    return kExitRefused;
  }
  // The one step that touches the old file. If it fails, the temporary file is removed.
  if (!ReplaceFile(temporary, target)) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "kortab: cannot replace %s\n", path);
    return kExitCannotRead;
  }

  // The row stands right after the body, hence the count plus one. The byte count includes a line
  // end added to an unfinished last line.
  std::printf("%s: sealed: line %lu carries %s%s, the digest of the %lu bytes in front of it\n", path,
              static_cast<unsigned long>(body_lines + 1), kLabelPrefix, HexDigest(digest).c_str(),
              static_cast<unsigned long>(body.size()));
  std::printf("  %s (line end %s)\n", change, line_end == "\r\n" ? "CR LF" : "LF");
  return kExitAccepted;
}

}  // namespace kortab_cli
