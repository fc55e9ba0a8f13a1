/*
 * Puts new bytes in place of a file by way of a temporary file, and reads files whole, with a
 * reason in words when that fails. The writing functions all end in Write, which begins a
 * replacement, writes one or two parts, finishes it, has it examined and then commits or abandons
 * it. Seal is the case with two parts: the body, then a Checksum row made from the digest of the
 * body as it lies in the temporary file. The writers report their own failures, while the readers
 * hand the reason back for the caller to report.
 */
#include "kortab/file_writing.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kortab.h"
#include "kortab/command_line.h"
#include "kortab/output.h"
#include "kortab/replace.h"
#include "kortab/system.h"
#include "maintenance/compose.h"
#include "maintenance/file_bytes.h"

namespace kortab_cli {

namespace {

// Meant for an outcome other than kDone, which would come out as kFailed. A refusal is kept apart
// because WriteExitStatus gives it another status.
WriteOutcome Outcome(system::ReplaceOutcome outcome) {
  return outcome == system::ReplaceOutcome::kRefused ? WriteOutcome::kRefused : WriteOutcome::kFailed;
}

// Says what the replacement found beside the file and did about it.
void SayNotes(const system::Replacement& replacement) {
  for (const std::string& note : replacement.notes) Diagnose(note);
}

// Writes `first` to a replacement of `path`, then what `then` makes once
// `first` lies in the temporary file (when it is given), then has the
// finished file examined and, when `commit`, puts it in place; otherwise the
// temporary file goes once examined.
WriteOutcome Write(const std::string& path, const WriteOptions& options, const Examine& examine,
                   std::string_view first,
                   const std::function<bool(const std::string& temporary, std::string* next)>& then,
                   bool commit = true) {
  system::Replacement replacement;
  replacement.new_mode = options.new_mode;
  std::string message;
  system::ReplaceOutcome outcome = system::BeginReplacement(path, options.force, &replacement, &message);
  SayNotes(replacement);
  // Cleared so that the call of SayNotes after the commit says only what was added since.
  replacement.notes.clear();
  // The one failure that needs no AbandonReplacement, since the replacement has not begun; each
  // later way out without a commit abandons it.
  if (outcome != system::ReplaceOutcome::kDone) {
    Diagnose(message);
    return Outcome(outcome);
  }
  std::string next;
  outcome = system::WriteReplacement(&replacement, first, &message);
  if (outcome == system::ReplaceOutcome::kDone && then) {
    // No message here: `then` has already said why it gave up, as the function in Seal does.
    if (!then(replacement.temporary, &next)) {
      system::AbandonReplacement(&replacement);
      return WriteOutcome::kFailed;
    }
    outcome = system::WriteReplacement(&replacement, next, &message);
  }
  // The file is finished before it is examined, so the examination sees what a commit would put in
  // place.
  if (outcome == system::ReplaceOutcome::kDone) {
    outcome = system::FinishReplacement(&replacement, options.force, &message);
  }
  if (outcome != system::ReplaceOutcome::kDone) {
    system::AbandonReplacement(&replacement);
    Diagnose(message);
    return Outcome(outcome);
  }
  // An empty function skips the examination. One that returns false has to give its own reason,
  // because only the outcome is passed on.
  if (examine && !examine(replacement.temporary)) {
    system::AbandonReplacement(&replacement);
    return WriteOutcome::kNotAccepted;
  }
  // kWritten here means written and examined; nothing is left behind, neither at path nor in the
  // temporary file.
  if (!commit) {
    system::AbandonReplacement(&replacement);
    return WriteOutcome::kWritten;
  }
  outcome = system::CommitReplacement(&replacement, options.force, &message);
  if (outcome != system::ReplaceOutcome::kDone) {
    system::AbandonReplacement(&replacement);
    Diagnose(message);
    return Outcome(outcome);
  }
  SayNotes(replacement);
  return WriteOutcome::kWritten;
}

}  // namespace

// An empty answer means that nothing speaks against reading the path; the callers test for that.
std::string WhySpecialFile(const std::string& path) {
  const std::string kind = system::SpecialFileKind(path);
  if (kind.empty()) return "";
  return "cannot read " + path + ": it is " + kind + ", not a regular file; kortab reads only regular files";
}

std::vector<std::string> LeftoverNotes(const std::string& path) {
  std::vector<std::string> notes;
  for (const system::Leftover& leftover : system::FindLeftovers(path)) {
    notes.push_back(leftover.path + (leftover.in_use
                                         ? " is being written by a kortab that is running now"
                                         : " is left over from an interrupted replacement; the next replacement of " +
                                               path + " removes it"));
  }
  return notes;
}

// kExitOk means that the caller may go on, not that anything was read.
int RefuseSpecialFile(const std::string& path) {
  const std::string why = WhySpecialFile(path);
  if (why.empty()) return kExitOk;
  NoteFailureDetail("file", path);
  Diagnose(why);
  return kExitFailure;
}

// On success why ends up empty, because WhySpecialFile has cleared it. What bytes held before is
// gone in either case.
bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* why) {
  bytes->clear();
  // A device or a pipe may never end: only a regular file is read whole.
  *why = WhySpecialFile(path);
  if (!why->empty()) return false;
  const kortab::FileRead read = kortab::ReadWholeFile(path.c_str(), bytes);
  switch (read.fault) {
    case kortab::FileReadFault::kNone:
      return true;
    case kortab::FileReadFault::kCannotOpen:
      *why = "cannot open " + path + ": " + system::ErrorText(read.error);
      break;
    case kortab::FileReadFault::kNotRegular:
      *why = "cannot read " + path + ": " + system::WhyNotRegularFile(path);
      break;
    case kortab::FileReadFault::kReadError: {
      // The probe looks at the file once more for a more exact reason. If it finds none, the error
      // of the first reading is used.
      const std::string reason = WhyCannotRead(path);
      *why = "cannot read " + path + ": " + (reason.empty() ? system::ErrorText(read.error) : reason);
      break;
    }
    case kortab::FileReadFault::kTooLarge:
      *why = "cannot read " + path + ": larger than " + std::to_string(kortab::kLargestReadFile) +
             " bytes, more than any dictionary file the library could accept";
      break;
  }
  return false;
}

bool ReadInputBytes(const std::string& path, std::string* bytes, std::string* why) {
  if (path != kStandardInput) return ReadFileBytes(path, bytes, why);
  bytes->clear();
  char block[8192];
  std::size_t count;
  while ((count = std::fread(block, 1, sizeof block, stdin)) > 0) {
    bytes->append(block, count);
    // Tested after each block, so an endless input stops at most one block of 8192 bytes past the
    // limit. Input of exactly the limit is still accepted.
    if (bytes->size() > kortab::kLargestReadFile) {
      *why = "cannot read standard input: larger than " + std::to_string(kortab::kLargestReadFile) +
             " bytes, more than any dictionary file the library could accept";
      return false;
    }
  }
  // fread returns 0 at the end of the input and on an error alike; only ferror tells them apart.
  if (std::ferror(stdin)) {
    *why = "cannot read standard input: " + system::ErrorText(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

// An error number of 0 would give a text that speaks of success, so ENOENT or EIO stands in for
// it. The answer is empty when the probe meets no fault or only the size limit.
std::string WhyCannotRead(const std::string& path) {
  const kortab::FileRead probe = kortab::ProbeFileRead(path.c_str());
  switch (probe.fault) {
    case kortab::FileReadFault::kCannotOpen: return system::ErrorText(probe.error != 0 ? probe.error : ENOENT);
    case kortab::FileReadFault::kNotRegular: return system::WhyNotRegularFile(path);
    case kortab::FileReadFault::kReadError: return system::ErrorText(probe.error != 0 ? probe.error : EIO);
    case kortab::FileReadFault::kNone:
    case kortab::FileReadFault::kTooLarge: break;
  }
  return "";
}

WriteOutcome WriteFileSafely(const std::string& path, std::string_view bytes, bool force, const Examine& examine) {
  return Write(path, WriteOptions{force, -1}, examine, bytes, nullptr);
}

WriteOutcome WriteFileSafely(const std::string& path, std::string_view bytes, const WriteOptions& options,
                             const Examine& examine) {
  return Write(path, options, examine, bytes, nullptr);
}

namespace {

WriteOutcome Seal(const std::string& path, const std::string& body, std::string_view line_end,
                  const WriteOptions& options, const Examine& examine, unsigned char* digest, bool commit) {
  // The digest of the bytes as they lie in the file, taken by the
  // verification's own reading.
  auto seal = [&](const std::string& temporary, std::string* row) {
    // At this point the temporary file holds the body alone, and the length passed is that of the
    // body, so the digest never covers the Checksum row made from it. The caller gets the same
    // digest through the pointer.
    const uint16_t result = kortab::DigestFileBody(temporary.c_str(), static_cast<uint32_t>(body.size()), digest);
    if (result != TAB_OK) {
      Diagnose("cannot read back " + temporary + " to digest it" +
               (result == TAB_ERR_MEMORY ? ": out of memory" : ""));
      return false;
    }
    *row = kortab::ComposeChecksumRow(digest, line_end);
    return true;
  };
  return Write(path, options, examine, body, seal, commit);
}

}  // namespace

WriteOutcome WriteSealedFile(const std::string& path, const std::string& body, std::string_view line_end,
                             bool force, const Examine& examine, unsigned char* digest) {
  return Seal(path, body, line_end, WriteOptions{force, -1}, examine, digest, true);
}

WriteOutcome WriteSealedFile(const std::string& path, const std::string& body, std::string_view line_end,
                             const WriteOptions& options, const Examine& examine, unsigned char* digest) {
  return Seal(path, body, line_end, options, examine, digest, true);
}

WriteOutcome WriteSealedTemporary(const std::string& body, std::string_view line_end, const Examine& examine,
                                  unsigned char* digest) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) {
    Diagnose("cannot find the system's temporary folder: " + error.message());
    return WriteOutcome::kFailed;
  }
  // The replacement of a file that does not exist there: its temporary file
  // is created exclusively, under the next free name, and removed again.
  const std::u8string name = (folder / "kortab-sealed.KOR").u8string();
  return Seal(std::string(name.begin(), name.end()), body, line_end, WriteOptions{false, -1}, examine, digest,
              false);
}

bool WithTemporaryFile(std::string_view bytes, const std::function<bool(const std::string& temporary)>& use) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) {
    Diagnose("cannot find the system's temporary folder: " + error.message());
    return false;
  }
  // The answer of `use` is kept here and examine returns true, so the outcome tells only about the
  // writing. If the writing fails, `use` is not called and this stays false.
  bool answer = false;
  auto examine = [&](const std::string& temporary) {
    answer = use(temporary);
    return true;
  };
  const std::u8string name = (folder / "kortab-standard-input.KOR").u8string();
  // Write has to stand before answer in this expression, because it is the call that sets it.
  return Write(std::string(name.begin(), name.end()), WriteOptions{false, -1}, examine, bytes, nullptr, false) ==
             WriteOutcome::kWritten &&
         answer;
}

// Not accepted and refused both give 1, as the file was turned down; only a failure of the writing
// itself gives 3.
int WriteExitStatus(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::kWritten: return kExitOk;
    case WriteOutcome::kNotAccepted:
    case WriteOutcome::kRefused: return kExitNotFound;
    case WriteOutcome::kFailed: break;
  }
  return kExitFailure;
}

}  // namespace kortab_cli
